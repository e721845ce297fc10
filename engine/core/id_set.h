// A set of word ids held as views (the texts live elsewhere), kept in insertion order.
// Open addressing over a flat table: building a set of the whole dictionary takes a
// fraction of what a node-based set spends on allocation.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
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
  bool contains(std::string_view id) const { return find(id) != nullptr; }
  // The set's own view of an equal id, or null.
  const std::string_view* find(std::string_view id) const;
  // The place of an equal id in insertion order (0, 1, ...), or nothing.
  std::optional<std::size_t> indexOf(std::string_view id) const;
  std::size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }
  // In insertion order.
  auto begin() const { return ids_.begin(); }
  auto end() const { return ids_.end(); }

  // Equal as sets, whatever the insertion order.
  bool operator==(const IdSet& other) const;

 private:
  // Its slot, or the empty slot where it would go; `hash` is hashOf(id).
  std::size_t slotOf(std::string_view id, std::uint64_t hash) const;
  void grow();

  std::vector<std::string_view> ids_;
  // Per slot: the hash's low 32 bits above 1 + place in ids_, so that most probes that do not
  // match never read the id's text; 0 is empty. A power of two long.
  std::vector<std::uint64_t> slots_;
  int shift_ = 64;                    // 64 - log2(slots_.size())
};

}  // namespace tesmel::core
