#include "engine/core/comeback.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/day.h"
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
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    prefix = prefix << 8 | (i < id.size() ? static_cast<unsigned char>(id[i]) : 0u);
  }
  return prefix;
}

}  // namespace

bool isComeback(std::int64_t dueCount) { return dueCount > COMEBACK_BATCH_SIZE; }

double recallNow(const ReviewState& state, std::string_view today) {
  const Memory memory = memoryOf(state);
  return recall(memory, elapsedDays(state, memory, today));
}

std::vector<const ReviewState*> rescueOrder(std::span<const ReviewState> states, std::string_view today) {
  std::vector<const ReviewState*> pointers;
  pointers.reserve(states.size());
  for (const ReviewState& state : states) pointers.push_back(&state);
  return rescueOrderFirst(pointers, today, pointers.size());
}

std::vector<const ReviewState*> rescueOrderFirst(std::span<const ReviewState* const> states, std::string_view today,
                                                 std::size_t count) {
  struct Keyed {
    double probability;
    std::uint64_t prefix;  // the first eight bytes, big-endian: orders most ids without a memcmp
    bool plainBytes;       // byte order is UTF-16 order for this id
    std::string_view id;
    const ReviewState* state;
  };
  // Day arithmetic goes through mktime; a backlog holds few distinct last-review days,
  // so each is counted once rather than once per word.
  std::unordered_map<std::string_view, std::int64_t> daysSince;
  std::vector<Keyed> keyed;
  keyed.reserve(states.size());
  for (const ReviewState* state : states) {
    const Memory memory = memoryOf(*state);
    std::int64_t elapsed = 0;
    if (memory.stability != 0 && state->lastReview) {
      const auto [it, inserted] = daysSince.try_emplace(*state->lastReview, 0);
      if (inserted) it->second = elapsedDays(*state, memory, today);
      elapsed = it->second;
    }
    const std::string_view id = state->wordID;
    keyed.push_back({recall(memory, elapsed), bytePrefix(id), hasPlainByteOrder(id), id, state});
  }
  const auto before = [](const Keyed& a, const Keyed& b) {
    if (a.probability != b.probability) return a.probability > b.probability;
    if (!a.plainBytes || !b.plainBytes) return lessUtf16(a.id, b.id);
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return a.id < b.id;
  };
  if (count < keyed.size()) {
    std::partial_sort(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(count), keyed.end(), before);
    keyed.resize(count);
  } else {
    std::sort(keyed.begin(), keyed.end(), before);
  }
  std::vector<const ReviewState*> order;
  order.reserve(keyed.size());
  for (const Keyed& k : keyed) order.push_back(k.state);
  return order;
}

}  // namespace tesmel::core
