#include "engine/core/words.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <cstring>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>

#include <simdjson.h>

#include "engine/core/json_scanner.h"

namespace tesmel::core {
namespace {

// A stretch of the entry array, read on a thread of its own. Stretches begin at an entry
// (the bytes `{"id":"` can only stand outside strings), so each can be read alone.
struct Piece {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool first = false;  // holds the opening '['
  bool last = false;   // holds the closing ']'

  std::vector<Word> words;   // when `out` is null
  Word* out = nullptr;       // else the stretch's place in the store's entries...
  std::size_t entries = 0;   // ...which holds this many, counted by the check
  std::size_t read = 0;      // entries read so far
  std::vector<Section> sections;
  std::vector<std::size_t> firstSection;  // per word, its first section's index

  // Raw line feeds in the stretch, counted before reading, to place errors in the file.
  std::size_t newlines = 0;
  std::size_t lastNewline = 0;  // offset in the text of the last one, when newlines > 0

  bool whole = false;  // the check found whole entries of the array, and nothing else
  bool validUtf8 = false;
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
      piece_.firstSection.push_back(piece_.sections.size());
      std::size_t sectionCount = 0;
      if (!readEntry(index, word, piece_.sections, sectionCount)) return false;
      // The span is tied to the section vector once it has stopped growing.
      word.sections = std::span<const Section>(static_cast<const Section*>(nullptr), sectionCount);
      if (piece_.out == nullptr) {
        piece_.words.push_back(word);
      } else if (piece_.read < piece_.entries) {
        piece_.out[piece_.read] = word;
      } else {
        return s_.fail("more entries than were counted");  // cannot happen: the check read the same text
      }
      ++piece_.read;
      const char next = s_.peek();
      if (next == ']') return s_.expect(']', "']'") && endOfText();
      if (!s_.expect(',', "',' or ']'")) return false;
      if (!piece_.last && s_.peek() == 0) return true;  // the next stretch goes on from here
    }
  }

 private:
  // After the closing ']' only white space may follow, here and in every later stretch.
  bool endOfText() {
    if (piece_.last && s_.atEnd()) return true;
    if (!s_.atEnd()) return s_.fail("text after the JSON value");
    piece_.failure = "text after the JSON value";  // found by the next stretch's position
    return false;
  }

  bool shape(std::size_t index, const Word& word, const std::string& what) {
    piece_.failedEntry = index;
    piece_.failedId = std::string(word.id);
    piece_.failure = what;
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
  return pieces;
}

// Checks, without changing the text, that a stretch is well-formed JSON and holds whole
// entries of the top-level array: proof that the cut fell between two entries.
bool checkPiece(char* text, Piece& piece) {
  char* const data = text + piece.begin;
  const std::size_t size = piece.end - piece.begin;
  // Validating UTF-8 in one vectorised pass lets the scanner skip it per character.
  piece.validUtf8 = simdjson::validate_utf8(data, size);
  if (!piece.validUtf8) return false;
  JsonScanner s(data, size, false, false);
  if (piece.first) {
    if (!s.expect('[', "'['")) return false;
    if (s.peek() == ']') return false;  // an empty array has no second stretch
  }
  while (true) {
    if (s.peek() != '{' || !s.skipValue()) return false;
    ++piece.entries;
    if (s.peek() == ']') return piece.last && s.expect(']', "']'") && s.atEnd();
    if (!s.expect(',', "','")) return false;
    if (!piece.last && s.peek() == 0) return true;
  }
}

void readPiece(char* text, Piece& piece) {
  char* const data = text + piece.begin;
  const std::size_t size = piece.end - piece.begin;
  for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', data + size - p))); ++p) {
    ++piece.newlines;
    piece.lastNewline = static_cast<std::size_t>(p - text);
  }
  if (!piece.validUtf8) piece.validUtf8 = simdjson::validate_utf8(data, size);
  // Text that is not UTF-8 is read character by character, to find its first fault in order.
  piece.scanner.emplace(data, size, !piece.validUtf8);
  if (!DictionaryReader(piece).read()) return;
  // The sections have stopped growing: tie each entry to its own.
  Word* const words = piece.out != nullptr ? piece.out : piece.words.data();
  for (std::size_t i = 0; i < piece.read; ++i) {
    words[i].sections =
        std::span<const Section>(piece.sections.data() + piece.firstSection[i], words[i].sections.size());
  }
}

// Runs `work` on every piece, the first on this thread and the others on threads of their own.
template <class Work>
void forEachPiece(std::vector<Piece>& pieces, Work work) {
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    try {
      threads.emplace_back(work, std::ref(pieces[i]));
    } catch (const std::system_error&) {
      work(pieces[i]);  // no thread to be had: do it here
    }
  }
  work(pieces[0]);
  for (std::thread& thread : threads) thread.join();
}

// The first fault of the first stretch that has one, placed in the whole file.
std::optional<std::string> firstFailure(const std::vector<Piece>& pieces) {
  JsonOrigin origin;
  std::size_t entriesBefore = 0;
  for (const Piece& piece : pieces) {
    origin.offset = piece.begin;
    if (piece.notArray) return "dictionary: the file is not a JSON array";
    if (piece.scanner->failed()) return "dictionary: the file is not JSON: " + piece.scanner->error(origin);
    if (piece.failedEntry) {
      std::string entry = "dictionary: entry " + std::to_string(entriesBefore + *piece.failedEntry);
      if (!piece.failedId.empty()) entry += " (\"" + piece.failedId + "\")";
      return entry + " " + piece.failure;
    }
    entriesBefore += piece.read;
    origin.line += piece.newlines;
    if (piece.newlines > 0) origin.lineStart = piece.lastNewline + 1;
    if (!piece.failure.empty()) {
      // The array closed early: the next stretch, which begins at an entry, is text after it.
      return "dictionary: the file is not JSON: " + piece.failure + " at byte " + std::to_string(piece.end) +
             " (line " + std::to_string(origin.line) + ", column " + std::to_string(piece.end - origin.lineStart + 1) + ")";
    }
  }
  return std::nullopt;
}

}  // namespace

std::string dictionaryLoadError(int status, std::string_view url) {
  return "辞書を読めない: " + std::to_string(status) + " " + std::string(url);
}

Result<WordStore> WordStore::parse(std::string json) {
  WordStore store;
  store.text_ = std::make_unique<std::string>(std::move(json));
  char* const text = store.text_->data();
  // Stretches are read at once on several cores when each proves to hold whole entries;
  // otherwise (a cut inside an entry, or a broken file) the text is read in one pass, which
  // also places any fault exactly. The check changes nothing, so falling back is safe.
  std::vector<Piece> pieces = cutIntoPieces(*store.text_, std::max(1U, std::thread::hardware_concurrency()));
  if (pieces.size() > 1) {
    forEachPiece(pieces, [text](Piece& piece) { piece.whole = checkPiece(text, piece); });
    if (!std::all_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return piece.whole; })) {
      pieces = cutIntoPieces(*store.text_, 1);
    }
  }
  if (pieces.size() > 1) {
    // Each stretch writes its entries straight into their place.
    std::size_t total = 0;
    for (const Piece& piece : pieces) total += piece.entries;
    store.all_.resize(total);
    std::size_t offset = 0;
    for (Piece& piece : pieces) {
      piece.out = store.all_.data() + offset;
      offset += piece.entries;
    }
  }
  forEachPiece(pieces, [text](Piece& piece) { readPiece(text, piece); });
  if (auto failure = firstFailure(pieces)) return Error{*failure};
  if (pieces.size() == 1) store.all_ = std::move(pieces[0].words);
  // Moving a vector keeps its buffer, so the entries' section spans stay valid.
  for (Piece& piece : pieces) store.sections_.push_back(std::move(piece.sections));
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
  std::size_t slots = 16;
  while (slots < all_.size() * 2) slots *= 2;
  byId_.assign(slots, 0);
  for (std::size_t i = 0; i < all_.size(); ++i) {
    const Word& entry = all_[i];
    byId_[slotOf(entry.id)] = static_cast<std::uint32_t>(i + 1);  // a repeated id keeps the later entry
    byLevel_[entry.level].push_back(&entry);
    if (entry.toeic) toeicTagged_.push_back(&entry);
  }
  for (const auto& [level, entries] : byLevel_) levels_.push_back(level);
  std::stable_sort(toeicTagged_.begin(), toeicTagged_.end(),
                   [](const Word* a, const Word* b) { return a->level < b->level; });
}

// The slot that holds `id`, or the empty slot where it would go.
std::size_t WordStore::slotOf(std::string_view id) const {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : id) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  const std::size_t mask = byId_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    if (byId_[slot] == 0 || all_[byId_[slot] - 1].id == id) return slot;
  }
}

const Word* WordStore::word(std::string_view id) const {
  const std::uint32_t found = byId_[slotOf(id)];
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
