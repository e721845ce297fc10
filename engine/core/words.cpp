#include "engine/core/words.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include <simdjson.h>

#include "engine/core/json_error.h"
#include "engine/core/json_scanner.h"

namespace tesmel::core {
namespace {

// Reads a dictionary's entries straight from its text. Strings are decoded in place, so
// every Word points into the text the store keeps: no second copy of 17 MB, one pass.
// Sections are collected in one vector and tied to their entries once it stops growing.
class DictionaryReader {
 public:
  explicit DictionaryReader(JsonScanner& scanner) : s_(scanner) {}

  Status read(std::vector<Word>& words, std::vector<Section>& sections, std::vector<std::size_t>& firstSection) {
    if (s_.peek() != '[') return fail("the file is not a JSON array");
    s_.expect('[', "'['");
    if (s_.peek() == ']') {
      s_.expect(']', "']'");
    } else {
      for (std::size_t index = 0;; ++index) {
        Word word;
        firstSection.push_back(sections.size());
        std::size_t sectionCount = 0;
        if (!readEntry(index, word, sections, sectionCount)) return failure();
        // The span is tied to the section vector by the caller; keep the count meanwhile.
        word.sections = std::span<const Section>(static_cast<const Section*>(nullptr), sectionCount);
        words.push_back(word);
        if (s_.peek() == ']') {
          s_.expect(']', "']'");
          break;
        }
        if (!s_.expect(',', "',' or ']'")) return failure();
      }
    }
    if (!s_.atEnd()) {
      s_.fail("text after the JSON value");
      return failure();
    }
    return success();
  }

 private:
  Error fail(const std::string& what) { return Error{"dictionary: " + what}; }

  Error failure() {
    if (!s_.error().empty()) return fail("the file is not JSON: " + s_.error());
    return Error{shapeError_};
  }

  bool shape(std::size_t index, const Word& word, const std::string& what) {
    std::string entry = "dictionary: entry " + std::to_string(index);
    if (!word.id.empty()) entry += " (\"" + std::string(word.id) + "\")";
    shapeError_ = entry + " " + what;
    return false;
  }

  bool readEntry(std::size_t index, Word& word, std::vector<Section>& sections, std::size_t& sectionCount) {
    if (s_.peek() != '{') return s_.skipValue() && shape(index, word, "is not an object");
    return readObject([&](std::string_view key) {
      bool typed = true;
      if (key == "id") typed = readString(word.id);
      else if (key == "word") typed = readString(word.word);
      else if (key == "level") typed = readLevel(word.level);
      else if (key == "ipa") typed = readString(word.ipa);
      else if (key == "kana") typed = readString(word.kana);
      else if (key == "gloss") typed = readString(word.gloss);
      else if (key == "example") typed = readString(word.example);
      else if (key == "sections") typed = readSections(sections, sectionCount);
      else if (key == "toeic") typed = readToeic(word.toeic);
      else return s_.skipValue();
      return typed || (s_.error().empty() && shape(index, word, "has a mistyped \"" + std::string(key) + "\""));
    });
  }

  // Calls `member(key)` at each member's value; stops at the first false.
  template <class Member>
  bool readObject(Member&& member) {
    if (!s_.expect('{', "'{'")) return false;
    if (s_.peek() == '}') return s_.expect('}', "'}'");
    while (true) {
      std::string_view key;
      if (s_.peek() != '"') return s_.fail(s_.peek() == 0 ? "unexpected end of text, expected a string key" : "expected a string key");
      if (!s_.string(key) || !s_.expect(':', "':'") || !member(key)) return false;
      if (s_.peek() == '}') return s_.expect('}', "'}'");
      if (!s_.expect(',', "',' or '}'")) return false;
    }
  }

  // A value of the wrong type is still checked as JSON, so that a broken file is reported
  // as broken rather than as mistyped.
  bool mistyped() {
    s_.skipValue();
    return false;
  }

  bool readString(std::string_view& out) { return s_.peek() == '"' ? s_.string(out) : mistyped(); }

  bool readLevel(int& out) {
    const char c = s_.peek();
    std::string_view token;
    if (c != '-' && (c < '0' || c > '9')) return mistyped();
    if (!s_.number(token)) return false;
    std::int64_t level = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), level);
    if (ec != std::errc() || end != token.data() + token.size() || level < INT32_MIN || level > INT32_MAX) return false;
    out = static_cast<int>(level);
    return true;
  }

  bool readSections(std::vector<Section>& sections, std::size_t& count) {
    if (s_.peek() != '[') return mistyped();
    s_.expect('[', "'['");
    if (s_.peek() == ']') return s_.expect(']', "']'");
    while (true) {
      if (s_.peek() != '{') return mistyped();
      Section section;
      bool typed = true;
      const bool read = readObject([&](std::string_view key) {
        if (key == "h") return (typed = readString(section.h));
        if (key == "body") return (typed = readString(section.body));
        return s_.skipValue();
      });
      if (!read) return false;
      sections.push_back(section);
      ++count;
      if (s_.peek() == ']') return s_.expect(']', "']'");
      if (!s_.expect(',', "',' or ']'")) return false;
    }
  }

  bool readToeic(std::optional<Toeic>& out) {
    if (s_.peek() != '{') return mistyped();
    Toeic toeic;
    std::string_view text;
    const bool read = readObject([&](std::string_view key) {
      if (key == "band") return readString(toeic.band);
      if (key == "theme") return readString(text) && (toeic.theme = text, true);
      if (key == "sense") return readString(text) && (toeic.sense = text, true);
      return s_.skipValue();
    });
    if (read) out = toeic;
    return read;
  }

  JsonScanner& s_;
  std::string shapeError_;
};

}  // namespace

std::string dictionaryLoadError(int status, std::string_view url) {
  return "辞書を読めない: " + std::to_string(status) + " " + std::string(url);
}

Result<WordStore> WordStore::parse(std::string json) {
  WordStore store;
  store.text_ = std::make_unique<std::string>(std::move(json));
  std::string& text = *store.text_;
  // Validating UTF-8 in one vectorised pass lets the reader skip it per character.
  if (!simdjson::validate_utf8(text.data(), text.size())) {
    return Error{"dictionary: the file is not JSON: " + jsonSyntaxError(text).value_or("invalid UTF-8")};
  }
  JsonScanner scanner(text.data(), text.size(), false);
  std::vector<std::size_t> firstSection;
  DictionaryReader reader(scanner);
  if (Status status = reader.read(store.all_, store.sections_, firstSection); !status) return Error{status.error()};
  for (std::size_t i = 0; i < store.all_.size(); ++i) {
    Word& word = store.all_[i];
    word.sections = std::span<const Section>(store.sections_.data() + firstSection[i], word.sections.size());
  }
  store.buildIndexes();
  return store;
}

Result<WordStore> WordStore::loadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Error{"dictionary: cannot read " + path.string()};
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return Error{"dictionary: cannot read " + path.string()};
  return parse(std::move(text));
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
