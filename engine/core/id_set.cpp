#include "engine/core/id_set.h"

namespace tesmel::core {
namespace {

// FNV-1a, 64-bit, then a multiplication whose top bits pick the slot: FNV's low bits alone
// cluster for ids that differ only in their last letters.
std::uint64_t hashOf(std::string_view id) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : id) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return h * 0x9E3779B97F4A7C15ULL;
}

}  // namespace

IdSet::IdSet(std::initializer_list<std::string_view> ids) {
  for (const std::string_view id : ids) insert(id);
}

void IdSet::reserve(std::size_t count) {
  ids_.reserve(count);
  std::size_t wanted = 16;
  while (wanted < count * 2) wanted *= 2;
  if (wanted <= slots_.size()) return;
  slots_.assign(wanted, 0);
  shift_ = 64;
  for (std::size_t size = wanted; size > 1; size /= 2) --shift_;
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    const std::uint64_t hash = hashOf(ids_[i]);
    slots_[slotOf(ids_[i], hash)] = hash << 32 | (i + 1);
  }
}

std::size_t IdSet::slotOf(std::string_view id, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = hash << 32;
  std::size_t slot = static_cast<std::size_t>(hash >> shift_);
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::uint64_t entry = slots_[slot];
    if ((entry & ~0xFFFFFFFFULL) == tag && ids_[(entry & 0xFFFFFFFFULL) - 1] == id) break;
  }
  return slot;
}

bool IdSet::insert(std::string_view id) {
  if ((ids_.size() + 1) * 2 > slots_.size()) grow();
  const std::uint64_t hash = hashOf(id);
  const std::size_t slot = slotOf(id, hash);
  if (slots_[slot] != 0) return false;
  ids_.push_back(id);
  slots_[slot] = hash << 32 | ids_.size();
  return true;
}

const std::string_view* IdSet::find(std::string_view id) const {
  const auto index = indexOf(id);
  return index ? &ids_[*index] : nullptr;
}

std::optional<std::size_t> IdSet::indexOf(std::string_view id) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t entry = slots_[slotOf(id, hashOf(id))];
  if (entry == 0) return std::nullopt;
  return static_cast<std::size_t>(entry & 0xFFFFFFFFULL) - 1;
}

void IdSet::grow() { reserve(slots_.empty() ? 8 : slots_.size()); }

bool IdSet::operator==(const IdSet& other) const {
  if (size() != other.size()) return false;
  for (const std::string_view id : ids_) {
    if (!other.contains(id)) return false;
  }
  return true;
}

}  // namespace tesmel::core
