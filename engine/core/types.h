// Value types shared by every layer: dictionary entries, grades and review states.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmel::core {

// One explanatory section of an entry: a free-text heading and its Markdown body.
struct Section {
  std::string_view h;
  std::string_view body;
};

inline constexpr std::string_view TOEIC_CORE = "core";
inline constexpr std::string_view TOEIC_PLUS = "plus";

// The exam tag of an entry. `band` may hold values other than core and plus.
struct Toeic {
  std::string_view band;
  std::optional<std::string_view> theme;
  std::optional<std::string_view> sense;
};

// One dictionary entry. Its text lives in the WordStore that made it, so a Word is
// valid only as long as that store.
struct Word {
  std::string_view id;
  std::string_view word;
  int level = 0;
  std::string_view ipa;
  std::string_view kana;
  std::string_view gloss;
  std::span<const Section> sections;
  std::string_view example;
  std::optional<Toeic> toeic;
};

// A grade, as shared with the phone clients and the sync format.
using RatingValue = int;
enum class Rating : RatingValue { again = 1, hard = 2, good = 3, easy = 4 };

// A local calendar day "YYYY-MM-DD"; string order is day order.
using DayKey = std::string;

// Per-word progress. Field order is the order of the stored and synced record.
struct ReviewState {
  std::string wordID;
  double stability = 0;    // FSRS-6 S in days; 0 = not graded under FSRS
  double difficulty = 0;   // FSRS-6 D in 1..10; 0 = not graded under FSRS
  double ease = 2.5;       // SM-2 ease, kept for clients that still schedule with SM-2
  std::int64_t interval = 0;
  std::int64_t reps = 0;
  std::int64_t lapses = 0;
  std::optional<DayKey> lastReview;
  DayKey nextReview;
  std::vector<RatingValue> recent;  // oldest first, at most RECENT_LIMIT
  std::int64_t updatedAt = 0;       // Unix seconds; last writer wins on sync

  bool operator==(const ReviewState&) const = default;
};

inline constexpr std::size_t RECENT_LIMIT = 5;

// The state of a word never graded: due today, nothing stored yet.
ReviewState newReviewState(std::string_view wordID, const DayKey& today);

// True when half or more of the recent grades are again or hard.
bool isWeak(const ReviewState& state);

}  // namespace tesmel::core
