/*
 * Reads and checks dictionary entries stored as one JSON object per line in lvNN.jsonl files, with
 * optional review verdicts beside them and separate audit files. readAuthoredLayer lists the level
 * files in name order and passes each non-blank line to checkAuthoredLine. That function parses
 * the line and lets an EntryReader walk the fields in a fixed order, filling an AuthoredEntry and
 * stopping at the first problem, named by its field path. Example sentences must use the headword,
 * which containsHeadword finds by lower-casing, splitting into words, undoing contractions and
 * trying regular inflections plus an optional inflectionOf callback. Verdict and audit lines share
 * readVerdict's checks.
 */
#include "tools/dictgen/authored.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <utility>

#include "engine/core/json_error.h"
#include "engine/core/utf16.h"
#include "tools/dictgen/text.h"

namespace tesmel::tool {
namespace {

namespace dom = simdjson::dom;
using Problem = std::optional<std::string>;

// The keys of an entry in the order the file keeps them (a diff then shows one change
// where it is).
constexpr std::array<std::string_view, 10> KEYS = {"id",     "gloss",   "core",    "etymology", "rivals",
                                                   "derived", "usage",  "example", "nuance",    "senses"};
// keys() rejects an entry lacking any of these before the field readers run; the other five keys
// may be left out.
constexpr std::array<std::string_view, 5> REQUIRED = {"id", "gloss", "core", "usage", "example"};

// Lengths are counted in UTF-16 code units, so a kana or kanji counts as one even though it takes
// three bytes in UTF-8.
std::size_t units(std::string_view text) { return core::toUtf16(text).size(); }

// Counts non-overlapping matches, resuming after each one: "***" holds one "**", "****" holds two.
std::size_t occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Bold is written in pairs of "**" closed on their line and never empty: the card's bold rule
// pairs them line by line and leaves an odd one showing.
Problem boldProblem(std::string_view text) {
  for (const std::string& line : split(text, "\n")) {
    if (occurrences(line, "**") % 2 != 0) return "a bold pair ** is not closed on its line";
    // Needed beside the parity test because "****" counts as two markers, an even number.
    if (line.find("****") != std::string::npos) return "an empty bold pair ****";
  }
  return std::nullopt;
}

// One checked entry being read; each step returns the first problem it finds, named by the
// field ("senses.q[1].e: ...").
class EntryReader {
 public:
  // The reader only refers to inflectionOf and the entry, so both must outlive it. Fields are
  // stored as soon as each passes, so on failure the entry is partly filled; an id read first lets
  // callers name the entry in the error.
  EntryReader(const InflectionOf& inflectionOf, AuthoredEntry& entry) : inflectionOf_(inflectionOf), entry_(entry) {}

  Problem read(dom::object object) {
    // keys() runs first, so later steps meet only known keys in the right order. id is read before
    // example and senses because their headword checks use entry_.id.
    if (Problem p = keys(object)) return p;
    if (Problem p = text(object["id"], "id", entry_.id)) return p;
    if (Problem p = gloss(object["gloss"])) return p;
    if (Problem p = core(object["core"])) return p;
    // Binds each optional bullet key to the vector it fills, so one loop reads all four.
    struct List {
      std::string_view key;
      std::vector<std::string>& into;
    };
    for (List list : {List{"etymology", entry_.etymology}, List{"rivals", entry_.rivals},
                      List{"derived", entry_.derived}, List{"usage", entry_.usage}}) {
      dom::element value;
      // An absent list is skipped; usage is required, but keys() has already made sure it is
      // there.
      if (object[list.key].get(value) != simdjson::SUCCESS) continue;
      if (Problem p = bullets(value, list.key, list.into)) return p;
    }
    // Checked only after the list is read, so a fifth rival passes the bullet checks and fails
    // here.
    if (entry_.rivals.size() > 4) return std::string("rivals: at most 4 bullets");
    if (Problem p = example(object["example"])) return p;
    dom::element value;
    // nuance and senses are optional: when one is absent it is not checked and the entry's field
    // stays as it was.
    if (object["nuance"].get(value) == simdjson::SUCCESS) {
      if (Problem p = nuance(value)) return p;
    }
    if (object["senses"].get(value) == simdjson::SUCCESS) {
      if (Problem p = senses(value)) return p;
    }
    return std::nullopt;
  }

 private:
  // Each key must be one of KEYS, appear once and sit after every key before it. Trace for id,
  // core, gloss: id sets next to 1, core (position 2) sets it to 3, then gloss (position 1) is
  // below 3 and is out of order. The duplicate test comes first, so a repeated key is reported as
  // given twice rather than out of order.
  static Problem keys(dom::object object) {
    std::size_t next = 0;
    std::set<std::string_view> seen;
    for (auto [key, value] : object) {
      auto at = std::find(KEYS.begin(), KEYS.end(), key);
      if (at == KEYS.end()) return "unknown key \"" + std::string(key) + "\"";
      auto position = static_cast<std::size_t>(at - KEYS.begin());
      if (!seen.insert(key).second) return "key \"" + std::string(key) + "\" given twice";
      if (position < next) return "key \"" + std::string(key) + "\" out of order (id, gloss, core, etymology, rivals, derived, usage, example, nuance, senses)";
      next = position + 1;
    }
    for (std::string_view key : REQUIRED) {
      if (seen.count(key) == 0) return "missing key \"" + std::string(key) + "\"";
    }
    return std::nullopt;
  }

  // Members of an inner object: exactly `names`, in any order.
  static Problem members(dom::object object, std::string_view field, std::initializer_list<std::string_view> names) {
    std::set<std::string_view> seen;
    for (auto [key, value] : object) {
      if (std::find(names.begin(), names.end(), key) == names.end()) {
        return std::string(field) + ": unknown key \"" + std::string(key) + "\"";
      }
      seen.insert(key);
    }
    // Unknown keys are reported before missing ones.
    for (std::string_view name : names) {
      if (seen.count(name) == 0) return std::string(field) + ": missing key \"" + std::string(name) + "\"";
    }
    return std::nullopt;
  }

  // A non-empty one-line string.
  static Problem text(simdjson::simdjson_result<dom::element> value, std::string_view field, std::string& out) {
    // Whitespace-only strings count as empty, yet a string that passes is stored as written,
    // untrimmed; a carriage return or line feed anywhere fails.
    std::string_view s;
    if (value.get_string().get(s) != simdjson::SUCCESS) return std::string(field) + ": must be a string";
    if (trim(s).empty()) return std::string(field) + ": must not be empty";
    if (s.find_first_of("\r\n") != std::string_view::npos) return std::string(field) + ": must be one line";
    out = std::string(s);
    return std::nullopt;
  }

  // A one-line string that may hold bold pairs.
  static Problem richText(simdjson::simdjson_result<dom::element> value, std::string_view field, std::string& out) {
    if (Problem p = text(value, field, out)) return p;
    if (Problem p = boldProblem(out)) return std::string(field) + ": " + *p;
    return std::nullopt;
  }

  // Japanese only: the learner reads it as the answer or its translation, and an English
  // word there would give the headword away or read as a leftover.
  static Problem japanese(std::string_view field, std::string_view s) {
    if (hasAsciiLetter(s)) return std::string(field) + ": ASCII letters in a Japanese-only field";
    return std::nullopt;
  }

  // A value that simdjson does not hold as an integer, such as a string or true, is rejected here.
  // An out-of-range integer becomes -1, so the caller's own range check rejects it with its
  // field's message: nuance.a = 5000 reports that it must be the position of the word.
  static Problem integer(simdjson::simdjson_result<dom::element> value, std::string_view field, int& out) {
    std::int64_t n = 0;
    if (value.get_int64().get(n) != simdjson::SUCCESS) return std::string(field) + ": must be an integer";
    // Positions are small; anything else is out of range wherever it is used.
    out = n < 0 || n > 1000 ? -1 : static_cast<int>(n);
    return std::nullopt;
  }

  // The gloss is bold-checked rich text, Japanese only, 4 to 62 UTF-16 units, split on the
  // full-width ／ into at most four parts. Each part must start with 【, hold exactly one 【 and
  // contain a 】, so a second marker inside one part fails.
  Problem gloss(simdjson::simdjson_result<dom::element> value) {
    if (Problem p = richText(value, "gloss", entry_.gloss)) return p;
    const std::string& g = entry_.gloss;
    if (Problem p = japanese("gloss", g)) return p;
    std::size_t n = units(g);
    if (n < 4 || n > 62) return "gloss: " + std::to_string(n) + " characters; 4 to 62 allowed";
    std::vector<std::string> parts = split(g, "／");
    if (parts.size() > 4) return std::string("gloss: at most 4 parts of speech");
    for (const std::string& part : parts) {
      if (!startsWith(part, "【") || occurrences(part, "【") != 1 || part.find("】") == std::string::npos) {
        return std::string("gloss: each part separated by ／ begins with its one marker 【…】");
      }
    }
    return std::nullopt;
  }

  Problem core(simdjson::simdjson_result<dom::element> value) {
    if (Problem p = richText(value, "core", entry_.core)) return p;
    // Together with boldProblem's pairing rule, finding one ** means the core holds at least one
    // closed, non-empty bold pair.
    if (entry_.core.find("**") == std::string::npos) return std::string("core: the key words must be in bold **…**");
    return std::nullopt;
  }

  // Needs a non-empty array. Items are named field[index] in messages, must pass the rich one-line
  // checks and must not begin with "- ", "* " or "・". Each item is appended to out.
  static Problem bullets(dom::element value, std::string_view field, std::vector<std::string>& out) {
    dom::array items;
    if (value.get_array().get(items) != simdjson::SUCCESS || items.size() == 0) {
      return std::string(field) + ": must be a non-empty list of bullets";
    }
    std::size_t index = 0;
    for (dom::element item : items) {
      std::string name = std::string(field) + "[" + std::to_string(index++) + "]";
      std::string s;
      if (Problem p = richText(std::move(item), name, s)) return p;
      if (startsWith(s, "- ") || startsWith(s, "* ") || startsWith(s, "・")) {
        return name + ": written without a bullet mark (the builder adds \"- \")";
      }
      out.push_back(std::move(s));
    }
    return std::nullopt;
  }

  // Needs exactly en and ja. en must contain the headword in some form, judged against the id read
  // earlier, and ja must be Japanese only.
  Problem example(simdjson::simdjson_result<dom::element> value) {
    dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) return std::string("example: must be an object {en, ja}");
    if (Problem p = members(object, "example", {"en", "ja"})) return p;
    if (Problem p = richText(object["en"], "example.en", entry_.exampleEnglish)) return p;
    if (Problem p = richText(object["ja"], "example.ja", entry_.exampleJapanese)) return p;
    if (!containsHeadword(entry_.exampleEnglish, entry_.id, inflectionOf_)) {
      return std::string("example.en: does not contain the headword or an inflected form of it");
    }
    return japanese("example.ja", entry_.exampleJapanese);
  }

  // The prompt is Japanese explanatory text without a ？ or ?; the options are 3 to 5 distinct
  // one-line strings; the answer is the position of the option equal to the id. With options x,
  // word, y and id word, a must be 1. entry_.nuance is set only when every check passes.
  Problem nuance(dom::element value) {
    dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) return std::string("nuance: must be an object {q, o, a}");
    if (Problem p = members(object, "nuance", {"q", "o", "a"})) return p;
    Nuance n;
    if (Problem p = richText(object["q"], "nuance.q", n.prompt)) return p;
    if (Problem p = japanese("nuance.q", n.prompt)) return p;
    // The prompt explains; the question itself is the screen's heading.
    if (n.prompt.find("？") != std::string::npos || n.prompt.find('?') != std::string::npos) {
      return std::string("nuance.q: a question; the prompt must be an explanation");
    }
    if (Problem p = strings(object["o"], "nuance.o", n.options)) return p;
    // A set drops repeats, so a size below the list's size means two options are equal.
    std::set<std::string> distinct(n.options.begin(), n.options.end());
    if (n.options.size() < 3 || n.options.size() > 5 || distinct.size() != n.options.size()) {
      return std::string("nuance.o: 3 to 5 distinct options");
    }
    if (Problem p = integer(object["a"], "nuance.a", n.answer)) return p;
    if (n.answer < 0 || static_cast<std::size_t>(n.answer) >= n.options.size() ||
        n.options[static_cast<std::size_t>(n.answer)] != entry_.id) {
      return std::string("nuance.a: must be the position of the word itself in nuance.o");
    }
    entry_.nuance = std::move(n);
    return std::nullopt;
  }

  // Headings are 3 to 6 distinct Japanese strings of at most 16 UTF-16 units. Questions are 1 to 3
  // objects {i, e, j}: i points into the headings and no two questions share one, e is English
  // containing the headword, and j is Japanese. e and j get the one-line checks without the
  // bold-pair check. entry_.senses is set only when all pass.
  Problem senses(dom::element value) {
    dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) return std::string("senses: must be an object {o, q}");
    if (Problem p = members(object, "senses", {"o", "q"})) return p;
    SenseSet s;
    if (Problem p = strings(object["o"], "senses.o", s.headings)) return p;
    std::set<std::string> distinct(s.headings.begin(), s.headings.end());
    if (s.headings.size() < 3 || s.headings.size() > 6 || distinct.size() != s.headings.size()) {
      return std::string("senses.o: 3 to 6 distinct headings");
    }
    for (std::size_t i = 0; i < s.headings.size(); ++i) {
      std::string name = "senses.o[" + std::to_string(i) + "]";
      if (Problem p = japanese(name, s.headings[i])) return p;
      if (units(s.headings[i]) > 16) return name + ": at most 16 characters";
    }
    dom::array questions;
    if (object["q"].get_array().get(questions) != simdjson::SUCCESS || questions.size() < 1 || questions.size() > 3) {
      return std::string("senses.q: a list of 1 to 3 questions");
    }
    std::set<int> asked;
    std::size_t index = 0;
    for (dom::element item : questions) {
      std::string name = "senses.q[" + std::to_string(index++) + "]";
      dom::object q;
      if (item.get_object().get(q) != simdjson::SUCCESS) return name + ": must be an object {i, e, j}";
      if (Problem p = members(q, name, {"i", "e", "j"})) return p;
      SenseQuestion question;
      if (Problem p = integer(q["i"], name + ".i", question.sense)) return p;
      if (question.sense < 0 || static_cast<std::size_t>(question.sense) >= s.headings.size()) {
        return name + ".i: not a position in senses.o";
      }
      // asked holds the senses seen so far, so with two questions both having i = 0, the second
      // fails.
      if (!asked.insert(question.sense).second) return name + ".i: that sense is already asked by another question";
      if (Problem p = text(q["e"], name + ".e", question.english)) return p;
      if (!containsHeadword(question.english, entry_.id, inflectionOf_)) {
        return name + ".e: does not contain the word or an inflected form of it";
      }
      if (Problem p = text(q["j"], name + ".j", question.japanese)) return p;
      if (Problem p = japanese(name + ".j", question.japanese)) return p;
      s.questions.push_back(std::move(question));
    }
    entry_.senses = std::move(s);
    return std::nullopt;
  }

  // Accepts any array, empty included, because the callers check the count. Each item gets the
  // one-line checks under the name field[index].
  static Problem strings(simdjson::simdjson_result<dom::element> value, std::string_view field,
                         std::vector<std::string>& out) {
    dom::array items;
    if (value.get_array().get(items) != simdjson::SUCCESS) return std::string(field) + ": must be a list of strings";
    std::size_t index = 0;
    for (dom::element item : items) {
      std::string s;
      if (Problem p = text(std::move(item), std::string(field) + "[" + std::to_string(index++) + "]", s)) return p;
      out.push_back(std::move(s));
    }
    return std::nullopt;
  }

  // Both are references, not copies.
  const InflectionOf& inflectionOf_;
  AuthoredEntry& entry_;
};

// Lower case, with the typographic apostrophe written as ASCII.
std::string plainEnglish(std::string_view sentence) {
  std::string text;
  for (std::size_t i = 0; i < sentence.size(); ++i) {
    // U+2019 is three bytes in UTF-8. The match writes one ASCII apostrophe, and i += 2 plus the
    // loop's step skips all three bytes, so don’t becomes don't before lower-casing.
    if (sentence.substr(i, 3) == "\u2019") {
      text += '\'';
      i += 2;
    } else {
      text += sentence[i];
    }
  }
  return lowerAscii(text);
}

// Words of a plain English sentence: letters and inner apostrophes.
std::vector<std::string> englishWords(const std::string& text) {
  std::vector<std::string> words;
  std::string current;
  auto flush = [&] {
    while (!current.empty() && current.back() == '\'') current.pop_back();
    if (!current.empty()) words.push_back(current);
    current.clear();
  };
  for (char c : text) {
    // Expects lower-case text: only a to z build words, and an apostrophe joins only after a
    // letter, while flush strips trailing apostrophes. So "rock 'n' roll" gives rock, n, roll, and
    // a hyphen, digit or non-ASCII byte ends a word, as in re-enter giving re and enter.
    if ((c >= 'a' && c <= 'z') || (c == '\'' && !current.empty())) {
      current += c;
    } else {
      flush();
    }
  }
  flush();
  return words;
}

// The word a contracted form stands on, and the word its clitic stands for: don't → do and
// not, I'm → i and am, won't → will and not.
std::vector<std::string> uncontracted(const std::string& word) {
  static const std::pair<std::string_view, std::string_view> CLITICS[] = {
      {"n't", "not"}, {"'re", "are"}, {"'ve", "have"}, {"'ll", "will"}, {"'m", "am"}, {"'s", "is"}, {"'d", "would"}};
  static const std::pair<std::string_view, std::string_view> STEMS[] = {{"ca", "can"}, {"wo", "will"}, {"sha", "shall"}};
  // The first clitic in table order that ends the word wins, and a word that is only the clitic is
  // left alone. The short stems ca, wo and sha become can, will and shall only before n't: can't
  // gives can and not. Any 's reads as is, so a possessive also yields its noun.
  for (auto [clitic, full] : CLITICS) {
    if (!endsWith(word, clitic) || word.size() == clitic.size()) continue;
    std::string stem = word.substr(0, word.size() - clitic.size());
    for (auto [short_, whole] : STEMS) {
      if (clitic == "n't" && stem == short_) stem = whole;
    }
    return {stem, std::string(full)};
  }
  return {word};
}

// Regular inflections of a lower-case word: -s, -es, -ed, -d, -ing, -er, -est, with a final
// e dropped, y turned to i, or a final consonant doubled.
bool regularForm(std::string_view token, const std::string& w) {
  // Builds every candidate and looks for an exact match. The final consonant doubles only after a
  // single vowel that follows a consonant, and never for w, x or y: stop gives stopping and
  // stopped, while seem does not double. make also gives making, and try gives tries and tried.
  std::vector<std::string> forms = {w, w + "s", w + "es", w + "ed", w + "d", w + "ing", w + "er", w + "est"};
  if (endsWith(w, "e")) {
    std::string stem = w.substr(0, w.size() - 1);
    forms.insert(forms.end(), {stem + "ing", stem + "ed"});
  }
  if (endsWith(w, "y") && w.size() > 1) {
    std::string stem = w.substr(0, w.size() - 1);
    forms.insert(forms.end(), {stem + "ies", stem + "ied", stem + "ier", stem + "iest"});
  }
  auto vowel = [](char c) { return std::string_view("aeiou").find(c) != std::string_view::npos; };
  if (w.size() >= 3 && !vowel(w.back()) && std::string_view("wxy").find(w.back()) == std::string_view::npos &&
      vowel(w[w.size() - 2]) && !vowel(w[w.size() - 3])) {
    std::string doubled = w + w.back();
    forms.insert(forms.end(), {doubled + "ing", doubled + "ed", doubled + "er", doubled + "est"});
  }
  return std::find(forms.begin(), forms.end(), token) != forms.end();
}

bool isPlainWord(std::string_view id) {
  // Only ASCII letters count. Any space, apostrophe, hyphen, dot or bracket sends the id down
  // containsHeadword's phrase path.
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Reads the whole file as bytes; only a failure to open is reported.
Result<std::string> readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Error{"cannot open " + path.string()};
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return text;
}

// One verdict line: {"id", "verdict": "pass"|"fail", "points", "reason", "reviewer", "author"}.
Problem readVerdict(dom::parser& parser, std::string_view line, std::string& id, bool& pass) {
  dom::object object;
  if (parser.parse(line.data(), line.size()).get_object().get(object) != simdjson::SUCCESS) {
    return std::string("not a JSON object");
  }
  std::string_view name, verdict, reviewer, author;
  if (object["id"].get_string().get(name) != simdjson::SUCCESS || name.empty()) return std::string("id: must be a string");
  // id is stored before the later checks, so a failure further on can still be reported with the
  // id. points and reason are not checked.
  id = std::string(name);
  if (object["verdict"].get_string().get(verdict) != simdjson::SUCCESS || (verdict != "pass" && verdict != "fail")) {
    return std::string("verdict: must be \"pass\" or \"fail\"");
  }
  if (object["reviewer"].get_string().get(reviewer) != simdjson::SUCCESS || trim(reviewer).empty()) {
    return std::string("reviewer: must be named");
  }
  if (object["author"].get_string().get(author) != simdjson::SUCCESS || trim(author).empty()) {
    return std::string("author: must be named");
  }
  // A review counts only when someone other than the author made it.
  if (trim(reviewer) == trim(author)) return std::string("reviewed by its own author");
  pass = verdict == "pass";
  return std::nullopt;
}

template <class Each>
Status forEachLine(const std::filesystem::path& path, Each each) {
  Result<std::string> text = readText(path);
  if (!text) return Error{text.error()};
  std::vector<std::string> lines = split(*text, "\n");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    if (Status s = each(static_cast<int>(i + 1), lines[i]); !s) return s;
  }
  return success();
}

}  // namespace

// Non-plain ids are matched as a lower-case substring of the sentence, so only the exact phrase
// counts, with no inflection. Plain ids are matched word by word: each word's uncontracted parts
// are tried against regular forms, then against inflectionOf if one is given.
bool containsHeadword(std::string_view sentence, std::string_view id, const InflectionOf& inflectionOf) {
  std::string headword = lowerAscii(id);
  std::string text = plainEnglish(sentence);
  if (!isPlainWord(id)) {
    // Phrases and ids with signs ("o'clock", "re-enter", "Mr.", "drier [dryer]"): the phrase
    // itself, or one of its bracketed variants.
    std::size_t bracket = headword.find(" [");
    if (bracket != std::string::npos && endsWith(headword, "]")) {
      // For "drier [dryer]", bracket is 5 and the variant is the 5 characters from index 7,
      // "dryer"; either "drier" or "dryer" in the sentence passes.
      std::string variant = headword.substr(bracket + 2, headword.size() - bracket - 3);
      return text.find(headword.substr(0, bracket)) != std::string::npos || text.find(variant) != std::string::npos;
    }
    return text.find(headword) != std::string::npos;
  }
  for (const std::string& word : englishWords(text)) {
    for (const std::string& part : uncontracted(word)) {
      if (regularForm(part, headword) || (inflectionOf && inflectionOf(part, headword))) return true;
    }
  }
  return false;
}

// Uses a fresh parser per line. A syntax error is described by jsonSyntaxError when it gives a
// message, otherwise by simdjson's. On a problem the entry may be partly filled, and its id then
// names it in readAuthoredLayer's error.
std::optional<std::string> checkAuthoredLine(std::string_view line, const InflectionOf& inflectionOf,
                                             AuthoredEntry& entry) {
  dom::parser parser;
  dom::element root;
  if (simdjson::error_code error = parser.parse(line.data(), line.size()).get(root); error != simdjson::SUCCESS) {
    return "not JSON: " + jsonSyntaxError(line).value_or(simdjson::error_message(error));
  }
  dom::object object;
  if (root.get_object().get(object) != simdjson::SUCCESS) return std::string("not a JSON object");
  return EntryReader(inflectionOf, entry).read(object);
}

namespace {

// The files of `dir` whose names match `name`, sorted; a missing folder has none.
Result<std::vector<std::filesystem::path>> filesNamed(const std::string& dir, const std::regex& name) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return files;
  for (const fs::directory_entry& item : fs::directory_iterator(dir, ec)) {
    if (std::regex_match(item.path().filename().string(), name)) files.push_back(item.path());
  }
  if (ec) return Error{"cannot list " + dir + ": " + ec.message()};
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// Each level file yields one AuthoredLevel. firstSeen spans all files, so an id written again in
// any later level is an error naming where it first appeared. The first failing file stops the
// whole read.
Result<std::vector<AuthoredLevel>> readAuthoredLayer(const std::string& dir, const InflectionOf& inflectionOf) {
  namespace fs = std::filesystem;
  std::vector<AuthoredLevel> levels;
  Result<std::vector<fs::path>> files = filesNamed(dir, std::regex("lv[0-9]{2}\\.jsonl"));
  if (!files) return Error{files.error()};

  std::map<std::string, std::string> firstSeen;  // id -> file:line
  for (const fs::path& path : *files) {
    AuthoredLevel level;
    // Characters 2 and 3 of the name are the level: lv07.jsonl gives 7.
    level.level = std::stoi(path.filename().string().substr(2, 2));
    level.file = path.string();
    Status read = forEachLine(path, [&](int lineNo, std::string_view line) -> Status {
      AuthoredEntry entry;
      entry.file = path.string();
      entry.line = lineNo;
      std::string where = path.string() + ":" + std::to_string(lineNo);
      if (Problem p = checkAuthoredLine(line, inflectionOf, entry)) {
        return Error{where + ": " + (entry.id.empty() ? "" : entry.id + ": ") + *p};
      }
      auto [seen, fresh] = firstSeen.emplace(entry.id, where);
      if (!fresh) return Error{where + ": " + entry.id + ": written twice (first at " + seen->second + ")"};
      level.entries.push_back(std::move(entry));
      return success();
    });
    if (!read) return Error{read.error()};

    fs::path reviews = path;
    // lv07.jsonl becomes lv07.review.jsonl, since only the last extension is replaced.
    reviews.replace_extension(".review.jsonl");
    std::error_code ec;
    // A missing review file, or one whose existence cannot be checked, leaves the level without
    // verdicts.
    if (fs::exists(reviews, ec)) {
      dom::parser parser;
      Status verdicts = forEachLine(reviews, [&](int lineNo, std::string_view line) -> Status {
        std::string id;
        bool pass = false;
        if (Problem p = readVerdict(parser, line, id, pass)) {
          return Error{reviews.string() + ":" + std::to_string(lineNo) + ": " + (id.empty() ? "" : id + ": ") + *p};
        }
        // Verdicts are keyed by id, so a later line for the same id replaces an earlier one.
        level.verdicts[id] = {pass, reviews.string(), lineNo};
        return success();
      });
      if (!verdicts) return Error{verdicts.error()};
    }
    levels.push_back(std::move(level));
  }
  return levels;
}

// Matches audit- plus at least one character plus .jsonl. Each file becomes one AuthoredAudit,
// whose total counts its non-blank verdict lines and whose passing counts the pass verdicts.
// audit.file keeps only the file name, while errors give the full path.
Result<std::vector<AuthoredAudit>> readAuthoredAudits(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<AuthoredAudit> audits;
  Result<std::vector<fs::path>> files = filesNamed(dir, std::regex("audit-.+\\.jsonl"));
  if (!files) return Error{files.error()};
  dom::parser parser;
  for (const fs::path& path : *files) {
    AuthoredAudit audit;
    audit.file = path.filename().string();
    Status read = forEachLine(path, [&](int lineNo, std::string_view line) -> Status {
      std::string id;
      bool pass = false;
      if (Problem p = readVerdict(parser, line, id, pass)) {
        return Error{path.string() + ":" + std::to_string(lineNo) + ": " + (id.empty() ? "" : id + ": ") + *p};
      }
      ++audit.total;
      if (pass) ++audit.passing;
      return success();
    });
    if (!read) return Error{read.error()};
    audits.push_back(std::move(audit));
  }
  return audits;
}

}  // namespace tesmel::tool
