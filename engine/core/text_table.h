// Interns texts into dense numbers (0, 1, 2, ... in order of first sight), with every text
// kept in one buffer: equal texts get equal numbers, so later comparisons are integer
// comparisons. Open addressing over stored hashes; nothing is allocated per text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tesmel::core {

template <class Char>
class TextTable {
 public:
  using View = std::basic_string_view<Char>;

  // The number of `text`, added when it is new.
  std::uint32_t intern(View text) {
    const std::uint64_t hash = hashOf(text);
    if ((hashes_.size() + 1) * 2 > slots_.size()) grow();
    std::size_t slot = static_cast<std::size_t>(hash) & (slots_.size() - 1);
    for (; slots_[slot] != 0; slot = (slot + 1) & (slots_.size() - 1)) {
      const std::uint32_t number = slots_[slot] - 1;
      if (hashes_[number] == hash && this->text(number) == text) return number;
    }
    const auto number = static_cast<std::uint32_t>(hashes_.size());
    units_.insert(units_.end(), text.begin(), text.end());
    ends_.push_back(static_cast<std::uint32_t>(units_.size()));
    hashes_.push_back(hash);
    slots_[slot] = number + 1;
    return number;
  }

  // The number of `text`, or nothing when it was never interned.
  std::optional<std::uint32_t> find(View text) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t hash = hashOf(text);
    for (std::size_t slot = static_cast<std::size_t>(hash) & (slots_.size() - 1); slots_[slot] != 0;
         slot = (slot + 1) & (slots_.size() - 1)) {
      const std::uint32_t number = slots_[slot] - 1;
      if (hashes_[number] == hash && this->text(number) == text) return number;
    }
    return std::nullopt;
  }

  // The text of a number; valid until the next intern.
  View text(std::uint32_t number) const {
    const std::uint32_t begin = number == 0 ? 0 : ends_[number - 1];
    return View(units_.data() + begin, ends_[number] - begin);
  }

  std::size_t size() const { return hashes_.size(); }

 private:
  static std::uint64_t hashOf(View text) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a, one step per code unit
    for (const Char unit : text) hash = (hash ^ static_cast<std::uint64_t>(unit)) * 1099511628211ULL;
    return hash ^ (hash >> 29);
  }

  void grow() {
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
    for (std::uint32_t number = 0; number < hashes_.size(); ++number) {
      std::size_t slot = static_cast<std::size_t>(hashes_[number]) & (slots_.size() - 1);
      while (slots_[slot] != 0) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = number + 1;
    }
  }

  std::vector<Char> units_;
  std::vector<std::uint32_t> ends_;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> slots_;  // number + 1; 0 is empty
};

}  // namespace tesmel::core
