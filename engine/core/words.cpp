#include "engine/core/words.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>

#include <simdjson.h>

#include "engine/core/fnv.h"
#include "engine/core/json_scanner.h"
#include "engine/core/parallel.h"

namespace tesmel::core {
namespace {

// Which string of an entry an undecoded escape belongs to.
enum class Field : std::uint8_t { id, word, ipa, kana, gloss, example, band, theme, sense, heading, body };

// A string read with its escapes left in the text, decoded once every stretch has read
// cleanly. `index` counts words in the stretch, or sections for a heading or a body.
struct Escaped {
  std::uint32_t index;
  Field field;
  const char* raw;  // where its text begins: a repeated key may have replaced it since
};

// A stretch of the entry array, read on a thread of its own. Stretches begin at an entry
// (the bytes `{"id":"` can only stand outside strings), so each can be read alone.
struct Piece {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool first = false;  // holds the opening '['
  bool last = false;   // holds the closing ']'
  // Decode strings as they are read (the one exact pass); else leave the text unchanged
  // and record the strings that hold escapes.
  bool decode = true;

  std::vector<Word> words;  // a word's sections span holds only their count until `finish`
  std::vector<Section> sections;
  std::vector<Escaped> escaped;

  bool clean = false;  // read without a fault
  std::optional<JsonScanner> scanner;
  bool notArray = false;
  std::optional<std::size_t> failedEntry;  // an entry of the wrong shape, by index in the stretch
  std::string failedId;
  std::string failure;
};

// Reads a stretch's entries straight from the text. Strings are decoded in place, so every
// Word points into the text the store keeps: no second copy of the file.
class DictionaryReader {
 public:
  explicit DictionaryReader(Piece& piece) : piece_(piece), s_(*piece.scanner) {}

  bool read() {
    if (piece_.first) {
      if (s_.peek() != '[') {
        piece_.notArray = true;
        return false;
      }
      s_.expect('[', "'['");
      if (s_.peek() == ']') return s_.expect(']', "']'") && endOfText();
    }
    for (std::size_t index = 0;; ++index) {
      Word word;
      std::size_t sectionCount = 0;
      if (!readEntry(index, word, sectionCount)) return false;
      // The span is tied to the section vector once it has stopped growing.
      word.sections = std::span<const Section>(static_cast<const Section*>(nullptr), sectionCount);
      piece_.words.push_back(word);
      const char next = s_.peek();
      if (next == ']') return s_.expect(']', "']'") && endOfText();
      if (!s_.expect(',', "',' or ']'")) return false;
      if (!piece_.last && s_.peek() == 0) return true;  // the next stretch goes on from here
    }
  }

 private:
  // After the closing ']' only white space may follow; a stretch that is not the last
  // cannot hold it.
  bool endOfText() {
    if (!s_.atEnd()) return s_.fail("text after the JSON value");
    return piece_.last || s_.fail("text after the JSON value");
  }

  bool shape(std::size_t index, const Word& word, const std::string& what) {
    piece_.failedEntry = index;
    piece_.failedId = std::string(word.id);
    piece_.failure = what;
    return false;
  }

  bool readEntry(std::size_t index, Word& word, std::size_t& sectionCount) {
    if (s_.peek() != '{') return s_.skipValue() && shape(index, word, "is not an object");
    return readObject([&](std::string_view key) {
      bool typed = true;
      if (key == "id") typed = readString(word.id, Field::id, index);
      else if (key == "word") typed = readString(word.word, Field::word, index);
      else if (key == "level") typed = readLevel(word.level);
      else if (key == "ipa") typed = readString(word.ipa, Field::ipa, index);
      else if (key == "kana") typed = readString(word.kana, Field::kana, index);
      else if (key == "gloss") typed = readString(word.gloss, Field::gloss, index);
      else if (key == "example") typed = readString(word.example, Field::example, index);
      else if (key == "sections") typed = readSections(sectionCount);
      else if (key == "toeic") typed = readToeic(word.toeic, index);
      else return s_.skipValue();
      return typed || (!s_.failed() && shape(index, word, "has a mistyped \"" + std::string(key) + "\""));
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
      if (!s_.string(key)) return false;
      // A key is known only once decoded: leave such a rarity to the exact pass.
      if (s_.undecoded()) return s_.fail("an escaped key");
      if (!s_.expect(':', "':'") || !member(key)) return false;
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

  bool readString(std::string_view& out, Field field, std::size_t index) {
    if (s_.peek() != '"') return mistyped();
    if (!s_.string(out)) return false;
    if (s_.undecoded()) piece_.escaped.push_back({static_cast<std::uint32_t>(index), field, out.data()});
    return true;
  }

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

  bool readSections(std::size_t& count) {
    if (s_.peek() != '[') return mistyped();
    s_.expect('[', "'['");
    if (s_.peek() == ']') return s_.expect(']', "']'");
    std::vector<Section>& sections = piece_.sections;
    while (true) {
      if (s_.peek() != '{') return mistyped();
      Section section;
      const std::size_t index = sections.size();
      bool typed = true;
      const bool read = readObject([&](std::string_view key) {
        if (key == "h") return (typed = readString(section.h, Field::heading, index));
        if (key == "body") return (typed = readString(section.body, Field::body, index));
        return s_.skipValue();
      });
      if (!read) return false;
      sections.push_back(section);
      ++count;
      if (s_.peek() == ']') return s_.expect(']', "']'");
      if (!s_.expect(',', "',' or ']'")) return false;
    }
  }

  bool readToeic(std::optional<Toeic>& out, std::size_t index) {
    if (s_.peek() != '{') return mistyped();
    Toeic toeic;
    std::string_view text;
    const bool read = readObject([&](std::string_view key) {
      if (key == "band") return readString(toeic.band, Field::band, index);
      if (key == "theme") return readString(text, Field::theme, index) && (toeic.theme = text, true);
      if (key == "sense") return readString(text, Field::sense, index) && (toeic.sense = text, true);
      return s_.skipValue();
    });
    if (read) out = toeic;
    return read;
  }

  Piece& piece_;
  JsonScanner& s_;
};

// Where one entry ends and the next begins in a compact file. Inside a string every '"' is
// escaped, so these bytes can only stand between values.
constexpr std::string_view ENTRY_BOUNDARY = R"(},{"id":")";
constexpr std::size_t PIECE_BYTES = std::size_t{1} << 19;
constexpr std::size_t MAX_PIECES = 8;

// Cuts the text into at most `most` stretches of about equal size at entry boundaries.
std::vector<Piece> cutIntoPieces(std::string_view text, std::size_t most) {
  const std::size_t count = std::min({most, MAX_PIECES, std::max<std::size_t>(1, text.size() / PIECE_BYTES)});
  std::vector<Piece> pieces(1);
  for (std::size_t k = 1; k < count; ++k) {
    const std::size_t found = text.find(ENTRY_BOUNDARY, std::max(text.size() / count * k, pieces.back().begin + 1));
    if (found == std::string_view::npos) break;
    pieces.back().end = found + 2;
    pieces.emplace_back().begin = found + 2;
  }
  pieces.back().end = text.size();
  pieces.front().first = true;
  pieces.back().last = true;
  for (Piece& piece : pieces) piece.decode = pieces.size() == 1;
  return pieces;
}

// Reads a stretch; false on any fault. A stretch that is not the only one leaves the text
// unchanged, so that the file can still be read again in one exact pass.
bool readPiece(char* text, Piece& piece) {
  char* const data = text + piece.begin;
  const std::size_t size = piece.end - piece.begin;
  // Validating UTF-8 in one vectorised pass lets the scanner skip it per character; text
  // that is not UTF-8 is read character by character, to find its first fault in order.
  const bool validUtf8 = simdjson::validate_utf8(data, size);
  if (!validUtf8 && !piece.decode) return false;
  piece.words.reserve(size / 256 + 16);
  piece.scanner.emplace(data, size, !validUtf8, piece.decode);
  return DictionaryReader(piece).read();
}

std::string_view& fieldOf(Piece& piece, const Escaped& escaped) {
  Word& word = piece.words[escaped.index];
  static std::string_view none;
  switch (escaped.field) {
    case Field::id: return word.id;
    case Field::word: return word.word;
    case Field::ipa: return word.ipa;
    case Field::kana: return word.kana;
    case Field::gloss: return word.gloss;
    case Field::example: return word.example;
    case Field::band: return word.toeic ? word.toeic->band : none;
    case Field::theme: return word.toeic && word.toeic->theme ? *word.toeic->theme : none;
    case Field::sense: return word.toeic && word.toeic->sense ? *word.toeic->sense : none;
    case Field::heading: return piece.sections[escaped.index].h;
    case Field::body: return piece.sections[escaped.index].body;
  }
  return none;
}

// Once every stretch has read cleanly: decodes the strings left undecoded, in place, ties
// each entry to its sections (which have stopped growing), and hands the entries over.
void finishPiece(Piece& piece, Word* out) {
  for (const Escaped& escaped : piece.escaped) {
    std::string_view& field = fieldOf(piece, escaped);
    if (field.data() != escaped.raw) continue;  // replaced by a repeated key
    // The string with its quotes, known to be well-formed.
    JsonScanner scanner(const_cast<char*>(escaped.raw) - 1, field.size() + 2, false);
    scanner.string(field);
  }
  std::size_t first = 0;
  for (const Word& word : piece.words) {
    *out = word;
    out->sections = std::span<const Section>(piece.sections.data() + first, word.sections.size());
    first += word.sections.size();
    ++out;
  }
}

// The first fault of a file read in one pass.
std::string failureOf(const Piece& piece) {
  if (piece.notArray) return "dictionary: the file is not a JSON array";
  if (piece.scanner->failed()) return "dictionary: the file is not JSON: " + piece.scanner->error();
  std::string entry = "dictionary: entry " + std::to_string(piece.failedEntry.value_or(0));
  if (!piece.failedId.empty()) entry += " (\"" + piece.failedId + "\")";
  return entry + " " + piece.failure;
}

}  // namespace

std::string dictionaryLoadError(int status, std::string_view url) {
  return "辞書を読めない: " + std::to_string(status) + " " + std::string(url);
}

Result<WordStore> WordStore::parse(std::string json) {
  WordStore store;
  store.text_ = std::make_unique<std::string>(std::move(json));
  char* const text = store.text_->data();
  // Stretches are read at once on several cores, leaving the text as it is; only when every
  // one has read cleanly (so every cut fell between two entries) are their strings decoded.
  // Otherwise (a cut inside an entry, or a broken file) the text is read in one pass, which
  // also places any fault exactly.
  std::vector<Piece> pieces = cutIntoPieces(*store.text_, corePartCount());
  if (pieces.size() > 1) {
    forEachPart(std::span(pieces), [text](Piece& piece) { piece.clean = readPiece(text, piece); });
    if (!std::all_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return piece.clean; })) {
      pieces = cutIntoPieces(*store.text_, 1);
    }
  }
  if (pieces.size() == 1 && !readPiece(text, pieces[0])) return Error{failureOf(pieces[0])};
  std::vector<std::size_t> offsets(pieces.size() + 1, 0);  // each stretch's first entry in the store
  for (std::size_t i = 0; i < pieces.size(); ++i) offsets[i + 1] = offsets[i] + pieces[i].words.size();
  store.all_.resize(offsets.back());
  // Hashing the ids beside the rest leaves the id index little to do on one core.
  std::vector<std::uint64_t> hashes(store.all_.size());
  forEachPart(std::span(pieces), [&store, &pieces, &offsets, &hashes](Piece& piece) {
    const std::size_t offset = offsets[static_cast<std::size_t>(&piece - pieces.data())];
    finishPiece(piece, store.all_.data() + offset);
    for (std::size_t i = offset; i < offset + piece.words.size(); ++i) hashes[i] = idHash(store.all_[i].id);
  });
  // Moving a vector keeps its buffer, so the entries' section spans stay valid.
  for (Piece& piece : pieces) store.sections_.push_back(std::move(piece.sections));
  store.buildIndexes(hashes);
  return store;
}

Result<WordStore> WordStore::loadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Error{"dictionary: cannot read " + path.string()};
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return Error{"dictionary: cannot read " + path.string()};
  return parse(std::move(text));
}

void WordStore::buildIndexes(std::span<const std::uint64_t> idHashes) {
  std::size_t slots = 16;
  while (slots < all_.size() * 2) slots *= 2;
  byId_.assign(slots, 0);
  for (std::size_t i = 0; i < all_.size(); ++i) {
    const Word& entry = all_[i];
    byId_[slotOf(entry.id, idHashes[i])] = static_cast<std::uint32_t>(i + 1);  // a repeated id keeps the later entry
    byLevel_[entry.level].push_back(&entry);
    if (entry.toeic) toeicTagged_.push_back(&entry);
  }
  for (const auto& [level, entries] : byLevel_) levels_.push_back(level);
  std::stable_sort(toeicTagged_.begin(), toeicTagged_.end(),
                   [](const Word* a, const Word* b) { return a->level < b->level; });
}

std::uint64_t WordStore::idHash(std::string_view id) { return fnv1a(id); }

// The slot that holds `id` (whose idHash is `hash`), or the empty slot where it would go.
std::size_t WordStore::slotOf(std::string_view id, std::uint64_t hash) const {
  const std::size_t mask = byId_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    if (byId_[slot] == 0 || all_[byId_[slot] - 1].id == id) return slot;
  }
}

const Word* WordStore::word(std::string_view id) const {
  const std::uint32_t found = byId_[slotOf(id, idHash(id))];
  return found == 0 ? nullptr : &all_[found - 1];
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
