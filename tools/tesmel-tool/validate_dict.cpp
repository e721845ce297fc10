// validate-dict: checks a dictionary file entry by entry against the file format and prints
// its figures. Unlike the application's loader it never stops at the first fault: a
// dictionary maintainer wants every broken entry at once.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>

#include <simdjson.h>

#include "engine/core/json_error.h"
#include "engine/core/json_writer.h"
#include "tools/tesmel-tool/command.h"

namespace tesmel::tool {
namespace {

namespace dom = simdjson::dom;

// One reported fault: the entry's 0-based position, its id when "id" is a string (else empty), and
// the message.
struct Problem {
  std::size_t index;
  std::string id;
  std::string what;
};

// Counts in order of first appearance, so that figures read the same on every run.
class Tally {
 public:
  // try_emplace inserts only the first time a name is seen, so order_ records each name once, in
  // first-appearance order.
  void add(std::string_view name) {
    auto [it, inserted] = counts_.try_emplace(std::string(name), 0);
    if (inserted) order_.push_back(it->first);
    ++it->second;
  }
  // Most frequent first; ties keep the order of first appearance.
  std::vector<std::pair<std::string, std::size_t>> ranked() const {
    std::vector<std::pair<std::string, std::size_t>> rows;
    for (const auto& name : order_) rows.emplace_back(name, counts_.at(name));
    // Stable sort on count alone: after add("a"), add("b"), add("b") the rows are b 2, a 1; with
    // equal counts a would stay before b.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return rows;
  }

 private:
  std::map<std::string, std::size_t> counts_;
  std::vector<std::string> order_;
};

// Running totals filled by EntryChecker; levels is keyed by number, so printing walks it in
// ascending level order.
struct Figures {
  std::size_t entries = 0;
  std::map<std::int64_t, std::size_t> levels;
  Tally bands;
  Tally headings;
  Tally families;
};

// True when some line of text holds an odd number of "**" pairs, found left to right. For "a **b**
// c\n**x" it is true, because the second line has one; "***" counts as one pair, and empty text is
// false.
bool hasOddBoldMarks(std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::size_t marks = 0;
    // The pair must end before the line's break, so a pair on a later line is never counted here.
    // find resumes two bytes on, so pairs never overlap.
    for (std::size_t at = text.find("**", start); at != std::string_view::npos && at + 1 < end;
         at = text.find("**", at + 2)) {
      ++marks;
    }
    if (marks % 2 != 0) return true;
    // Steps past the break. After the last line, start exceeds the size and the loop ends; text
    // ending in a newline also checks one empty final line.
    start = end + 1;
  }
  return false;
}

// Checks one entry per call, in array order. A single checker must see the whole file, because
// ids_ keeps every id seen so far across calls.
class EntryChecker {
 public:
  EntryChecker(std::vector<Problem>& problems, Figures& figures) : problems_(problems), figures_(figures) {}

  void check(std::size_t index, dom::element element) {
    index_ = index;
    // index_ and id_ are reset for each entry so that every report names the entry being checked.
    // id_ is set before checkId, so even an empty or badly formed string id is shown.
    id_.clear();
    dom::object entry;
    // An entry that is not an object gets this one problem and no further checks or figures.
    if (element.get_object().get(entry)) return report("is not an object");
    std::string_view id;
    if (!entry["id"].get_string().get(id)) id_ = std::string(id);
    // The checks run in a fixed order, which is also the order in which an entry's problems are
    // listed.
    checkId(entry);
    requireString(entry, "word");
    checkLevel(entry);
    requireString(entry, "ipa");
    requireString(entry, "kana");
    checkGloss(entry);
    checkSections(entry);
    checkExample(entry);
    checkToeic(entry);
  }

 private:
  void report(std::string what) { problems_.push_back({index_, id_, std::move(what)}); }

  // Reports an absent field and a non-string field with different messages, and returns the text
  // only when both checks pass.
  std::optional<std::string_view> requireString(dom::object entry, const char* field) {
    dom::element value;
    if (entry[field].get(value)) {
      report(std::string("has no \"") + field + "\"");
      return std::nullopt;
    }
    std::string_view text;
    if (value.get_string().get(text)) {
      report(std::string("\"") + field + "\" is not a string");
      return std::nullopt;
    }
    return text;
  }

  void checkId(dom::object entry) {
    const auto id = requireString(entry, "id");
    if (!id) return;
    // An empty id stops here, so it is never added to ids_ and several empty ids draw no repeat
    // report.
    if (id->empty()) return report("\"id\" is empty");
    if (std::any_of(id->begin(), id->end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      report("\"id\" holds characters other than ASCII");
    }
    if (id->front() == ' ' || id->back() == ' ') report("\"id\" has a leading or trailing blank");
    // Only the second and later entries with the same id are reported, not the first; ids with a
    // leading blank are still recorded.
    if (!ids_.insert(std::string(*id)).second) report("\"id\" repeats an earlier entry's id");
  }

  void checkLevel(dom::object entry) {
    dom::element value;
    if (entry["level"].get(value)) return report("has no \"level\"");
    std::int64_t level = 0;
    if (value.get_int64().get(level)) return report("\"level\" is not an integer");
    if (level < 1 || level > 12) report("\"level\" " + std::to_string(level) + " is outside 1 to 12");
    // Out-of-range levels are still tallied, so a level 0 entry shows up as Lv.00 in the text
    // figures.
    ++figures_.levels[level];
  }

  void checkGloss(dom::object entry) {
    const auto gloss = requireString(entry, "gloss");
    if (!gloss) return;
    if (gloss->empty()) return report("\"gloss\" is empty");
    // Byte comparisons on UTF-8: the gloss must start with 【 and hold a 】 somewhere, not
    // necessarily right after it.
    if (!gloss->starts_with("【") || gloss->find("】") == std::string_view::npos) {
      report("\"gloss\" does not begin with a 【…】 part-of-speech marker");
    }
    if (gloss->find('\n') != std::string_view::npos) report("\"gloss\" holds a line break");
    if (hasOddBoldMarks(*gloss)) report("\"gloss\" has a line with an odd number of \"**\"");
  }

  void checkSections(dom::object entry) {
    dom::element value;
    if (entry["sections"].get(value)) return report("has no \"sections\"");
    dom::array sections;
    if (value.get_array().get(sections)) return report("\"sections\" is not an array");
    // An empty array is reported but is still tallied below, as family "neither".
    if (sections.size() == 0) report("\"sections\" is empty");
    bool coreImage = false;
    bool coreLine = false;
    std::size_t position = 0;
    for (dom::element element : sections) {
      const std::string where = "section " + std::to_string(position++);
      dom::object section;
      std::string_view heading;
      std::string_view body;
      if (element.get_object().get(section)) {
        report(where + " is not an object");
        continue;
      }
      if (section["h"].get_string().get(heading)) {
        report(where + " has no string \"h\"");
      } else {
        figures_.headings.add(heading);
        coreImage = coreImage || heading == "コアイメージ";
        coreLine = coreLine || heading == "コア1行";
      }
      if (section["body"].get_string().get(body)) {
        report(where + " has no string \"body\"");
      } else if (body.empty()) {
        report(where + " has an empty \"body\"");
      } else if (hasOddBoldMarks(body)) {
        report(where + " has a line with an odd number of \"**\"");
      }
    }
    // Every entry with a sections array counts toward exactly one family, and "コアイメージ" wins over
    // "コア1行" when both headings appear. Entries whose sections are absent or not an array count
    // toward none.
    figures_.families.add(coreImage ? "core-image" : coreLine ? "core-line" : "neither");
  }

  void checkExample(dom::object entry) {
    const auto example = requireString(entry, "example");
    // An absent or non-string example is already reported by requireString, and an empty one is
    // allowed.
    if (!example || example->empty()) return;
    const auto lineBreak = example->find('\n');
    if (lineBreak == std::string_view::npos || lineBreak == 0 || lineBreak + 1 == example->size() ||
        example->find('\n', lineBreak + 1) != std::string_view::npos) {
      report("\"example\" is neither empty nor exactly two lines");
    }
    if (hasOddBoldMarks(*example)) report("\"example\" has a line with an odd number of \"**\"");
  }

  void checkToeic(dom::object entry) {
    dom::element value;
    if (entry["toeic"].get(value)) return;  // absent: untagged
    dom::object toeic;
    if (value.get_object().get(toeic)) return report("\"toeic\" is not an object");
    std::string_view band;
    if (toeic["band"].get_string().get(band)) return report("\"toeic\" has no string \"band\"");
    figures_.bands.add(band);
    for (const char* optional : {"theme", "sense"}) {
      dom::element member;
      // theme and sense may be absent, but when present each must be a string.
      if (!toeic[optional].get(member) && !member.is_string()) {
        report(std::string("\"toeic.") + optional + "\" is not a string");
      }
    }
  }

  std::vector<Problem>& problems_;
  Figures& figures_;
  std::set<std::string> ids_;
  std::size_t index_ = 0;
  std::string id_;
};

// Pads to two digits: 3 gives "Lv.03", and 12 gives "Lv.12".
std::string levelName(std::int64_t level) {
  std::string digits = std::to_string(level);
  if (digits.size() < 2) digits.insert(0, "0");
  return "Lv." + digits;
}

void printText(std::ostream& out, const Figures& figures, const std::vector<Problem>& problems) {
  out << "entries: " << figures.entries << "\n";
  out << "entries per level:";
  for (const auto& [level, count] : figures.levels) out << " " << levelName(level) << " " << count << ";";
  out << "\ntagged entries per band:";
  for (const auto& [band, count] : figures.bands.ranked()) out << " " << band << " " << count << ";";
  out << "\nentries per family:";
  for (const auto& [family, count] : figures.families.ranked()) out << " " << family << " " << count << ";";
  out << "\nsections per heading:\n";
  for (const auto& [heading, count] : figures.headings.ranked()) out << "  " << heading << " " << count << "\n";
  out << "problems: " << problems.size() << "\n";
  for (const Problem& problem : problems) {
    out << "  entry " << problem.index;
    // The parenthesis is left out when the entry had no string id, or an empty one.
    if (!problem.id.empty()) out << " (\"" << problem.id << "\")";
    out << ": " << problem.what << "\n";
  }
}

void printJson(std::ostream& out, const Figures& figures, const std::vector<Problem>& problems) {
  JsonWriter json;
  const auto tally = [&json](std::string_view name, const Tally& counts) {
    json.key(name).beginObject();
    for (const auto& [key, count] : counts.ranked()) json.key(key).value(static_cast<std::int64_t>(count));
    json.endObject();
  };
  json.beginObject();
  json.key("entries").value(static_cast<std::int64_t>(figures.entries));
  json.key("levels").beginObject();
  // JSON keys are strings, so levels are keyed by their decimal text, still emitted in ascending
  // level order.
  for (const auto& [level, count] : figures.levels) json.key(std::to_string(level)).value(static_cast<std::int64_t>(count));
  json.endObject();
  tally("bands", figures.bands);
  tally("families", figures.families);
  tally("headings", figures.headings);
  json.key("problems").beginArray();
  for (const Problem& problem : problems) {
    json.beginObject().key("index").value(static_cast<std::int64_t>(problem.index));
    // id is always written, as an empty string when the entry had none.
    json.key("id").value(problem.id).key("problem").value(problem.what).endObject();
  }
  json.endArray().endObject();
  out << json.text() << "\n";
}

}  // namespace

int validateDict(const Invocation& call) {
  // No option takes a value here, so "--json" is simply dropped and exactly one other argument
  // must remain.
  const auto files = call.positional({});
  if (files.size() != 1) {
    call.err << "usage: tesmel-tool validate-dict FILE [--json]\n";
    return 2;
  }
  const std::string path(files[0]);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    call.err << "validate-dict: cannot read " << path << "\n";
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  dom::parser parser;
  dom::element root;
  if (parser.parse(text).get(root)) {
    call.err << "validate-dict: " << path << " is not JSON: " << jsonSyntaxError(text).value_or("invalid JSON")
             << "\n";
    return 1;
  }
  dom::array entries;
  if (root.get_array().get(entries)) {
    call.err << "validate-dict: " << path << " is not a JSON array of entries\n";
    return 1;
  }

  Figures figures;
  std::vector<Problem> problems;
  EntryChecker checker(problems, figures);
  // The post-increment gives each entry its 0-based index and leaves figures.entries as the entry
  // count.
  for (dom::element entry : entries) checker.check(figures.entries++, entry);

  if (call.flag("--json")) {
    printJson(call.out, figures, problems);
  } else {
    printText(call.out, figures, problems);
  }
  // Exit status 1 when any problem was found, the same as for read and parse failures; 2 is kept
  // for usage errors.
  return problems.empty() ? 0 : 1;
}

}  // namespace tesmel::tool
