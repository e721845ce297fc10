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
  if (!value.get_int64().get(out)) return true;
  if (std::uint64_t big = 0; !value.get_uint64().get(big)) {
    out = std::numeric_limits<std::int64_t>::max();
    return true;
  }
  double number = 0;
  if (value.get_double().get(number) || !std::isfinite(number) || std::trunc(number) != number) return false;
  constexpr double LIMIT = 9223372036854775807.0;
  out = number >= LIMIT ? std::numeric_limits<std::int64_t>::max()
        : number <= -LIMIT ? std::numeric_limits<std::int64_t>::min()
                           : static_cast<std::int64_t>(number);
  return true;
}

bool readString(dom::element value, std::string& out) {
  std::string_view text;
  if (value.get_string().get(text)) return false;
  out = std::string(text);
  return true;
}

bool readStrings(dom::element value, std::vector<std::string>& out) {
  dom::array array;
  if (value.get_array().get(array)) return false;
  out.clear();
  out.reserve(array.size());
  for (dom::element item : array) {
    if (!readString(item, out.emplace_back())) return false;
  }
  return true;
}

bool readIntegers(dom::element value, std::vector<std::int64_t>& out) {
  dom::array array;
  if (value.get_array().get(array)) return false;
  out.clear();
  for (dom::element item : array) {
    if (!readInteger(item, out.emplace_back())) return false;
  }
  return true;
}

// The values of the given keys; a key repeated inside one object counts by its last
// occurrence, as in the other clients' readers.
template <std::size_t N>
std::array<std::optional<dom::element>, N> lastFields(dom::object object, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<dom::element>, N> values;
  for (const dom::key_value_pair field : object) {
    for (std::size_t k = 0; k < N; ++k) {
      if (field.key == keys[k]) values[k] = field.value;
    }
  }
  return values;
}

std::string readNuance(dom::element value, Nuance& nuance) {
  dom::object object;
  if (value.get_object().get(object)) return "\"n\" is not an object";
  const auto [prompt, options, answer, rivals] = lastFields<4>(object, {"q", "o", "a", "h"});
  if (!prompt || !readString(*prompt, nuance.prompt)) return "\"n.q\" is missing or not a string";
  if (!options || !readStrings(*options, nuance.options)) return "\"n.o\" is missing or not an array of strings";
  if (!answer || !readInteger(*answer, nuance.answer)) return "\"n.a\" is missing or not an integer";
  if (rivals && !readIntegers(*rivals, nuance.rivals)) return "\"n.h\" is not an array of integers";
  return {};
}

std::string readSenseQuestion(dom::element value, SenseQuestion& question, std::size_t index) {
  const std::string where = "\"s.q[" + std::to_string(index) + "]";
  dom::object object;
  if (value.get_object().get(object)) return where + "\" is not an object";
  const auto [sense, sentence, translation] = lastFields<3>(object, {"i", "e", "j"});
  if (!sense || !readInteger(*sense, question.sense)) return where + ".i\" is missing or not an integer";
  if (!sentence || !readString(*sentence, question.sentence)) return where + ".e\" is missing or not a string";
  if (!translation || !readString(*translation, question.translation)) return where + ".j\" is missing or not a string";
  return {};
}

std::string readSenses(dom::element value, Senses& senses) {
  dom::object object;
  if (value.get_object().get(object)) return "\"s\" is not an object";
  const auto [headings, questions] = lastFields<2>(object, {"o", "q"});
  if (!headings || !readStrings(*headings, senses.headings)) return "\"s.o\" is missing or not an array of strings";
  dom::array array;
  if (!questions || questions->get_array().get(array)) return "\"s.q\" is missing or not an array";
  for (dom::element item : array) {
    const std::size_t index = senses.questions.size();
    if (std::string error = readSenseQuestion(item, senses.questions.emplace_back(), index); !error.empty()) return error;
  }
  return {};
}

// An entry's error, or the empty text when it is valid. A key present with null is invalid.
std::string readEntry(dom::element value, RelationsEntry& entry) {
  dom::object object;
  if (value.get_object().get(object)) return "is not an object";
  const auto [nuance, senses, kin] = lastFields<3>(object, {"n", "s", "k"});
  if (nuance) {
    if (std::string error = readNuance(*nuance, entry.nuance.emplace()); !error.empty()) return error;
  }
  if (senses) {
    if (std::string error = readSenses(*senses, entry.senses.emplace()); !error.empty()) return error;
  }
  if (kin && !readStrings(*kin, entry.kin)) return "\"k\" is not an array of strings";
  return {};
}

const std::vector<std::string> NO_KIN;

}  // namespace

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

  // A repeated word id counts by its last occurrence: a broken entry that a later valid
  // one replaces does no harm, and a valid one that a broken one replaces does.
  Relations relations;
  relations.entries_.reserve(members.size());
  std::map<std::string_view, std::string> broken;  // id (in the parsed document) and error
  for (const dom::key_value_pair member : members) {
    RelationsEntry entry;
    std::string error = readEntry(member.value, entry);
    if (error.empty()) {
      if (!broken.empty()) broken.erase(member.key);
      relations.entries_.insert_or_assign(std::string(member.key), std::move(entry));
    } else {
      broken.insert_or_assign(member.key, std::move(error));
    }
  }
  if (!broken.empty()) {
    const auto& [id, error] = *broken.begin();
    return Error{"relations: entry \"" + std::string(id) + "\": " + error};
  }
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
  return relations ? std::move(relations).value() : Relations();
}

Relations Relations::load(const std::filesystem::path& path) {
  Result<Relations> relations = readFile(path);
  return relations ? std::move(relations).value() : Relations();
}

const RelationsEntry* Relations::entry(std::string_view wordID) const {
  const auto found = entries_.find(wordID);
  return found == entries_.end() ? nullptr : &found->second;
}

std::vector<std::string_view> Relations::wordIDs() const {
  std::vector<std::string_view> ids;
  ids.reserve(entries_.size());
  for (const auto& [id, entry] : entries_) ids.push_back(id);
  return ids;
}

std::size_t Relations::advancedCount(std::string_view wordID) const {
  const RelationsEntry* found = entry(wordID);
  if (found == nullptr) return 0;
  return (found->nuance ? 1 : 0) + (found->senses ? found->senses->questions.size() : 0);
}

std::optional<AdvancedQuestion> Relations::advancedQuestion(std::string_view wordID, std::int64_t number,
                                                            std::uint32_t seed) const {
  const RelationsEntry* found = entry(wordID);
  if (found == nullptr || number < 0) return std::nullopt;
  const auto arranged = [seed](AdvancedKind kind, std::string prompt, const std::vector<std::string>& texts,
                               std::int64_t correct, std::optional<std::string> translation) {
    std::optional<AdvancedQuestion> question;
    if (correct < 0 || static_cast<std::uint64_t>(correct) >= texts.size()) return question;
    const auto order = arrangeOptions(texts.size(), static_cast<std::size_t>(correct), seed);
    question.emplace();
    question->kind = kind;
    question->prompt = std::move(prompt);
    question->translation = std::move(translation);
    for (std::size_t place = 0; place < order.size(); ++place) {
      question->options.push_back(texts[order[place]]);
      if (order[place] == static_cast<std::size_t>(correct)) question->correctIndex = place;
    }
    return question;
  };
  if (found->nuance) {
    const Nuance& nuance = *found->nuance;
    if (number == 0) return arranged(AdvancedKind::nuance, nuance.prompt, nuance.options, nuance.answer, std::nullopt);
    --number;
  }
  if (!found->senses || static_cast<std::uint64_t>(number) >= found->senses->questions.size()) return std::nullopt;
  const SenseQuestion& sense = found->senses->questions[static_cast<std::size_t>(number)];
  return arranged(AdvancedKind::sense, sense.sentence, found->senses->headings, sense.sense, sense.translation);
}

std::vector<std::string> Relations::nuanceRivals(std::string_view wordID) const {
  std::vector<std::string> rivals;
  const RelationsEntry* found = entry(wordID);
  if (found == nullptr || !found->nuance) return rivals;
  const Nuance& nuance = *found->nuance;
  for (const std::int64_t x : nuance.rivals) {
    if (x != nuance.answer && x >= 0 && static_cast<std::uint64_t>(x) < nuance.options.size()) {
      rivals.push_back(nuance.options[static_cast<std::size_t>(x)]);
    }
  }
  return rivals;
}

const std::vector<std::string>& Relations::kin(std::string_view wordID) const {
  const RelationsEntry* found = entry(wordID);
  return found == nullptr ? NO_KIN : found->kin;
}

std::vector<std::size_t> arrangeOptions(std::size_t count, std::size_t correct, std::uint32_t seed) {
  QuizRng rng(seed);
  std::vector<std::size_t> others;
  for (std::size_t position = 0; position < count; ++position) {
    if (position != correct) others.push_back(position);
  }
  constexpr std::size_t KEPT = ADVANCED_MAX_OPTIONS - 1;
  if (others.size() > KEPT) {
    for (std::size_t k = 0; k < KEPT; ++k) {
      const std::size_t j = k + rng.below(static_cast<std::uint32_t>(others.size() - k));
      std::swap(others[k], others[j]);
    }
    others.resize(KEPT);
  }
  std::vector<std::size_t> order{correct};
  order.insert(order.end(), others.begin(), others.end());
  for (std::size_t i = order.size() - 1; i >= 1; --i) {
    std::swap(order[i], order[rng.below(static_cast<std::uint32_t>(i + 1))]);
  }
  return order;
}

std::optional<std::size_t> advancedTurn(bool enabled, std::optional<std::int64_t> reps, double stability,
                                        bool backSeen, std::size_t count) {
  if (!enabled || backSeen || !reps || *reps < 1) return std::nullopt;
  // NaN fails the comparison and infinity the upper bound.
  if (!(stability >= ADVANCED_MIN_STABILITY && stability < ADVANCED_MAX_STABILITY)) return std::nullopt;
  // Even reviews stay meaning reviews, so the meaning is still asked every other time.
  if (count < 1 || *reps % 2 == 0) return std::nullopt;
  return static_cast<std::size_t>((*reps - 1) / 2) % count;
}

std::optional<AdvancedQuestion> advancedQuestionFor(bool enabled, const Relations* relations, std::string_view wordID,
                                                    std::optional<std::int64_t> reps, double stability, bool backSeen,
                                                    const HasStudied& hasStudied) {
  if (relations == nullptr) return std::nullopt;
  const auto number = advancedTurn(enabled, reps, stability, backSeen, relations->advancedCount(wordID));
  if (!number) return std::nullopt;
  auto question = relations->advancedQuestion(wordID, static_cast<std::int64_t>(*number),
                                              quizSeed(wordID, static_cast<std::uint64_t>(*reps)));
  if (question && question->kind == AdvancedKind::nuance) {
    const auto rivals = relations->nuanceRivals(wordID);
    if (std::none_of(rivals.begin(), rivals.end(), [&](const std::string& id) { return hasStudied(id); })) {
      return std::nullopt;
    }
  }
  return question;
}

AdvancedGrading advancedGrading(bool correct, bool dontKnow) {
  if (correct && !dontKnow) return {Rating::good, {Rating::again, Rating::hard, Rating::good, Rating::easy}};
  return {Rating::hard, {Rating::again, Rating::hard}};
}

Rating advancedRating(bool correct, bool dontKnow) { return advancedGrading(correct, dontKnow).rating; }

}  // namespace tesmel::core
