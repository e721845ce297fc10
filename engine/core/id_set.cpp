/*
 * Keeps each id at a place in insertion order, with its hash and a copy of its text appended to
 * one buffer, and maps ids to places through a flat table probed linearly from the hash's top
 * bits. Each slot packs the hash's low 32 bits above 1 + place, so probes compare tags before
 * texts. The table grows before it is half full, and reserve, subset and indexOfFrom reuse stored
 * hashes instead of hashing texts again.
 */
#include "engine/core/id_set.h"

#include <algorithm>

#include "engine/core/fnv.h"

namespace tesmel::core {

// FNV-1a, 64-bit, then a multiplication whose top bits pick the slot: FNV's low bits alone
// cluster for ids that differ only in their last letters.
std::uint64_t IdSet::hashOf(std::string_view id) { return fnv1a(id) * 0x9E3779B97F4A7C15ULL; }

IdSet::IdSet(std::initializer_list<std::string_view> ids) {
  for (const std::string_view id : ids) insert(id);
}

void IdSet::reserve(std::size_t count) {
  ids_.reserve(count);
  hashes_.reserve(count);
  offsets_.reserve(count + 1);
  // The table is at least 16 slots, doubled until it is at least twice `count`: a count of 20
  // gives 64. It never shrinks.
  std::size_t wanted = 16;
  while (wanted < count * 2) wanted *= 2;
  if (wanted <= slots_.size()) return;
  slots_.assign(wanted, 0);
  shift_ = 64;
  // For 64 slots this gives 58, so `hash >> shift_` takes the top 6 bits, a slot from 0 to 63.
  for (std::size_t size = wanted; size > 1; size /= 2) --shift_;
  // Stored ids are distinct, so slotOf never meets a match here and returns the first empty slot.
  for (std::size_t i = 0; i < ids_.size(); ++i) slots_[slotOf(textAt(i), hashes_[i])] = hashes_[i] << 32 | (i + 1);
}

std::size_t IdSet::slotOf(std::string_view id, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = hash << 32;
  std::size_t slot = static_cast<std::size_t>(hash >> shift_);
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::uint64_t entry = slots_[slot];
    if ((entry & ~0xFFFFFFFFULL) == tag && textAt((entry & 0xFFFFFFFFULL) - 1) == id) break;
  }
  return slot;
}

bool IdSet::insertHashed(std::string_view id, std::uint64_t hash) {
  // Keeping the load at or below one half leaves an empty slot, which ends every probe loop in
  // slotOf.
  if ((ids_.size() + 1) * 2 > slots_.size()) grow();
  const std::size_t slot = slotOf(id, hash);
  if (slots_[slot] != 0) return false;
  ids_.push_back(id);
  hashes_.push_back(hash);
  text_.append(id);
  offsets_.push_back(text_.size());
  // ids_.size() is now place + 1, which keeps 0 free to mean an empty slot.
  slots_[slot] = hash << 32 | ids_.size();
  return true;
}

bool IdSet::insert(std::string_view id) { return insertHashed(id, hashOf(id)); }

IdSet IdSet::subset(std::span<const std::size_t> places) const {
  IdSet result;
  // A fresh set's reserve allocates its table, setting the mask and shift_ used below.
  result.reserve(places.size());
  for (const std::size_t place : places) {
    result.ids_.push_back(ids_[place]);
    result.hashes_.push_back(hashes_[place]);
    result.text_.append(textAt(place));
    result.offsets_.push_back(result.text_.size());
  }
  // Distinct ids need no comparison: each takes the first free slot from its hash on.
  // Batches ask for their slots ahead, as these writes land all over the table.
  const std::size_t mask = result.slots_.size() - 1;
  constexpr std::size_t BATCH = 16;
  for (std::size_t first = 0; first < places.size(); first += BATCH) {
    const std::size_t last = std::min(first + BATCH, places.size());
    for (std::size_t i = first; i < last; ++i) {
      __builtin_prefetch(&result.slots_[static_cast<std::size_t>(result.hashes_[i] >> result.shift_)], 1);
    }
    for (std::size_t i = first; i < last; ++i) {
      const std::uint64_t hash = result.hashes_[i];
      std::size_t slot = static_cast<std::size_t>(hash >> result.shift_);
      while (result.slots_[slot] != 0) slot = (slot + 1) & mask;
      result.slots_[slot] = hash << 32 | (i + 1);
    }
  }
  return result;
}

const std::string_view* IdSet::find(std::string_view id) const {
  const auto index = indexOf(id);
  return index ? &ids_[*index] : nullptr;
}

std::optional<std::size_t> IdSet::indexOf(std::string_view id) const { return placeOf(id, hashOf(id)); }

std::optional<std::size_t> IdSet::indexOfFrom(const IdSet& other, std::size_t place) const {
  return placeOf(other.textAt(place), other.hashes_[place]);
}

std::optional<std::size_t> IdSet::placeOf(std::string_view id, std::uint64_t hash) const {
  // A set with nothing inserted has no table, and slotOf would build a mask from zero slots.
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t entry = slots_[slotOf(id, hash)];
  if (entry == 0) return std::nullopt;
  return static_cast<std::size_t>(entry & 0xFFFFFFFFULL) - 1;
}

// reserve(n) asks for 2n slots, so the table doubles; an empty set starts at 16.
void IdSet::grow() { reserve(slots_.empty() ? 8 : slots_.size()); }

bool IdSet::operator==(const IdSet& other) const {
  // Neither set holds duplicates, so equal sizes plus every id found in `other` make the sets
  // equal.
  if (size() != other.size()) return false;
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    if (!other.indexOfFrom(*this, i)) return false;
  }
  return true;
}

}  // namespace tesmel::core
