/*
 * Parses a relations JSON file into one Relations object and answers the advanced questions built
 * from it. A nuance question has a prompt, options, an answer and rival positions; a sense
 * question asks which heading a sentence belongs to; kin are lists of texts. The nested Reader
 * copies every string into one character buffer and every integer and sense question into shared
 * vectors, so an Entry holds only places and ranges. read() checks the version, runs the Reader
 * over each word and calls finish() last to turn places into views. advancedTurn picks which
 * question a review asks, arrangeOptions shuffles the options from a seed, and advancedGrading
 * fixes the ratings.
 */
#include "engine/core/relations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include <simdjson.h>

#include "engine/core/json_error.h"
#include "engine/core/quiz.h"

namespace tesmel::core {
namespace dom = simdjson::dom;

namespace {

// A JSON number with an integral value (1.0 counts as 1). Values beyond the 64-bit range
// are saturated: they are never a valid position either way.
bool readInteger(dom::element value, std::int64_t& out) {
  // simdjson's get returns an error code, so a false result is success: a number that fits int64
  // is taken as it is.
  if (!value.get_int64().get(out)) return true;
  // An integer above the int64 range but within uint64 is saturated to the maximum rather than
  // rejected.
  if (std::uint64_t big = 0; !value.get_uint64().get(big)) {
    out = std::numeric_limits<std::int64_t>::max();
    return true;
  }
  double number = 0;
  // Any other value must be a finite, whole double: 2.0 reads as 2, while 2.5, a string or null
  // fail.
  if (value.get_double().get(number) || !std::isfinite(number) || std::trunc(number) != number) return false;
  // This literal rounds to 2^63 as a double; values at or beyond it, or at or below its negative,
  // are clamped, so the cast below stays within range.
  constexpr double LIMIT = 9223372036854775807.0;
  out = number >= LIMIT ? std::numeric_limits<std::int64_t>::max()
        : number <= -LIMIT ? std::numeric_limits<std::int64_t>::min()
                           : static_cast<std::int64_t>(number);
  return true;
}

// The values of the given keys; a key repeated inside one object counts by its last
// occurrence, as in the other clients' readers.
template <std::size_t N>
std::array<std::optional<dom::element>, N> lastFields(dom::object object, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<dom::element>, N> values;
  // Every field is scanned and each match assigns, so a later repeat overwrites an earlier one; an
  // absent key stays nullopt.
  for (const dom::key_value_pair field : object) {
    for (std::size_t k = 0; k < N; ++k) {
      if (field.key == keys[k]) values[k] = field.value;
    }
  }
  return values;
}

}  // namespace

// Reads entries into one Relations: every text is copied once into its buffer and every
// list into a shared pool, so that a file of thousands of entries costs a few growing
// vectors rather than an allocation per text. Texts are places in the buffer until the end.
class Relations::Reader {
 public:
  // Texts are stored as offsets until finish, so growth of the buffer during reading never moves a
  // text out from under its place.
  Reader(Relations& relations, std::size_t textBytes) : out_(relations) { out_.buffer_.reserve(textBytes); }

  // An entry's error, or the empty text when it is valid. A key present with null is
  // invalid. A broken entry leaves nothing behind in the pools.
  std::string readEntry(dom::element value, Entry& entry) {
    // The sizes of all four pools before the entry, so a failure partway through can cut each pool
    // back to them.
    const Mark mark{out_.buffer_.size(), places_.size(), out_.integers_.size(), out_.questions_.size()};
    std::string error = readEntryFields(value, entry);
    if (!error.empty()) {
      out_.buffer_.resize(mark.buffer);
      places_.resize(mark.texts);
      out_.integers_.resize(mark.integers);
      out_.questions_.resize(mark.questions);
    }
    return error;
  }

  // Appends the text and returns its place number, the index that Entry fields use and finish
  // turns into a view; places and offsets are kept in 32 bits.
  std::uint32_t keep(std::string_view text) {
    const auto begin = static_cast<std::uint32_t>(out_.buffer_.size());
    out_.buffer_.insert(out_.buffer_.end(), text.begin(), text.end());
    places_.emplace_back(begin, static_cast<std::uint32_t>(text.size()));
    return static_cast<std::uint32_t>(places_.size() - 1);
  }
  // The buffer is complete: every text becomes a view into it.
  void finish() {
    // Runs once after the last entry; the views point into buffer_, so the buffer must not grow
    // after this.
    out_.texts_.reserve(places_.size());
    for (const auto& [begin, length] : places_) out_.texts_.emplace_back(out_.buffer_.data() + begin, length);
  }

 private:
  struct Mark {
    std::size_t buffer, texts, integers, questions;
  };

  // On success the text is kept and its place written to out; a non-string keeps nothing.
  bool readString(dom::element value, std::uint32_t& out) {
    std::string_view text;
    if (value.get_string().get(text)) return false;
    out = keep(text);
    return true;
  }

  // The texts are kept side by side, so the list is one range.
  bool readStrings(dom::element value, Range& out) {
    dom::array array;
    if (value.get_array().get(array)) return false;
    // Consecutive keep calls give consecutive places, so [begin, end) covers exactly this array's
    // strings; an empty array gives an empty range.
    out.begin = static_cast<std::uint32_t>(places_.size());
    for (dom::element item : array) {
      std::uint32_t text = 0;
      // A non-string item stops the read; the strings kept before it are removed by readEntry's
      // rollback.
      if (!readString(item, text)) return false;
    }
    out.end = static_cast<std::uint32_t>(places_.size());
    return true;
  }

  bool readIntegers(dom::element value, Range& out) {
    dom::array array;
    if (value.get_array().get(array)) return false;
    std::vector<std::int64_t>& integers = out_.integers_;
    out.begin = static_cast<std::uint32_t>(integers.size());
    for (dom::element item : array) {
      // emplace_back adds the slot before the item is read; on failure that slot and the earlier
      // ones are left for readEntry to cut back.
      if (!readInteger(item, integers.emplace_back())) return false;
    }
    out.end = static_cast<std::uint32_t>(integers.size());
    return true;
  }

  std::string readNuance(dom::element value, Entry& entry) {
    dom::object object;
    if (value.get_object().get(object)) return "\"n\" is not an object";
    // Only the rivals list may be absent; a missing or mistyped prompt, options or answer fails
    // the whole entry.
    const auto [prompt, options, answer, rivals] = lastFields<4>(object, {"q", "o", "a", "h"});
    if (!prompt || !readString(*prompt, entry.prompt)) return "\"n.q\" is missing or not a string";
    if (!options || !readStrings(*options, entry.options)) return "\"n.o\" is missing or not an array of strings";
    // The answer is not checked against the options here; arranged rejects an out-of-range answer
    // when the question is built.
    if (!answer || !readInteger(*answer, entry.answer)) return "\"n.a\" is missing or not an integer";
    if (rivals && !readIntegers(*rivals, entry.rivals)) return "\"n.h\" is not an array of integers";
    entry.hasNuance = true;
    return {};
  }

  std::string readSenseQuestion(dom::element value, std::size_t index) {
    // The place in the message is spelled out only for a broken question.
    const auto where = [index](std::string_view what) {
      // For the third question with a broken sentence, the message reads "s.q[2].e" is missing or
      // not a string.
      return "\"s.q[" + std::to_string(index) + "]" + std::string(what);
    };
    dom::object object;
    if (value.get_object().get(object)) return where("\" is not an object");
    // The slot is added before its fields are read, so a question that fails is left partly filled
    // until readEntry cuts questions_ back.
    SenseQuestion& question = out_.questions_.emplace_back();
    const auto [sense, sentence, translation] = lastFields<3>(object, {"i", "e", "j"});
    if (!sense || !readInteger(*sense, question.sense)) return where(".i\" is missing or not an integer");
    if (!sentence || !readString(*sentence, question.sentence)) return where(".e\" is missing or not a string");
    if (!translation || !readString(*translation, question.translation)) {
      return where(".j\" is missing or not a string");
    }
    return {};
  }

  std::string readSenses(dom::element value, Entry& entry) {
    dom::object object;
    if (value.get_object().get(object)) return "\"s\" is not an object";
    const auto [headings, questions] = lastFields<2>(object, {"o", "q"});
    if (!headings || !readStrings(*headings, entry.headings)) return "\"s.o\" is missing or not an array of strings";
    dom::array array;
    // The same message covers an absent "q" and one that is not an array.
    if (!questions || questions->get_array().get(array)) return "\"s.q\" is missing or not an array";
    // Questions are appended in array order, so the entry's questions form one contiguous range of
    // questions_.
    entry.questions.begin = static_cast<std::uint32_t>(out_.questions_.size());
    std::size_t index = 0;
    for (dom::element item : array) {
      if (std::string error = readSenseQuestion(item, index++); !error.empty()) return error;
    }
    entry.questions.end = static_cast<std::uint32_t>(out_.questions_.size());
    entry.hasSenses = true;
    return {};
  }

  std::string readEntryFields(dom::element value, Entry& entry) {
    dom::object object;
    if (value.get_object().get(object)) return "is not an object";
    // Each of n, s and k is optional; an object with none of them is a valid, empty entry.
    const auto [nuance, senses, kin] = lastFields<3>(object, {"n", "s", "k"});
    if (nuance) {
      if (std::string error = readNuance(*nuance, entry); !error.empty()) return error;
    }
    if (senses) {
      if (std::string error = readSenses(*senses, entry); !error.empty()) return error;
    }
    if (kin && !readStrings(*kin, entry.kin)) return "\"k\" is not an array of strings";
    return {};
  }

  Relations& out_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> places_;  // each text's begin and length in the buffer
};

std::string_view advancedKindName(AdvancedKind kind) { return kind == AdvancedKind::nuance ? "nuance" : "sense"; }

Result<Relations> Relations::read(std::string_view json) {
  const simdjson::padded_string padded(json);
  dom::parser parser;
  dom::element root;
  if (auto error = parser.parse(padded).get(root)) {
    return Error{"relations: the file is not JSON: " +
                 jsonSyntaxError(json).value_or(std::string(simdjson::error_message(error)))};
  }
  dom::object top;
  if (root.get_object().get(top)) return Error{"relations: the file is not a JSON object"};
  const auto [version, words] = lastFields<2>(top, {"version", "words"});
  std::int64_t number = 0;
  if (!version || !readInteger(*version, number) || number != RELATIONS_VERSION) {
    return Error{"relations: \"version\" is not the number " + std::to_string(RELATIONS_VERSION)};
  }
  dom::object members;
  if (!words || words->get_object().get(members)) return Error{"relations: \"words\" is not an object"};

  // Unescaped texts are never longer than the file, so reserving its size leaves the
  // buffer nothing to grow.
  Relations relations;
  // The buffer reserve is the whole file size, the bound given by the comment above.
  Reader reader(relations, json.size());
  relations.entries_.reserve(members.size());
  relations.ids_.reserve(members.size(), 0);
  // A repeated word id counts by its last occurrence: a broken entry that a later valid
  // one replaces does no harm, and a valid one that a broken one replaces does.
  std::map<std::string_view, std::string> broken;  // id (in the parsed document) and error
  for (const dom::key_value_pair member : members) {
    Entry entry;
    std::string error = reader.readEntry(member.value, entry);
    if (!error.empty()) {
      // insert_or_assign keeps only the latest error for an id; the key is a view into the parsed
      // document, which outlives every use here.
      broken.insert_or_assign(member.key, std::move(error));
      continue;
    }
    // A valid later entry clears an earlier failure of the same id.
    if (!broken.empty()) broken.erase(member.key);
    const std::uint32_t place = relations.ids_.intern(member.key);
    // A place below entries_.size() belongs to an id seen before, and its entry is replaced;
    // otherwise the entry is appended.
    if (place < relations.entries_.size()) {
      relations.entries_[place] = entry;
    } else {
      relations.entries_.push_back(entry);
    }
  }
  // With several broken ids, std::map reports the one that sorts first by bytes, not the first in
  // the file.
  if (!broken.empty()) {
    const auto& [id, error] = *broken.begin();
    return Error{"relations: entry \"" + std::string(id) + "\": " + error};
  }
  // Runs only on success; a failed read returns before any view is made.
  reader.finish();
  return relations;
}

Result<Relations> Relations::readFile(const std::filesystem::path& path) {
  simdjson::padded_string text;
  if (simdjson::padded_string::load(path.string()).get(text)) {
    return Error{"relations: cannot read " + path.string()};
  }
  return read(std::string_view(text.data(), text.size()));
}

Relations Relations::parse(std::string_view json) {
  Result<Relations> relations = read(json);
  // Any read or parse error is dropped and yields a Relations with no entries.
  return relations ? std::move(relations).value() : Relations();
}

Relations Relations::load(const std::filesystem::path& path) {
  Result<Relations> relations = readFile(path);
  return relations ? std::move(relations).value() : Relations();
}

const Relations::Entry* Relations::entry(std::string_view wordID) const {
  const auto number = ids_.find(wordID);
  // An id that was never read gives null; callers below treat null as "no questions, no rivals, no
  // kin".
  return number ? &entries_[*number] : nullptr;
}

std::vector<std::string_view> Relations::wordIDs() const {
  std::vector<std::string_view> ids;
  ids.reserve(entries_.size());
  for (std::uint32_t number = 0; number < entries_.size(); ++number) ids.push_back(ids_.text(number));
  return ids;
}

std::size_t Relations::advancedCount(std::string_view wordID) const {
  const Entry* found = entry(wordID);
  if (found == nullptr) return 0;
  // A nuance counts once and each sense question once. An entry with a nuance and three sense
  // questions has 4; advancedQuestion numbers them 0 for the nuance and 1 to 3 for the senses.
  return (found->hasNuance ? 1 : 0) + (found->hasSenses ? found->questions.size() : 0);
}

std::optional<AdvancedQuestion> Relations::arranged(AdvancedKind kind, std::string_view prompt, Range options,
                                                    std::int64_t correct, std::optional<std::string_view> translation,
                                                    std::uint32_t seed) const {
  std::optional<AdvancedQuestion> question;
  // An answer outside the options yields no question; this is where an out-of-range answer from
  // the file is caught.
  if (correct < 0 || static_cast<std::uint64_t>(correct) >= options.size()) return question;
  const auto order = arrangeOptions(options.size(), static_cast<std::size_t>(correct), seed);
  question.emplace();
  question->kind = kind;
  question->prompt = std::string(prompt);
  if (translation) question->translation = std::string(*translation);
  for (std::size_t place = 0; place < order.size(); ++place) {
    // The text at original position order[place] is shown at place, and the correct option's new
    // position becomes correctIndex.
    question->options.emplace_back(texts_[options.begin + order[place]]);
    if (order[place] == static_cast<std::size_t>(correct)) question->correctIndex = place;
  }
  return question;
}

std::optional<AdvancedQuestion> Relations::advancedQuestion(std::string_view wordID, std::int64_t number,
                                                            std::uint32_t seed) const {
  const Entry* found = entry(wordID);
  if (found == nullptr || number < 0) return std::nullopt;
  if (found->hasNuance) {
    // Number 0 is the nuance; the decrement below shifts the rest down, so number 1 asks the first
    // sense question.
    if (number == 0) {
      return arranged(AdvancedKind::nuance, texts_[found->prompt], found->options, found->answer, std::nullopt, seed);
    }
    --number;
  }
  if (!found->hasSenses || static_cast<std::uint64_t>(number) >= found->questions.size()) return std::nullopt;
  const SenseQuestion& sense = questions_[found->questions.begin + static_cast<std::size_t>(number)];
  // The sense index from the file plays the part of the correct heading and is range-checked by
  // arranged.
  return arranged(AdvancedKind::sense, texts_[sense.sentence], found->headings, sense.sense,
                  texts_[sense.translation], seed);
}

std::vector<std::string> Relations::nuanceRivals(std::string_view wordID) const {
  std::vector<std::string> rivals;
  const Entry* found = entry(wordID);
  if (found == nullptr || !found->hasNuance) return rivals;
  for (std::uint32_t k = found->rivals.begin; k < found->rivals.end; ++k) {
    const std::int64_t x = integers_[k];
    // Rival positions that equal the answer or fall outside the options are skipped; duplicates
    // stay.
    if (x != found->answer && x >= 0 && static_cast<std::uint64_t>(x) < found->options.size()) {
      rivals.emplace_back(texts_[found->options.begin + static_cast<std::size_t>(x)]);
    }
  }
  return rivals;
}

std::span<const std::string_view> Relations::kin(std::string_view wordID) const {
  const Entry* found = entry(wordID);
  if (found == nullptr) return {};
  // Kin texts have consecutive places, so the list is a subspan of texts_ by the entry's range.
  return std::span<const std::string_view>(texts_).subspan(found->kin.begin, found->kin.size());
}

std::vector<std::size_t> arrangeOptions(std::size_t count, std::size_t correct, std::uint32_t seed) {
  QuizRng rng(seed);
  std::vector<std::size_t> others;
  for (std::size_t position = 0; position < count; ++position) {
    if (position != correct) others.push_back(position);
  }
  constexpr std::size_t KEPT = ADVANCED_MAX_OPTIONS - 1;
  // With more wrong options than fit, a partial Fisher–Yates keeps KEPT of them: step k swaps one
  // of others[k] through the end into slot k.
  if (others.size() > KEPT) {
    for (std::size_t k = 0; k < KEPT; ++k) {
      const std::size_t j = k + rng.below(static_cast<std::uint32_t>(others.size() - k));
      std::swap(others[k], others[j]);
    }
    others.resize(KEPT);
  }
  // The correct position goes first, then a full Fisher–Yates shuffles all of them; for a single
  // option i starts at 0 and the loop does not run.
  std::vector<std::size_t> order{correct};
  order.insert(order.end(), others.begin(), others.end());
  for (std::size_t i = order.size() - 1; i >= 1; --i) {
    std::swap(order[i], order[rng.below(static_cast<std::uint32_t>(i + 1))]);
  }
  return order;
}

std::optional<std::size_t> advancedTurn(bool enabled, std::optional<std::int64_t> reps, double stability,
                                        bool backSeen, std::size_t count) {
  // The same gates as the meaning quiz: the setting on, the back unseen, and a word graded at
  // least once.
  if (!enabled || backSeen || !reps || *reps < 1) return std::nullopt;
  // NaN fails the comparison and infinity the upper bound.
  if (!(stability >= ADVANCED_MIN_STABILITY && stability < ADVANCED_MAX_STABILITY)) return std::nullopt;
  // Even reviews stay meaning reviews, so the meaning is still asked every other time.
  if (count < 1 || *reps % 2 == 0) return std::nullopt;
  // Odd reps 1, 3, 5 map to turns 0, 1, 2, each taken modulo count: with count 2, reps 5 gives (5
  // - 1) / 2 = 2, and 2 % 2 = 0, the first question again.
  return static_cast<std::size_t>((*reps - 1) / 2) % count;
}

std::optional<AdvancedQuestion> advancedQuestionFor(bool enabled, const Relations* relations, std::string_view wordID,
                                                    std::optional<std::int64_t> reps, double stability, bool backSeen,
                                                    const HasStudied& hasStudied) {
  if (relations == nullptr) return std::nullopt;
  // A word with no entry or no questions has count 0, which advancedTurn turns into no question.
  const auto number = advancedTurn(enabled, reps, stability, backSeen, relations->advancedCount(wordID));
  if (!number) return std::nullopt;
  auto question = relations->advancedQuestion(wordID, static_cast<std::int64_t>(*number),
                                              quizSeed(wordID, static_cast<std::uint64_t>(*reps)));
  // A nuance is asked only when hasStudied accepts at least one rival text; with no rivals,
  // none_of is true and the review gets no advanced question, even when sense questions exist.
  if (question && question->kind == AdvancedKind::nuance) {
    const auto rivals = relations->nuanceRivals(wordID);
    if (std::none_of(rivals.begin(), rivals.end(), [&](const std::string& id) { return hasStudied(id); })) {
      return std::nullopt;
    }
  }
  return question;
}

AdvancedGrading advancedGrading(bool correct, bool dontKnow) {
  // A correct answer without "don't know" confirms good and offers all four ratings; any other
  // answer confirms hard and offers only again or hard.
  if (correct && !dontKnow) return {Rating::good, {Rating::again, Rating::hard, Rating::good, Rating::easy}};
  return {Rating::hard, {Rating::again, Rating::hard}};
}

// The fixed rating alone, by the same rules as advancedGrading.
Rating advancedRating(bool correct, bool dontKnow) { return advancedGrading(correct, dontKnow).rating; }

}  // namespace tesmel::core
