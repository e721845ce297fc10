// Interns texts into dense numbers (0, 1, 2, ... in order of first sight), with every text
// kept in one buffer: equal texts get equal numbers, so later comparisons are integer
// comparisons. Open addressing; a slot holds the number and a part of the hash, so a
// probe touches the text only when that part matches.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace tesmel::core {

template <class Char>
class TextTable {
 public:
  using View = std::basic_string_view<Char>;

  // Room for `count` texts of `units` code units in all, so that building grows nothing.
  void reserve(std::size_t count, std::size_t units) {
    units_.reserve(units);
    ends_.reserve(count);
    std::size_t slots = 64;
    while (slots < count * 2) slots *= 2;
    if (slots > slots_.size()) rehash(slots);
  }

  // The number of `text`, added when it is new.
  std::uint32_t intern(View text) { return intern(text, hashOf(text)); }
  // The same with `hash` = hashOf(text), computed ahead (see prefetch).
  std::uint32_t intern(View text, std::uint64_t hash) {
    if ((ends_.size() + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 64 : slots_.size() * 2);
    std::size_t slot = static_cast<std::size_t>(hash) & (slots_.size() - 1);
    for (; slots_[slot].number != 0; slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot].tag == tagOf(hash) && this->text(slots_[slot].number - 1) == text) return slots_[slot].number - 1;
    }
    const auto number = static_cast<std::uint32_t>(ends_.size());
    units_.insert(units_.end(), text.begin(), text.end());
    ends_.push_back(static_cast<std::uint32_t>(units_.size()));
    slots_[slot] = {number + 1, tagOf(hash)};
    return number;
  }

  // Starts loading the slot where a text of this hash is looked for. A table much larger
  // than the cache spends most of an intern waiting for that slot, so a caller with many
  // texts at hand hashes them first and prefetches a few interns ahead. Always inlined:
  // GCC takes a function that only prefetches for one without effect and drops its calls.
  [[gnu::always_inline]] void prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]);
  }

  // Eight bytes at a time, then a full mix: the slot comes from the low bits, the tag
  // from the high ones.
  static std::uint64_t hashOf(View text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = text.size() * sizeof(Char);
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ size;
    for (; size >= 8; size -= 8, bytes += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes, 8);
      hash = mix(hash ^ word);
    }
    if (size > 0) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes, size);
      hash = mix(hash ^ word);
    }
    return mix(hash);
  }

  // The number of `text`, or nothing when it was never interned.
  std::optional<std::uint32_t> find(View text) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t hash = hashOf(text);
    for (std::size_t slot = static_cast<std::size_t>(hash) & (slots_.size() - 1); slots_[slot].number != 0;
         slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot].tag == tagOf(hash) && this->text(slots_[slot].number - 1) == text) return slots_[slot].number - 1;
    }
    return std::nullopt;
  }

  // The text of a number; valid until the next intern.
  View text(std::uint32_t number) const {
    const std::uint32_t begin = number == 0 ? 0 : ends_[number - 1];
    return View(units_.data() + begin, ends_[number] - begin);
  }

  std::size_t size() const { return ends_.size(); }

 private:
  struct Slot {
    std::uint32_t number = 0;  // number + 1; 0 is empty
    std::uint32_t tag = 0;     // the high half of the text's hash
  };

  static std::uint64_t mix(std::uint64_t hash) {
    hash *= 0xFF51AFD7ED558CCDULL;
    return hash ^ (hash >> 32);
  }
  static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

  void rehash(std::size_t size) {
    std::vector<Slot> slots(size);
    for (std::uint32_t number = 0; number < ends_.size(); ++number) {
      const std::uint64_t hash = hashOf(text(number));
      std::size_t slot = static_cast<std::size_t>(hash) & (size - 1);
      while (slots[slot].number != 0) slot = (slot + 1) & (size - 1);
      slots[slot] = {number + 1, tagOf(hash)};
    }
    slots_ = std::move(slots);
  }

  std::vector<Char> units_;
  std::vector<std::uint32_t> ends_;
  std::vector<Slot> slots_;
};

}  // namespace tesmel::core
