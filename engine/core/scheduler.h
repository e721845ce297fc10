// The day's queue: due words first (most overdue first), then new words of the chosen
// level or TOEIC mode; a large backlog instead gets a comeback batch in rescue order.
// Due words are never filtered by level or mode, so no change of either hides a review.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/types.h"
#include "engine/core/words.h"

namespace tesmel::core {

enum class WordOrder { sequential, random };

// A filter for new words, independent of the chosen level.
enum class ToeicMode { off, core, corePlus };
inline constexpr std::array<ToeicMode, 3> TOEIC_MODES = {ToeicMode::off, ToeicMode::core, ToeicMode::corePlus};

// The words that open a fresh installation: both show how their senses spread from the core.
inline constexpr std::array<std::string_view, 2> OPENING_WORD_IDS = {"decide", "draw"};

// The stored name of a mode ("off", "core", "corePlus") and back.
std::string_view toeicModeName(ToeicMode mode);
std::optional<ToeicMode> toeicModeNamed(std::string_view name);
// The label shown for a mode, e.g. "TOEIC 必須".
std::string_view toeicModeLabel(ToeicMode mode);
// The bands whose words a mode introduces; none for "off" (new words come from the level).
std::optional<std::span<const std::string_view>> toeicBands(ToeicMode mode);

struct Session {
  std::vector<const Word*> queue;
};

class ReviewScheduler {
 public:
  // Holds only the dictionary, which must outlive the scheduler, and an index of its ids.
  explicit ReviewScheduler(const WordStore& words);

  // Every level is open: the levels that occur in the dictionary.
  std::span<const int> permittedLevels() const { return words_.levels(); }

  // Due words by due day (file order within a day) followed by the new words: those of
  // `levels` (default all), or with a TOEIC mode the tagged words of its bands. Opening
  // words lead the new words while one of them is unstarted. Above COMEBACK_BATCH_SIZE
  // due words: the first 50 in rescue order and no new words. "random" shuffles the new
  // words with a generator seeded by `shuffleSeed`, so the result stays a function of its
  // arguments.
  Session buildSession(std::span<const ReviewState> states, std::optional<std::span<const int>> levels,
                       WordOrder order, ToeicMode toeic, std::string_view today,
                       std::uint64_t shuffleSeed = 0) const;
  std::vector<const Word*> buildQueue(std::span<const ReviewState> states, std::optional<std::span<const int>> levels,
                                      WordOrder order, ToeicMode toeic, std::string_view today,
                                      std::uint64_t shuffleSeed = 0) const;

  // Up to `limit` due words not in `excluding`, in rescue order; never new words. The
  // exclusion comes before the limit, so it never shrinks a batch.
  std::vector<const Word*> dueBatch(std::span<const ReviewState> states, std::int64_t limit,
                                    std::span<const std::string_view> excluding, std::string_view today) const;

  // States of dictionary words due on or before today, across all levels and modes.
  std::int64_t dueCount(std::span<const ReviewState> states, std::string_view today) const;

  // Whether some word of `level` has no state.
  bool hasUnstudiedWords(int level, std::span<const ReviewState> states) const;
  // Whether some tagged word of the mode's bands has no state; false for "off".
  bool hasUnstudiedToeicWords(ToeicMode mode, std::span<const ReviewState> states) const;

 private:
  // The state of each dictionary entry by its position in `all()`, the later of two states
  // with one id winning; states of unknown ids are left out.
  std::vector<const ReviewState*> statesByEntry(std::span<const ReviewState> states) const;

  // Position in `all()` of an id, the later of repeated ids winning, like WordStore::word.
  // Open addressing over a flat array: every call looks up each state's id once, and this
  // is several times faster than the store's node-based map.
  std::optional<std::size_t> entryOf(std::string_view id) const;

  const WordStore& words_;
  std::vector<std::uint64_t> slots_;  // id hash (high 32 bits) and position + 1; 0 = free
  std::vector<std::string_view> ids_;  // ids by position, packed for the lookups' sake
  // Entries whose id comes again later in the file: the later entry is the word (as for
  // WordStore::word), so these are never queued. The shipped dictionary has none.
  std::vector<bool> shadowed_;
};

}  // namespace tesmel::core
