/*
 * Merges reviewed authored entries over the generated dictionary and reports on them.
 * applyAuthoredLayer reads the layer and the audits, then calls mergeAuthoredLayer, which finds
 * each authored id in an index of `built` by id. For a passing entry it replaces the gloss,
 * sections and example, and swaps the relation's nuance and sense objects. Along the way it
 * collects ids the dictionary lacks, nuance options that are not words, and verdicts with no
 * entry, and applyAuthoredLayer echoes each of these as a warning. authoredReportMarkdown turns
 * the resulting figures into a Markdown table with per-level rows, a total row, audits and those
 * lists.
 */
#include "tools/dictgen/authored_merge.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>

#include "tools/dictgen/text.h"

namespace tesmel::tool {
namespace {

// Each item gets "- ", items are joined by newlines, and there is no trailing newline: {"a", "b"}
// gives "- a\n- b", and an empty list gives "".
std::string bulletList(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "- " : "\n- ") + item;
  return out;
}

// "lv01.jsonl:12": the report names files without the checkout's path, so that it is the
// same on every machine.
std::string place(const std::string& file, int line) {
  return std::filesystem::path(file).filename().string() + ":" + std::to_string(line);
}

}  // namespace

// The core always comes first and usage always comes last, even when usage is empty and its body
// is ""; the three middle sections appear only when they have bullets, so an entry has two to five
// sections.
std::vector<EntrySection> coreImageSections(const AuthoredEntry& entry) {
  std::vector<EntrySection> sections = {{"コアイメージ", entry.core}};
  if (!entry.etymology.empty()) sections.push_back({"語源の解剖", bulletList(entry.etymology)});
  if (!entry.rivals.empty()) sections.push_back({"類語との境界線（ニュアンス）", bulletList(entry.rivals)});
  if (!entry.derived.empty()) sections.push_back({"派生語ネットワーク", bulletList(entry.derived)});
  sections.push_back({"実戦・使い方", bulletList(entry.usage)});
  return sections;
}

AuthoredFigures mergeAuthoredLayer(const std::vector<AuthoredLevel>& layer, std::vector<BuiltEntry>& built,
                                   std::map<std::string, Relation, std::less<>>& relations) {
  // Keys are views of the ids inside `built`; they stay valid because the merge changes entries in
  // place and never adds or removes any.
  std::map<std::string_view, BuiltEntry*> byId;
  for (BuiltEntry& e : built) byId[e.id] = &e;
  AuthoredFigures figures;
  for (const AuthoredLevel& level : layer) {
    AuthoredLevelFigures f;
    f.level = level.level;
    std::set<std::string_view> written;
    for (const AuthoredEntry& a : level.entries) {
      written.insert(a.id);
      ++f.entries;
      auto target = byId.find(a.id);
      // A missing id is recorded before its verdict is looked up, so it is reported even while it
      // awaits review or has failed.
      if (target == byId.end()) figures.missing.push_back(place(a.file, a.line) + " " + a.id);
      auto verdict = level.verdicts.find(a.id);
      // awaiting, failed and passing split every entry, so entries = awaiting + reviewed and
      // reviewed = failed + passing; merged counts only passing entries that the dictionary holds.
      if (verdict == level.verdicts.end()) {
        ++f.awaiting;
        continue;
      }
      ++f.reviewed;
      if (!verdict->second.pass) {
        ++f.failed;
        continue;
      }
      ++f.passing;
      if (target == byId.end()) continue;
      BuiltEntry& e = *target->second;
      e.gloss = a.gloss;
      e.authored = true;
      e.sections = coreImageSections(a);
      e.example = a.exampleEnglish + "\n" + a.exampleJapanese;
      ++f.merged;
      // Every merged entry carries an example, so this count always equals merged.
      ++f.example;

      // The reviewed questions stand for the word; generated ones are not mixed in.
      Relation& r = relations[a.id];
      // Both objects are cleared first, so a passing entry without a nuance or sense object ends
      // with none rather than keeping the generated one; operator[] creates the relation if the
      // word had none.
      r.nuance.reset();
      r.senses.reset();
      if (a.nuance) {
        Nuance n = *a.nuance;
        n.rivals.clear();
        // rivals is rebuilt as indexes of the wrong options that are dictionary ids. Example:
        // options {big, large, huge} with answer 1, where only big is a dictionary word, give
        // rivals {0}, and huge is reported.
        for (std::size_t i = 0; i < n.options.size(); ++i) {
          if (static_cast<int>(i) == n.answer) continue;
          if (byId.count(n.options[i]) > 0) {
            n.rivals.push_back(static_cast<int>(i));
          } else {
            figures.unknownOptions.push_back(place(a.file, a.line) + " " + a.id + ": " + n.options[i]);
          }
        }
        r.nuance = std::move(n);
        ++f.nuance;
      }
      if (a.senses) {
        f.senseQuestions += static_cast<int>(a.senses->questions.size());
        r.senses = a.senses;
        ++f.senses;
      }
    }
    // Verdicts are keyed by id in a map, so stale verdicts are listed in id order and compared
    // only against this level's entries.
    for (const auto& [id, verdict] : level.verdicts) {
      if (written.count(id) == 0) figures.staleVerdicts.push_back(place(verdict.file, verdict.line) + " " + id);
    }
    figures.levels.push_back(f);
  }
  return figures;
}

InflectionOf inflectionsFrom(const WordNet& wordnet) {
  // The lambda holds `wordnet` by reference, so the WordNet must outlive the returned function. It
  // accepts the token when the headword is among its base forms as a noun, verb, adjective or
  // adverb.
  return [&wordnet](std::string_view token, std::string_view headword) {
    for (char pos : {'n', 'v', 'a', 'r'}) {
      std::vector<std::string> bases = wordnet.baseForms(token, pos);
      if (std::find(bases.begin(), bases.end(), headword) != bases.end()) return true;
    }
    return false;
  };
}

Result<AuthoredFigures> applyAuthoredLayer(const std::string& dir, const WordNet& wordnet,
                                           std::vector<BuiltEntry>& built,
                                           std::map<std::string, Relation, std::less<>>& relations) {
  // Both the layer and the audits are read before anything is merged, so a bad line in either
  // returns with `built` and `relations` untouched.
  Result<std::vector<AuthoredLevel>> layer = readAuthoredLayer(dir, inflectionsFrom(wordnet));
  if (!layer) return Error{layer.error()};
  Result<std::vector<AuthoredAudit>> audits = readAuthoredAudits(dir);
  if (!audits) return Error{audits.error()};
  AuthoredFigures figures = mergeAuthoredLayer(*layer, built, relations);
  figures.audits = std::move(*audits);
  for (const std::string& m : figures.missing) {
    std::cerr << "dictgen: warning: " << m << " is not in the dictionary; the authored entry is not merged\n";
  }
  for (const std::string& o : figures.unknownOptions) {
    std::cerr << "dictgen: warning: " << o << " is a nuance option but not a dictionary word\n";
  }
  for (const std::string& v : figures.staleVerdicts) {
    std::cerr << "dictgen: warning: " << v << " has a verdict but no authored entry\n";
  }
  return figures;
}

std::string authoredReportMarkdown(const AuthoredFigures& f) {
  std::string out = "\n## Authored core-image entries\n\n";
  out += "Written for this project in data/authored/ (one file per level) and merged over the open-data entry\n"
         "once a reviewer other than its author passed it (verdicts in lvNN.review.jsonl). A merged word is a\n"
         "core-image entry with an example sentence; its nuance and sense questions replace generated ones.\n\n";
  // With no levels, the section is only the introduction and this note; there is no table.
  if (f.levels.empty()) return out + "No authored entries yet.\n";
  out += "| File | entries | reviewed | passing | failed review | awaiting review | merged | with example |"
         " with nuance question | with sense object | sense questions |\n";
  out += "|---|---|---|---|---|---|---|---|---|---|---|\n";
  AuthoredLevelFigures total;
  for (const AuthoredLevelFigures& x : f.levels) {
    char name[16];
    std::snprintf(name, sizeof name, "lv%02d.jsonl", x.level);
    out += std::string("| ") + name;
    for (int v : {x.entries, x.reviewed, x.passing, x.failed, x.awaiting, x.merged, x.example, x.nuance, x.senses,
                  x.senseQuestions}) {
      out += " | " + std::to_string(v);
    }
    out += " |\n";
    // Each pair holds a pointer to a column of `total` and this level's value, so one loop adds up
    // all ten columns.
    for (auto [sum, part] : {std::pair{&total.entries, x.entries}, {&total.reviewed, x.reviewed},
                             {&total.passing, x.passing}, {&total.failed, x.failed}, {&total.awaiting, x.awaiting},
                             {&total.merged, x.merged}, {&total.example, x.example}, {&total.nuance, x.nuance},
                             {&total.senses, x.senses}, {&total.senseQuestions, x.senseQuestions}}) {
      *sum += part;
    }
  }
  // With a single level, its row already is the total.
  if (f.levels.size() > 1) {
    out += "| all";
    for (int v : {total.entries, total.reviewed, total.passing, total.failed, total.awaiting, total.merged,
                  total.example, total.nuance, total.senses, total.senseQuestions}) {
      out += " | " + std::to_string(v);
    }
    out += " |\n";
  }
  if (!f.audits.empty()) {
    out += "\nAudits: a reviewer who wrote and reviewed none of them reads passing entries drawn at random against the\n"
           "same rubric (audit-*.jsonl beside the layer).\n\n";
    for (const AuthoredAudit& a : f.audits) {
      char share[16];
      // The share is rounded to a whole percent and is 0 when the audit has no lines: 17 of 20
      // gives "85 %".
      std::snprintf(share, sizeof share, "%.0f %%", a.total ? 100.0 * a.passing / a.total : 0.0);
      out += "- " + a.file + ": " + std::to_string(a.passing) + " of " + std::to_string(a.total) + " pass (" + share +
             ")\n";
    }
  }
  auto list = [&out](const char* title, const std::vector<std::string>& items) {
    if (items.empty()) return;
    out += std::string("\n") + title + "\n\n";
    for (const std::string& item : items) out += "- " + item + "\n";
  };
  list("Entries whose id the dictionary no longer holds (not merged):", f.missing);
  list("Nuance options that are not dictionary words (a question is asked only when a rival is one):",
       f.unknownOptions);
  list("Verdicts for ids the layer does not hold:", f.staleVerdicts);
  return out;
}

}  // namespace tesmel::tool
