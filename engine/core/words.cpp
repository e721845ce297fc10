#include "engine/core/words.h"

#include <algorithm>
#include <cstring>

#include <simdjson.h>

#include "engine/core/json_error.h"

namespace tesmel::core {
namespace dom = simdjson::dom;

namespace {

// Reads the entries of a parsed dictionary. Strings are copied into one arena that
// outlives the parser; sections are collected in one vector and tied to their entries
// once it has stopped growing.
class DictionaryReader {
 public:
  explicit DictionaryReader(char* arena) : arena_(arena) {}

  Status read(dom::element root, std::vector<Word>& words, std::vector<Section>& sections,
              std::vector<std::size_t>& firstSection) {
    dom::array entries;
    if (root.get_array().get(entries)) return Error{"dictionary: the file is not a JSON array"};
    words.reserve(entries.size());
    std::size_t index = 0;
    for (dom::element element : entries) {
      Word word;
      firstSection.push_back(sections.size());
      std::size_t sectionCount = 0;
      dom::object object;
      if (element.get_object().get(object)) return entryError(index, word, "is not an object");
      for (const dom::key_value_pair field : object) {
        const std::string_view key = field.key;
        bool ok = true;
        if (key == "id") ok = readString(field.value, word.id);
        else if (key == "word") ok = readString(field.value, word.word);
        else if (key == "level") ok = readLevel(field.value, word.level);
        else if (key == "ipa") ok = readString(field.value, word.ipa);
        else if (key == "kana") ok = readString(field.value, word.kana);
        else if (key == "gloss") ok = readString(field.value, word.gloss);
        else if (key == "example") ok = readString(field.value, word.example);
        else if (key == "sections") ok = readSections(field.value, sections, sectionCount);
        else if (key == "toeic") ok = readToeic(field.value, word.toeic);
        if (!ok) return entryError(index, word, "has a mistyped \"" + std::string(key) + "\"");
      }
      // The span is tied to the section vector by the caller; keep the count meanwhile.
      word.sections = std::span<const Section>(static_cast<const Section*>(nullptr), sectionCount);
      words.push_back(word);
      ++index;
    }
    return success();
  }

 private:
  static Error entryError(std::size_t index, const Word& word, const std::string& what) {
    std::string entry = "dictionary: entry " + std::to_string(index);
    if (!word.id.empty()) entry += " (\"" + std::string(word.id) + "\")";
    return Error{entry + " " + what};
  }

  std::string_view keep(std::string_view text) {
    std::memcpy(arena_, text.data(), text.size());
    const std::string_view kept(arena_, text.size());
    arena_ += text.size();
    return kept;
  }

  bool readString(dom::element value, std::string_view& out) {
    std::string_view text;
    if (value.get_string().get(text)) return false;
    out = keep(text);
    return true;
  }

  static bool readLevel(dom::element value, int& out) {
    std::int64_t level = 0;
    if (value.get_int64().get(level) || level < INT32_MIN || level > INT32_MAX) return false;
    out = static_cast<int>(level);
    return true;
  }

  bool readSections(dom::element value, std::vector<Section>& sections, std::size_t& count) {
    dom::array array;
    if (value.get_array().get(array)) return false;
    for (dom::element element : array) {
      dom::object object;
      if (element.get_object().get(object)) return false;
      Section section;
      for (const dom::key_value_pair field : object) {
        if (field.key == "h" && !readString(field.value, section.h)) return false;
        if (field.key == "body" && !readString(field.value, section.body)) return false;
      }
      sections.push_back(section);
      ++count;
    }
    return true;
  }

  bool readToeic(dom::element value, std::optional<Toeic>& out) {
    dom::object object;
    if (value.get_object().get(object)) return false;
    Toeic toeic;
    for (const dom::key_value_pair field : object) {
      std::string_view text;
      if (field.key == "band") {
        if (!readString(field.value, toeic.band)) return false;
      } else if (field.key == "theme") {
        if (!readString(field.value, text)) return false;
        toeic.theme = text;
      } else if (field.key == "sense") {
        if (!readString(field.value, text)) return false;
        toeic.sense = text;
      }
    }
    out = toeic;
    return true;
  }

  char* arena_;
};

}  // namespace

std::string dictionaryLoadError(int status, std::string_view url) {
  return "辞書を読めない: " + std::to_string(status) + " " + std::string(url);
}

Result<WordStore> WordStore::parse(std::string_view json) {
  return parsePadded(simdjson::padded_string(json));
}

Result<WordStore> WordStore::parsePadded(const simdjson::padded_string& json) {
  dom::parser parser;
  dom::element root;
  if (auto error = parser.parse(json).get(root)) {
    const std::string_view text(json.data(), json.size());
    return Error{"dictionary: the file is not JSON: " +
                 jsonSyntaxError(text).value_or(std::string(simdjson::error_message(error)))};
  }
  WordStore store;
  store.text_ = std::make_unique_for_overwrite<char[]>(json.size());  // unescaped text is never longer
  std::vector<std::size_t> firstSection;
  DictionaryReader reader(store.text_.get());
  if (Status status = reader.read(root, store.all_, store.sections_, firstSection); !status) {
    return Error{status.error()};
  }
  for (std::size_t i = 0; i < store.all_.size(); ++i) {
    Word& word = store.all_[i];
    word.sections = std::span<const Section>(store.sections_.data() + firstSection[i], word.sections.size());
  }
  store.buildIndexes();
  return store;
}

Result<WordStore> WordStore::loadFile(const std::filesystem::path& path) {
  simdjson::padded_string json;
  if (auto error = simdjson::padded_string::load(path.string()).get(json)) {
    return Error{"dictionary: cannot read " + path.string() + ": " + simdjson::error_message(error)};
  }
  return parsePadded(json);
}

void WordStore::buildIndexes() {
  byId_.reserve(all_.size());
  for (std::size_t i = 0; i < all_.size(); ++i) {
    const Word& entry = all_[i];
    byId_.insert_or_assign(entry.id, i);  // a repeated id keeps the later entry
    byLevel_[entry.level].push_back(&entry);
    if (entry.toeic) toeicTagged_.push_back(&entry);
  }
  for (const auto& [level, entries] : byLevel_) levels_.push_back(level);
  std::stable_sort(toeicTagged_.begin(), toeicTagged_.end(),
                   [](const Word* a, const Word* b) { return a->level < b->level; });
}

const Word* WordStore::word(std::string_view id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : &all_[found->second];
}

std::span<const Word* const> WordStore::words(int level) const {
  const auto found = byLevel_.find(level);
  if (found == byLevel_.end()) return {};
  return found->second;
}

std::vector<const Word*> WordStore::toeicWords(std::span<const std::string_view> bands,
                                               std::span<const int> levels) const {
  std::vector<const Word*> result;
  for (const Word* entry : toeicTagged_) {
    if (std::find(bands.begin(), bands.end(), entry->toeic->band) != bands.end() &&
        std::find(levels.begin(), levels.end(), entry->level) != levels.end()) {
      result.push_back(entry);
    }
  }
  return result;
}

}  // namespace tesmel::core
