#include "engine/core/comeback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/day.h"
#include "engine/core/fnv.h"
#include "engine/core/fsrs.h"
#include "engine/core/review.h"
#include "engine/core/utf16.h"

namespace tesmel::core {
namespace {

double recall(const Memory& memory, std::int64_t elapsed) {
  if (!(memory.stability > 0)) return 0;  // nothing left to save: such words go last
  const double r = retrievability(static_cast<double>(elapsed), memory.stability);
  return std::isfinite(r) ? r : 0;
}

// UTF-8 byte order equals code point order, which differs from UTF-16 code-unit order only
// between U+E000..U+FFFF (lead bytes 0xEE, 0xEF) and the supplementary planes (0xF0 up).
// Ids without such bytes compare correctly as plain bytes, which is much faster.
bool hasPlainByteOrder(std::string_view id) {
  return std::none_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xEE; });
}

std::uint64_t bytePrefix(std::string_view id) {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, id.data(), std::min<std::size_t>(id.size(), 8));
  std::uint64_t prefix = 0;
  for (const unsigned char byte : bytes) prefix = prefix << 8 | byte;
  return prefix;
}

// Elapsed days per distinct last-review day, each counted once: even prepared (DaysTo),
// day arithmetic asks the time zone, and a backlog holds few distinct days. A flat table with linear probing,
// as the node-based map spent most of its time dividing by its prime bucket count.
class DaysSinceCache {
 public:
  explicit DaysSinceCache(std::string_view today) : today_(today), slots_(64) {}

  std::int64_t of(const ReviewState& state, const Memory& memory) {
    const std::string_view day = *state.lastReview;
    std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash(day) & mask;
    for (; slots_[slot].used; slot = (slot + 1) & mask) {
      if (slots_[slot].day == day) return slots_[slot].elapsed;
    }
    const std::int64_t elapsed = elapsedDays(state, memory, today_);
    slots_[slot] = {day, elapsed, true};
    if (++used_ * 2 > slots_.size()) grow();
    return elapsed;
  }

 private:
  struct Slot {
    std::string_view day;
    std::int64_t elapsed = 0;
    bool used = false;
  };

  static std::size_t hash(std::string_view day) {
    const std::uint64_t h = fnv1a(day);
    return static_cast<std::size_t>(h ^ (h >> 32));
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& item : old) {
      if (!item.used) continue;
      std::size_t slot = hash(item.day) & mask;
      while (slots_[slot].used) slot = (slot + 1) & mask;
      slots_[slot] = item;
    }
  }

  DaysTo today_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace

bool isComeback(std::int64_t dueCount) { return dueCount > COMEBACK_BATCH_SIZE; }

double recallNow(const ReviewState& state, std::string_view today) {
  const Memory memory = memoryOf(state);
  return recall(memory, elapsedDays(state, memory, today));
}

std::vector<double> recallsNow(std::span<const ReviewState* const> states, std::string_view today) {
  DaysSinceCache daysSince(today);
  std::vector<double> probabilities;
  probabilities.reserve(states.size());
  for (const ReviewState* state : states) {
    const Memory memory = memoryOf(*state);
    const std::int64_t elapsed = memory.stability != 0 && state->lastReview ? daysSince.of(*state, memory) : 0;
    probabilities.push_back(recall(memory, elapsed));
  }
  return probabilities;
}

std::vector<const ReviewState*> rescueOrder(std::span<const ReviewState> states, std::string_view today) {
  std::vector<const ReviewState*> pointers;
  pointers.reserve(states.size());
  for (const ReviewState& state : states) pointers.push_back(&state);
  return rescueOrderFirst(pointers, today, pointers.size());
}

std::vector<const ReviewState*> rescueOrderFirst(std::span<const ReviewState* const> states, std::string_view today,
                                                 std::size_t count) {
  // Small sort keys, the state found by position: moving 24 bytes per swap instead of a
  // whole record is most of the speed of this sort.
  struct Keyed {
    double probability;
    std::uint64_t prefix;     // the id's first eight bytes, big-endian; 0 when not plainBytes
    std::uint32_t position;   // in `states`
    bool plainBytes;          // byte order is UTF-16 order for this id
  };
  DaysSinceCache daysSince(today);
  std::vector<Keyed> keyed;
  keyed.reserve(states.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    const ReviewState& state = *states[i];
    const Memory memory = memoryOf(state);
    const std::int64_t elapsed = memory.stability != 0 && state.lastReview ? daysSince.of(state, memory) : 0;
    const bool plain = hasPlainByteOrder(state.wordID);
    keyed.push_back({recall(memory, elapsed), plain ? bytePrefix(state.wordID) : 0, static_cast<std::uint32_t>(i), plain});
  }
  const auto before = [&](const Keyed& a, const Keyed& b) {
    if (a.probability != b.probability) return a.probability > b.probability;
    if (a.plainBytes && b.plainBytes && a.prefix != b.prefix) return a.prefix < b.prefix;
    const std::string_view idA = states[a.position]->wordID;
    const std::string_view idB = states[b.position]->wordID;
    return a.plainBytes && b.plainBytes ? idA < idB : lessUtf16(idA, idB);
  };
  if (count < keyed.size()) {
    std::partial_sort(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(count), keyed.end(), before);
    keyed.resize(count);
  } else {
    std::sort(keyed.begin(), keyed.end(), before);
  }
  std::vector<const ReviewState*> order;
  order.reserve(keyed.size());
  for (const Keyed& k : keyed) order.push_back(states[k.position]);
  return order;
}

}  // namespace tesmel::core
