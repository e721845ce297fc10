// The relations file: per word, one nuance question, the sense questions and the kin.
// A file is used whole or not at all: one malformed entry, a wrong version or unreadable
// JSON leaves the relations empty, so a broken file is never half used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/text_table.h"
#include "engine/core/types.h"

namespace tesmel::core {

inline constexpr std::int64_t RELATIONS_VERSION = 1;
// An advanced question needs a stability (days) of at least the minimum and below the
// maximum: a miss defaults to hard, which lengthens the interval, so only words with
// shorter stabilities risk it.
inline constexpr double ADVANCED_MIN_STABILITY = 21;
inline constexpr double ADVANCED_MAX_STABILITY = 180;
inline constexpr std::size_t ADVANCED_MAX_OPTIONS = 5;

enum class AdvancedKind { nuance, sense };
// "nuance" or "sense".
std::string_view advancedKindName(AdvancedKind kind);

struct AdvancedQuestion {
  AdvancedKind kind = AdvancedKind::nuance;
  std::string prompt;
  std::vector<std::string> options;  // 3 to 5, in display order
  std::size_t correctIndex = 0;
  std::optional<std::string> translation;  // sense questions only

  bool operator==(const AdvancedQuestion&) const = default;
};

class Relations {
 public:
  // Nothing: no advanced questions and no kin for any word.
  Relations() = default;

  // Reads a relations file's text, saying what is wrong and where when it cannot be used.
  static Result<Relations> read(std::string_view json);
  static Result<Relations> readFile(const std::filesystem::path& path);
  // The same, but an unusable file gives the empty relations: the application never
  // fails on this file, it just asks no advanced questions and shows no kin.
  static Relations parse(std::string_view json);
  static Relations load(const std::filesystem::path& path);

  Relations(Relations&&) noexcept = default;
  Relations& operator=(Relations&&) noexcept = default;
  // Not copyable: the texts are views into this object's own buffer.
  Relations(const Relations&) = delete;
  Relations& operator=(const Relations&) = delete;

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  // The ids of every word with an entry, in no particular order.
  std::vector<std::string_view> wordIDs() const;

  // The number of a word's questions: the nuance question, then its sense questions.
  std::size_t advancedCount(std::string_view wordID) const;
  // Question `number` of a word with its options arranged by `seed`, or null when there
  // is none or its correct position is not an option.
  std::optional<AdvancedQuestion> advancedQuestion(std::string_view wordID, std::int64_t number, std::uint32_t seed) const;
  // The nuance question's wrong options that are dictionary words, in the order of "h".
  std::vector<std::string> nuanceRivals(std::string_view wordID) const;
  // The word's kin ids in file order; empty without an entry.
  std::span<const std::string_view> kin(std::string_view wordID) const;

 private:
  class Reader;

  // A stretch of texts_, integers_ or questions_.
  struct Range {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::size_t size() const { return end - begin; }
  };

  // Pick which of the word's senses an English sentence uses ("s.q[]").
  struct SenseQuestion {
    std::int64_t sense = 0;   // "i": position in the headings; checked only when asked
    std::uint32_t sentence = 0;     // "e", in texts_
    std::uint32_t translation = 0;  // "j", in texts_
  };

  // One word's entry (its id is ids_.text of its number); every text lies in texts_.
  struct Entry {
    // The nuance question "n": pick the word an explanation describes among near-synonyms.
    bool hasNuance = false;
    std::uint32_t prompt = 0;  // "q", with emphasis pairs "**…**"
    Range options;             // "o", in stored order
    std::int64_t answer = 0;   // "a"; checked against the options only when asked
    Range rivals;              // "h" in integers_: wrong options that are dictionary ids
    // The senses "s": headings and questions.
    bool hasSenses = false;
    Range headings;   // "o"
    Range questions;  // "q" in questions_
    Range kin;        // "k": ids of related words
  };

  const Entry* entry(std::string_view wordID) const;
  std::optional<AdvancedQuestion> arranged(AdvancedKind kind, std::string_view prompt, Range options,
                                           std::int64_t correct, std::optional<std::string_view> translation,
                                           std::uint32_t seed) const;

  // Every text of the file, unescaped, side by side; texts_ are views into it (a vector's
  // buffer survives a move).
  std::vector<char> buffer_;
  std::vector<std::string_view> texts_;
  std::vector<std::int64_t> integers_;
  std::vector<SenseQuestion> questions_;
  std::vector<Entry> entries_;
  TextTable<char> ids_;  // the word ids, numbered as entries_
};

// Stored positions 0..count-1 in display order: the correct one and up to four others
// (drawn by a partial Fisher-Yates when there are more), shuffled. `correct` < `count`.
std::vector<std::size_t> arrangeOptions(std::size_t count, std::size_t correct, std::uint32_t seed);

// The number of the question a review asks, or null: only with the check on and the back
// not yet seen, at an odd review count, with a stability in [21, 180) days. Each odd review
// moves on to the next question, wrapping around.
std::optional<std::size_t> advancedTurn(bool enabled, std::optional<std::int64_t> reps, double stability,
                                        bool backSeen, std::size_t count);

// Whether a word has a progress row with at least one review.
using HasStudied = std::function<bool(std::string_view wordID)>;

// The advanced question of a review, or null (the review falls back to the meaning quiz).
// A nuance question is asked only when one of its rivals has been studied: otherwise the
// one known option would win without knowing the nuance.
std::optional<AdvancedQuestion> advancedQuestionFor(bool enabled, const Relations* relations, std::string_view wordID,
                                                    std::optional<std::int64_t> reps, double stability, bool backSeen,
                                                    const HasStudied& hasStudied);

// The default rating of an answer and the ratings the learner may pick instead. A miss
// defaults to hard, not again: missing a nuance does not mean the meaning was forgotten.
struct AdvancedGrading {
  Rating rating = Rating::good;
  std::vector<Rating> choices;  // ascending

  bool operator==(const AdvancedGrading&) const = default;
};
AdvancedGrading advancedGrading(bool correct, bool dontKnow);
Rating advancedRating(bool correct, bool dontKnow);

}  // namespace tesmel::core
