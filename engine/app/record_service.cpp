/*
 * Builds the Levels and Stats tabs' rows from the dictionary and a span of review states,
 * recomputing everything on each call. statsView reuses levelProgress for its level rows, so both
 * tabs count levels the same way.
 */
#include "engine/app/record_service.h"

#include <algorithm>

namespace tesmel::app {

std::vector<LevelProgress> levelProgress(const core::WordStore& words, std::span<const core::ReviewState> states) {
  // studiedByLevel maps a level to its count of studied words; a level missing from that map gets
  // 0 studied below.
  const auto studied = core::studiedByLevel(states, words);
  std::vector<LevelProgress> rows;
  rows.reserve(words.levels().size());
  for (int level : words.levels()) {
    const auto found = studied.find(level);
    rows.push_back({level, static_cast<std::int64_t>(words.words(level).size()),
                    found == studied.end() ? 0 : found->second});
  }
  return rows;
}

std::vector<LevelWord> levelWords(const core::WordStore& words, std::span<const core::ReviewState> states, int level) {
  const auto entries = words.words(level);
  std::vector<LevelWord> rows;
  rows.reserve(entries.size());
  for (const core::Word* word : entries) rows.push_back({word, false});
  // A level the dictionary lacks has no entries, so the scan of states is skipped and [] comes
  // back.
  if (rows.empty()) return rows;
  // Entries of one level lie in file order, so a word's row is found by its address.
  for (const core::ReviewState& state : states) {
    const core::Word* word = words.word(state.wordID);
    if (!word || word->level != level) continue;
    // The binary search needs the entries ascending by address; a state whose word is not found in
    // the list leaves every row as it was.
    const auto at = std::lower_bound(entries.begin(), entries.end(), word);
    if (at != entries.end() && *at == word) rows[static_cast<std::size_t>(at - entries.begin())].studied = true;
  }
  return rows;
}

StatsView statsView(const core::WordStore& words, std::span<const core::ReviewState> states, std::string_view today) {
  // studied is the number of states, including any whose word the dictionary no longer has.
  return {static_cast<std::int64_t>(states.size()), core::streak(states, today), core::overdueCount(states, today),
          core::activity(states, STATS_DAYS, today), core::forecast(states, STATS_DAYS, today),
          levelProgress(words, states)};
}

}  // namespace tesmel::app
