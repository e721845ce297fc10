// A set of word ids held as views (the texts live elsewhere), kept in insertion order.
// Open addressing over a flat table: building a set of the whole dictionary takes a
// fraction of what a node-based set spends on allocation. Each id's text is also copied
// into one buffer of the set's own, so that a probe compares against memory read in
// order rather than texts scattered over a dictionary file.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmel::core {

class IdSet {
 public:
  IdSet() = default;
  IdSet(std::initializer_list<std::string_view> ids);
  template <class It>
  IdSet(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }

  void reserve(std::size_t count);
  // False when the id was already in.
  bool insert(std::string_view id);
  // insert(idAt(i)) for each i below `count` in order, calling inserted(i) for each id
  // that was not in yet; in batches like indexOfEach.
  template <class IdAt, class Inserted>
  void insertEach(std::size_t count, IdAt idAt, Inserted inserted);
  bool contains(std::string_view id) const { return find(id) != nullptr; }
  // A set of the ids at `places` (no place twice), in that order; built without reading
  // or hashing their texts again.
  IdSet subset(std::span<const std::size_t> places) const;
  // The set's own view of an equal id, or null.
  const std::string_view* find(std::string_view id) const;
  // The place of an equal id in insertion order (0, 1, ...), or nothing.
  std::optional<std::size_t> indexOf(std::string_view id) const;
  // indexOf(other's id at `place`), reusing what `other` keeps of it: the id's own text
  // is neither read nor hashed again.
  std::optional<std::size_t> indexOfFrom(const IdSet& other, std::size_t place) const;
  // found(i, place) for each i below `count` whose idAt(i) the set holds, in order of i.
  // Looked up in batches whose table reads are asked for ahead: a long run of single
  // lookups waits on memory at nearly every probe.
  template <class IdAt, class Found>
  void indexOfEach(std::size_t count, IdAt idAt, Found found) const;
  std::size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }
  // In insertion order.
  auto begin() const { return ids_.begin(); }
  auto end() const { return ids_.end(); }

  // Equal as sets, whatever the insertion order.
  bool operator==(const IdSet& other) const;

 private:
  static std::uint64_t hashOf(std::string_view id);
  // The copy of the id at a place.
  std::string_view textAt(std::size_t place) const {
    return {text_.data() + offsets_[place], offsets_[place + 1] - offsets_[place]};
  }
  // Its slot, or the empty slot where it would go; `hash` is hashOf(id).
  std::size_t slotOf(std::string_view id, std::uint64_t hash) const;
  std::optional<std::size_t> placeOf(std::string_view id, std::uint64_t hash) const;
  // each(i, hashOf(idAt(i))) for each i below `count` in order, the hashes worked out a
  // batch ahead and their slots asked for from memory.
  template <class IdAt, class Each>
  void forEachHashed(std::size_t count, IdAt idAt, Each each) const;
  bool insertHashed(std::string_view id, std::uint64_t hash);
  void grow();

  std::vector<std::string_view> ids_;
  std::vector<std::uint64_t> hashes_;  // by place
  std::string text_;                   // the ids' texts one after another
  std::vector<std::size_t> offsets_{0};  // by place, where its copy starts; one more at the end
  // Per slot: the hash's low 32 bits above 1 + place in ids_, so that most probes that do not
  // match never read the id's text; 0 is empty. A power of two long.
  std::vector<std::uint64_t> slots_;
  int shift_ = 64;                    // 64 - log2(slots_.size())
};

template <class IdAt, class Each>
void IdSet::forEachHashed(std::size_t count, IdAt idAt, Each each) const {
  constexpr std::size_t BATCH = 16;
  std::array<std::uint64_t, BATCH> hashes{};
  for (std::size_t first = 0; first < count; first += BATCH) {
    const std::size_t n = std::min(BATCH, count - first);
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = hashOf(idAt(first + i));
      __builtin_prefetch(&slots_[static_cast<std::size_t>(hashes[i] >> shift_)]);
    }
    for (std::size_t i = 0; i < n; ++i) each(first + i, hashes[i]);
  }
}

template <class IdAt, class Inserted>
void IdSet::insertEach(std::size_t count, IdAt idAt, Inserted inserted) {
  reserve(size() + count);  // no growth on the way, so the slots asked for stay valid
  std::size_t length = text_.size();
  for (std::size_t i = 0; i < count; ++i) length += idAt(i).size();
  text_.reserve(length);
  forEachHashed(count, idAt, [&](std::size_t i, std::uint64_t hash) {
    const std::string_view id = idAt(i);
    if (insertHashed(id, hash)) inserted(i);
  });
}

template <class IdAt, class Found>
void IdSet::indexOfEach(std::size_t count, IdAt idAt, Found found) const {
  if (slots_.empty()) return;
  forEachHashed(count, idAt, [&](std::size_t i, std::uint64_t hash) {
    if (const auto place = placeOf(idAt(i), hash)) found(i, *place);
  });
}

}  // namespace tesmel::core
