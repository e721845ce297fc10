// The dictionary: entries in file order with lookups by id, level and exam tag.
// Built once from the JSON file and immutable afterwards; every Word it hands out lives
// as long as the store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/types.h"

namespace tesmel::core {

inline constexpr std::string_view DEFAULT_DICTIONARY_URL = "./words.json";

// The message of a dictionary that could not be fetched: "辞書を読めない: 404 ./words.json".
std::string dictionaryLoadError(int status, std::string_view url = DEFAULT_DICTIONARY_URL);

class WordStore {
 public:
  // Parses a dictionary file's text. A parse error says where (byte offset, line, column)
  // and, inside an entry, which one.
  // The store keeps `json` as its text: pass it with std::move to avoid a copy.
  static Result<WordStore> parse(std::string json);
  static Result<WordStore> loadFile(const std::filesystem::path& path);

  WordStore(WordStore&&) noexcept = default;
  WordStore& operator=(WordStore&&) noexcept = default;
  WordStore(const WordStore&) = delete;
  WordStore& operator=(const WordStore&) = delete;

  // Every entry, in file order.
  const std::vector<Word>& all() const { return all_; }
  // Tagged entries by level ascending, file order within a level.
  const std::vector<const Word*>& toeicTagged() const { return toeicTagged_; }
  // The entry with exactly this id (case-sensitive), or null.
  const Word* word(std::string_view id) const;
  // The entries of a level in file order; empty for a level that does not occur.
  std::span<const Word* const> words(int level) const;
  // The distinct levels, ascending.
  const std::vector<int>& levels() const { return levels_; }
  bool hasToeicTags() const { return !toeicTagged_.empty(); }
  // Tagged entries whose band and level are in the given sets, in toeicTagged order.
  std::vector<const Word*> toeicWords(std::span<const std::string_view> bands, std::span<const int> levels) const;

 private:
  WordStore() = default;
  // `idHashes` holds idHash of every entry's id, in the order of all_.
  void buildIndexes(std::span<const std::uint64_t> idHashes);

  std::unique_ptr<std::string> text_;  // the file, its strings decoded in place; Words point into it
  std::vector<std::vector<Section>> sections_;  // per stretch read; Words hold spans into them
  std::vector<Word> all_;
  // Open addressing over all_: slot holds index + 1, 0 when empty; size a power of two.
  std::vector<std::uint32_t> byId_;
  static std::uint64_t idHash(std::string_view id);
  std::size_t slotOf(std::string_view id, std::uint64_t hash) const;
  std::map<int, std::vector<const Word*>> byLevel_;
  std::vector<int> levels_;
  std::vector<const Word*> toeicTagged_;
};

}  // namespace tesmel::core
