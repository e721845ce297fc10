// The four-choice meaning quiz: the hash, seed and generator shared by every question,
// the index built once per dictionary, and the question it makes for a word and a seed.
// Every client of the sync service makes the same question, option for option and in
// the same order, from the same dictionary, word and seed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/quiz_text.h"
#include "engine/core/text_table.h"
#include "engine/core/types.h"

namespace tesmel::core {

inline constexpr std::size_t QUIZ_OPTION_COUNT = 4;
// A correct answer slower than this (seconds) is rated hard; exactly 10 is still good.
inline constexpr double QUIZ_SLOW_SECONDS = 10;
// Only words whose level lies in this range are asked or offered.
inline constexpr int QUIZ_MIN_LEVEL = 1;
inline constexpr int QUIZ_MAX_LEVEL = 12;

// 32-bit FNV-1a over the UTF-8 bytes of `text`.
std::uint32_t fnv1a32(std::string_view text);

// The seed of a word's question at a review count: FNV-1a over the id's bytes, continued
// over the low 32 bits of `reps` as four little-endian bytes.
std::uint32_t quizSeed(std::string_view wordID, std::uint64_t reps);

// The mulberry32 generator: the only pseudo-randomness of questions and samples.
class QuizRng {
 public:
  explicit QuizRng(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next();
  // next() mod n (no rejection of the top of the range); n must be at least 1.
  std::uint32_t below(std::uint32_t n);

 private:
  std::uint32_t state_;
};

struct QuizOption {
  std::string id;
  std::string text;  // the option word's display text, without part-of-speech markers

  bool operator==(const QuizOption&) const = default;
};

struct QuizQuestion {
  std::array<QuizOption, QUIZ_OPTION_COUNT> options;  // in display order
  std::size_t correctIndex = 0;                        // the asked word's own option

  bool operator==(const QuizQuestion&) const = default;
};

// Why a word cannot be asked, in the order the checks are made.
enum class QuizRefusal { unknownWord, level, hint, tooFewDistractors };

// The meaning-quiz index over a dictionary's entries in file order (the scan order of
// candidates, so part of every result). Immutable once built; self-contained (it keeps
// no reference to the entries it was built from).
class QuizIndex {
 public:
  explicit QuizIndex(std::span<const Word> entries);

  // The question for a word and a seed, or null when no fair question can be made.
  std::optional<QuizQuestion> question(std::string_view wordID, std::uint32_t seed) const;
  // The same, saying why when no question can be made.
  std::optional<QuizQuestion> question(std::string_view wordID, std::uint32_t seed, QuizRefusal& refusal) const;

 private:
  static constexpr std::uint32_t NONE = UINT32_MAX;

  // Entries of one group and level (or the others), in file order: entries_[begin, end).
  struct Bucket {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };

  // A stretch of text_.
  struct Span {
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
  };

  // What the scan of candidates reads of an entry.
  struct Hot {
    std::uint64_t glossUnits = 0;  // filter: bits of the units of the lowered gloss
    std::uint64_t fragmentUnits = 0;  // filter: bits of the units of its fragments
    std::uint32_t position = 0;    // in the dictionary's file order
    std::uint32_t display = 0;     // number in displays_
    std::uint32_t fragmentsBegin = 0;  // this entry's fragments: fragments_[begin, end)
    std::uint32_t fragmentsEnd = 0;
    bool longGlossRun = false;  // some gloss run has at least QUIZ_OTHER_HEAD letters
  };

  // The rest of an entry (entries_[i] belongs to hot_[i]).
  struct Entry {
    Span headword;  // ASCII-lowered
    Span gloss;     // ASCII-lowered
    std::uint32_t id = 0;  // number in ids_
    int level = 0;
    QuizGroup group = QuizGroup::other;
    bool inRange = false;
    bool hint = false;
  };

  // One fragment of an entry (its text is fragmentText(number)), with the numbers
  // of its stem and core in the same table (compared only stem with stem, core with core):
  // NONE when the stem is shorter than two units or the core is empty. Each entry's
  // fragments are stored together, in file order, so that a bucket scan reads memory
  // forward instead of chasing shared records.
  struct Fragment {
    std::uint32_t number = 0;
    std::uint32_t stem = NONE;
    std::uint32_t core = NONE;
    std::uint32_t length = 0;
    bool containable = false;
  };

  // What a scan reads of a fragment (filters_[i] belongs to fragments_[i]): its unit bits
  // and 12-bit slots of its number, stem and core (NO_KEY when absent), equal for equal numbers.
  struct Filter {
    std::uint64_t units = 0;
    std::array<std::uint16_t, 3> keys{};
    bool containable = false;
  };
  static constexpr std::uint16_t NO_KEY = 4096;

  // The asked word's fragments, prepared for the scan: the entries that share a fragment,
  // stem or core number with them or have a fragment inside one of them (an exact clash,
  // found through keyStarts_ without a scan), and for the containment tests that remain,
  // the unit bits of the long fragments and of those that can be the shorter side.
  // Up to this length a fragment's substrings are listed rather than filtered.
  static constexpr std::size_t MAX_LISTED_CONTAINER = 12;
  struct Asked {
    std::vector<std::uint64_t> sharing;  // bit per place in hot_
    std::uint64_t units = 0;  // of the fragments too long to list their substrings
    std::vector<std::uint64_t> containableUnits;
    std::vector<std::uint32_t> containable;  // places in fragments_
  };

  std::u16string_view view(Span span) const { return {text_.data() + span.begin, span.length}; }
  Asked prepare(const Hot& asked) const;
  bool clashesWithAsked(const Asked& prepared, const Hot& asked, std::uint32_t candidate) const;
  bool fragmentsClash(std::uint32_t i, std::uint32_t j) const;  // by place in fragments_
  bool wordsClash(const Hot& a, const Hot& b) const;

  // Stored bucket by bucket, so that scanning a bucket reads memory forward; a bucket's
  // entries are adjacent and their fragments too.
  std::vector<Hot> hot_;
  std::vector<Entry> entries_;
  std::vector<char16_t> text_;
  std::vector<Fragment> fragments_;
  std::vector<Filter> filters_;
  // Fragments, stems and cores, interned in shards by hash so that the shards can be
  // filled at once: a text's number is its number in its shard, then the shard's.
  static constexpr std::uint32_t SHARD_BITS = 3;
  std::array<TextTable<char16_t>, std::size_t{1} << SHARD_BITS> fragmentTexts_;
  // The shard of a text of this hash: bits that neither a slot of a shard's table nor a
  // tag uses.
  static std::uint32_t shardOf(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 24) & ((1U << SHARD_BITS) - 1);
  }
  std::optional<std::uint32_t> findFragmentText(std::u16string_view text) const;
  std::u16string_view fragmentText(std::uint32_t number) const {
    return fragmentTexts_[number & ((1U << SHARD_BITS) - 1)].text(number >> SHARD_BITS);
  }
  TextTable<char16_t> displays_;  // equal display texts share a number
  TextTable<char> ids_;
  std::vector<std::uint32_t> firstEntry_;  // by id number: a repeated id keeps its first entry
  std::array<std::array<Bucket, QUIZ_MAX_LEVEL>, QUIZ_GROUP_COUNT> buckets_;
  // Beside fragments_: the unit bits of a fragment that can be the shorter side of a
  // containment; all bits for one that cannot, so that it passes the filter only when the
  // asked side has every bit (the exact test then decides).
  std::vector<std::uint64_t> nestUnits_;
  // For every fragment, stem and core number (its key: number * 3 + kind), the places in
  // hot_ of the offered entries that have it: keySlots_[keyStarts_[key], keyStarts_[key + 1]).
  std::vector<std::uint32_t> keyStarts_;
  std::vector<std::uint32_t> keySlots_;
};

// The rating an answer earns: again when wrong or not known; good when right within
// QUIZ_SLOW_SECONDS (a broken time never counts as fast); hard otherwise. Never easy.
Rating quizRating(bool correct, bool dontKnow, double seconds);

}  // namespace tesmel::core
