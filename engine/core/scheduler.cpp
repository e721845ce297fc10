/*
 * Builds the study queue from the word list and the learner's review states: due reviews first,
 * then unstarted words, with comeback batches and opening words as special cases. The constructor
 * indexes every word id once in an open-addressing hash table. statesByEntry then maps each state
 * onto its word's position, and every query works on that per-position view. When ids repeat, only
 * the last word with the id is found; earlier ones are marked shadowed and never appear as
 * unstudied. Each query takes the states and today's day as arguments; the scheduler itself keeps
 * only the word store, the index and the shadowed marks.
 */
#include "engine/core/scheduler.h"

#include <algorithm>
#include <random>
#include <unordered_set>

#include "engine/core/comeback.h"
#include "engine/core/day.h"
#include "engine/core/fnv.h"

namespace tesmel::core {
namespace {

// The core-plus bands include the core band, so core-plus selects every word that core does and
// more.
constexpr std::string_view CORE_BANDS[] = {TOEIC_CORE};
constexpr std::string_view CORE_PLUS_BANDS[] = {TOEIC_CORE, TOEIC_PLUS};

// A word with no TOEIC tag matches no band.
bool hasBand(const Word& word, std::span<const std::string_view> bands) {
  return word.toeic && std::find(bands.begin(), bands.end(), word.toeic->band) != bands.end();
}

// The comparison includes today, so overdue states count as due too.
bool isDue(const ReviewState& state, std::string_view today) { return isOnOrBefore(state.nextReview, today); }

// A linear scan over the states, used only for an opening id that has no word in the store.
bool isStarted(std::string_view id, std::span<const ReviewState> states) {
  return std::any_of(states.begin(), states.end(), [&](const ReviewState& s) { return s.wordID == id; });
}

}  // namespace

// Off, and any value the switch does not list, end at "off"; toeicModeNamed reads these names
// back.
std::string_view toeicModeName(ToeicMode mode) {
  switch (mode) {
    case ToeicMode::core: return "core";
    case ToeicMode::corePlus: return "corePlus";
    case ToeicMode::off: break;
  }
  return "off";
}

// Null for any name that no mode in TOEIC_MODES produces, such as an empty string or a label.
std::optional<ToeicMode> toeicModeNamed(std::string_view name) {
  for (const ToeicMode mode : TOEIC_MODES) {
    if (toeicModeName(mode) == name) return mode;
  }
  return std::nullopt;
}

// Labels shown to the learner; off falls back to the level-based label.
std::string_view toeicModeLabel(ToeicMode mode) {
  switch (mode) {
    case ToeicMode::core: return "TOEIC 必須";
    case ToeicMode::corePlus: return "TOEIC 必須＋上級";
    case ToeicMode::off: break;
  }
  return "レベル別";
}

// Null for off, which tells callers to filter by level instead of by band.
std::optional<std::span<const std::string_view>> toeicBands(ToeicMode mode) {
  switch (mode) {
    case ToeicMode::core: return CORE_BANDS;
    case ToeicMode::corePlus: return CORE_PLUS_BANDS;
    case ToeicMode::off: break;
  }
  return std::nullopt;
}

ReviewScheduler::ReviewScheduler(const WordStore& words) : words_(words) {
  const std::vector<Word>& all = words.all();
  // The capacity is the smallest power of two, at least 16, that is at least twice the word count:
  // 1000 words give 2048 slots. The mask (capacity - 1) needs the power of two, and a load of at
  // most one half guarantees an empty slot, which ends every probe.
  std::size_t capacity = 16;
  while (capacity < all.size() * 2) capacity *= 2;
  // A slot holds the top 32 bits of the id's FNV-1a hash above the word's position plus one, so 0
  // means empty and position 0 is stored as 1.
  slots_.assign(capacity, 0);
  ids_.reserve(all.size());
  shadowed_.assign(all.size(), false);
  for (const Word& word : all) ids_.push_back(word.id);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::uint64_t hash = fnv1a(ids_[i]);
    for (std::size_t slot = hash & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
      const std::uint64_t held = slots_[slot];
      // Stops at an empty slot or at the slot already holding this same id; the cheap hash
      // comparison runs before the string comparison.
      if (held == 0 || (held >> 32 == hash >> 32 && ids_[(held & 0xFFFFFFFFu) - 1] == ids_[i])) {
        // For a repeated id, the later word takes the slot and the earlier one is shadowed, so
        // with three words "x" only the third is found.
        if (held != 0) shadowed_[(held & 0xFFFFFFFFu) - 1] = true;
        slots_[slot] = (hash >> 32 << 32) | (i + 1);
        break;
      }
    }
  }
}

std::optional<std::size_t> ReviewScheduler::entryOf(std::string_view id) const {
  const std::uint64_t hash = fnv1a(id);
  const std::size_t mask = slots_.size() - 1;
  // Linear probing, ending at the first empty slot (the constructor's sizing ensures one exists)
  // or at the matching id.
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) return std::nullopt;
    const std::size_t entry = (held & 0xFFFFFFFFu) - 1;
    if (held >> 32 == hash >> 32 && ids_[entry] == id) return entry;
  }
}

// Indexed by word position, null where no state matches. States for unknown ids are dropped, and
// among states with the same id the last one wins. Shadowed positions always stay null because
// entryOf never returns them.
std::vector<const ReviewState*> ReviewScheduler::statesByEntry(std::span<const ReviewState> states) const {
  const std::vector<Word>& all = words_.all();
  std::vector<const ReviewState*> byEntry(all.size(), nullptr);
  for (const ReviewState& state : states) {
    if (const auto entry = entryOf(state.wordID)) byEntry[*entry] = &state;
  }
  return byEntry;
}

Session ReviewScheduler::buildSession(std::span<const ReviewState> states, std::optional<std::span<const int>> levels,
                                      WordOrder order, ToeicMode toeic, std::string_view today,
                                      std::uint64_t shuffleSeed) const {
  const std::vector<Word>& all = words_.all();
  const std::vector<const ReviewState*> byEntry = statesByEntry(states);
  const auto bands = toeicBands(toeic);
  // No level list means every level is allowed.
  const auto inLevels = [&](int level) {
    return !levels || std::find(levels->begin(), levels->end(), level) != levels->end();
  };

  // Every level is permitted, so a known word's level never excludes it here.
  std::vector<std::size_t> due;
  std::vector<const Word*> fresh;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Word& word = all[i];
    // Needed for new words: a shadowed position never has a state, so it would otherwise be queued
    // as unstarted.
    if (shadowed_[i]) continue;
    if (const ReviewState* state = byEntry[i]) {
      if (isDue(*state, today)) due.push_back(i);
    } else if (bands ? hasBand(word, *bands) : inLevels(word.level)) {
      fresh.push_back(&word);
    }
  }

  Session session;
  // A comeback batch is ordered by rescue order alone, so the due-day sort is skipped there.
  if (isComeback(static_cast<std::int64_t>(due.size()))) {
    std::vector<const ReviewState*> dueStates;
    dueStates.reserve(due.size());
    for (const std::size_t i : due) dueStates.push_back(byEntry[i]);
    // The batch holds only due words, capped at COMEBACK_BATCH_SIZE; no fresh words are added.
    for (const ReviewState* state : rescueOrderFirst(dueStates, today, COMEBACK_BATCH_SIZE)) {
      // entryOf finds these ids, since each state was reached through a position that
      // statesByEntry filled from entryOf.
      session.queue.push_back(&all[*entryOf(state->wordID)]);
    }
    return session;
  }

  // A stable sort, so states due the same day keep word-list order.
  std::stable_sort(due.begin(), due.end(),
                   [&](std::size_t a, std::size_t b) { return byEntry[a]->nextReview < byEntry[b]->nextReview; });
  if (order == WordOrder::random && fresh.size() > 1) {
    // A Fisher-Yates shuffle from the seed: the same seed and word list give the same order. The
    // size guard keeps the unsigned i from starting at 0.
    std::mt19937_64 generator(shuffleSeed);
    for (std::size_t i = fresh.size() - 1; i >= 1; --i) {
      std::swap(fresh[i], fresh[std::uniform_int_distribution<std::size_t>(0, i)(generator)]);
    }
  }

  // Some opening word still unstarted (not "nothing studied yet"): a learner who graded
  // the first and stopped must still meet the second.
  const bool openingPending = std::any_of(OPENING_WORD_IDS.begin(), OPENING_WORD_IDS.end(), [&](std::string_view id) {
    const auto entry = entryOf(id);
    // An id absent from the store has no position, so the states are scanned for it directly.
    return entry ? byEntry[*entry] == nullptr : !isStarted(id, states);
  });
  std::vector<const Word*> opening;
  // Opening words leave fresh in OPENING_WORD_IDS order and go between the due and the fresh
  // words. Only those still in fresh move: a started opening word, or one filtered out by level or
  // band, is skipped.
  if (openingPending) {
    for (const std::string_view id : OPENING_WORD_IDS) {
      const auto found = std::find_if(fresh.begin(), fresh.end(), [&](const Word* w) { return w->id == id; });
      if (found == fresh.end()) continue;
      opening.push_back(*found);
      fresh.erase(found);
    }
  }

  session.queue.reserve(due.size() + opening.size() + fresh.size());
  for (const std::size_t i : due) session.queue.push_back(&all[i]);
  session.queue.insert(session.queue.end(), opening.begin(), opening.end());
  session.queue.insert(session.queue.end(), fresh.begin(), fresh.end());
  return session;
}

std::vector<const Word*> ReviewScheduler::buildQueue(std::span<const ReviewState> states,
                                                     std::optional<std::span<const int>> levels, WordOrder order,
                                                     ToeicMode toeic, std::string_view today,
                                                     std::uint64_t shuffleSeed) const {
  return buildSession(states, levels, order, toeic, today, shuffleSeed).queue;
}

std::vector<const Word*> ReviewScheduler::dueBatch(std::span<const ReviewState> states, std::int64_t limit,
                                                   std::span<const std::string_view> excluding,
                                                   std::string_view today) const {
  // A zero or negative limit gives an empty batch without scanning.
  if (limit <= 0) return {};
  const std::vector<Word>& all = words_.all();
  const std::vector<const ReviewState*> byEntry = statesByEntry(states);
  const std::unordered_set<std::string_view> excluded(excluding.begin(), excluding.end());
  std::vector<const ReviewState*> due;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ReviewState* state = byEntry[i];
    // Shadowed words need no check here since their state is always null.
    if (state && isDue(*state, today) && !excluded.contains(all[i].id)) due.push_back(state);
  }
  std::vector<const Word*> batch;
  for (const ReviewState* state : rescueOrderFirst(due, today, static_cast<std::size_t>(limit))) {
    batch.push_back(&all[*entryOf(state->wordID)]);
  }
  return batch;
}

std::int64_t ReviewScheduler::dueCount(std::span<const ReviewState> states, std::string_view today) const {
  // Counts states rather than word positions, skipping states whose id has no word.
  return std::count_if(states.begin(), states.end(), [&](const ReviewState& state) {
    return isDue(state, today) && entryOf(state.wordID).has_value();
  });
}

bool ReviewScheduler::hasUnstudiedWords(int level, std::span<const ReviewState> states) const {
  const std::vector<const ReviewState*> byEntry = statesByEntry(states);
  const Word* first = words_.all().data();
  const auto inLevel = words_.words(level);
  return std::any_of(inLevel.begin(), inLevel.end(),
                     [&](const Word* word) {
                       // The position comes from pointer difference, so words(level) must return
                       // pointers into all().
                       const auto i = static_cast<std::size_t>(word - first);
                       return !shadowed_[i] && byEntry[i] == nullptr;
                     });
}

bool ReviewScheduler::hasUnstudiedToeicWords(ToeicMode mode, std::span<const ReviewState> states) const {
  const auto bands = toeicBands(mode);
  // Off has no bands, so it never reports unstudied TOEIC words.
  if (!bands) return false;
  const std::vector<const ReviewState*> byEntry = statesByEntry(states);
  const Word* first = words_.all().data();
  const auto& tagged = words_.toeicTagged();
  return std::any_of(tagged.begin(), tagged.end(), [&](const Word* word) {
    const auto i = static_cast<std::size_t>(word - first);
    return hasBand(*word, *bands) && !shadowed_[i] && byEntry[i] == nullptr;
  });
}

}  // namespace tesmel::core
