/*
 * Builds the dictionary files from the open sources. It loads the sources and ranks SCOWL
 * candidates, by corpus counts when a frequency file is given. In rank order it glosses
 * candidates, skipping excluded ones and deriving -ly adverbs from adjectives, until levels ×
 * WORDS_PER_LEVEL entries exist. It then optionally replaces IPA with espeak-ng's, assigns levels
 * by rank, sorts the output in alphabetical runs, builds kin and nuance relations and merges the
 * authored layer over them. Finally it writes words.json, relations.json, optional recordings, an
 * optional review sample, and REPORT.md, whose figures come from one pass over the entries.
 */
#include "tools/dictgen/dictgen.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "engine/core/json_writer.h"
#include "engine/core/utf16.h"
#include "tools/dictgen/authored_merge.h"
#include "tools/dictgen/entry_builder.h"
#include "tools/dictgen/recordings.h"
#include "tools/dictgen/relations_builder.h"
#include "tools/dictgen/report.h"
#include "tools/dictgen/text.h"
#include "tools/dictgen/word_list.h"

namespace tesmel::tool {
namespace {

// The report lists this many commonest words with their first meaning.
constexpr std::size_t COMMONEST = 100;
// The number of entries drawn from each level for the blind review sample; a level with fewer
// entries gives all of them.
constexpr std::size_t REVIEW_PER_LEVEL = 10;
// Chunks are made of the words a learner meets first (the commonest this many).
constexpr std::size_t CHUNK_WORDS = 6000;

// Inside a level, runs of this many words (most common first) are alphabetical.
constexpr std::size_t RUN = 100;
// The SCOWL grades read for the candidates and the spelling variants.
constexpr int SCOWL_GRADES[] = {10, 20, 35, 40};

// Binary mode keeps newlines untranslated, so the bytes are the same on every platform. The stream
// is checked after close, so a failed open, write or flush is each returned as the error.
Status writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) return Error{"cannot write " + path};
  return success();
}

// A table of id, a tab and a value (`what` names the value in errors); # starts a comment.
Result<std::map<std::string, std::string, std::less<>>> readTable(const std::string& path, std::string_view what,
                                                                  std::string_view prefix) {
  std::map<std::string, std::string, std::less<>> out;
  // An empty path means the table was not given, which yields an empty map. Otherwise blank and #
  // lines are skipped, the first bad line stops with path:line, and a repeated id keeps its later
  // value.
  if (path.empty()) return out;
  std::ifstream file(path);
  if (!file) return Error{"cannot open " + path};
  std::string line;
  int lineNo = 0;
  while (std::getline(file, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split(line, "\t");
    if (f.size() != 2 || f[0].empty() || f[1].empty() || !startsWith(f[1], prefix)) {
      return Error{path + ":" + std::to_string(lineNo) + ": expected an id, a tab and " + std::string(what)};
    }
    out[f[0]] = f[1];
  }
  return out;
}

// Adjectives an -ly adverb may come from: quick(ly), happ(ily)y, tru(ly)e, probab(ly)le, bas(ically)ic.
std::vector<std::string> adjectivesOf(const std::string& adverb) {
  std::vector<std::string> out;
  // Words shorter than five letters, such as "only", are not taken as derived adverbs.
  if (!endsWith(adverb, "ly") || adverb.size() < 5) return out;
  std::string stem = adverb.substr(0, adverb.size() - 2);
  // Traced: "happily" gives happi, happy, happie; "probably" gives probab, probabe, probable;
  // "basically" gives basical, basicale, basic. The caller tries them in this order.
  out.push_back(stem);
  if (endsWith(stem, "i")) out.push_back(stem.substr(0, stem.size() - 1) + "y");
  out.push_back(stem + "e");
  if (endsWith(adverb, "bly") || endsWith(adverb, "ply") || endsWith(adverb, "tly")) {
    out.push_back(adverb.substr(0, adverb.size() - 1) + "e");
  }
  if (endsWith(adverb, "ically")) out.push_back(adverb.substr(0, adverb.size() - 4));
  return out;
}

// Entries are written in `order`, and id doubles as the word. levels.at() requires that every
// entry has a level.
std::string wordsJson(const std::vector<const BuiltEntry*>& order, const std::map<std::string, int, std::less<>>& levels) {
  JsonWriter w;
  w.beginArray();
  for (const BuiltEntry* e : order) {
    w.beginObject();
    w.key("id").value(e->id);
    w.key("word").value(e->id);
    w.key("level").value(levels.at(e->id));
    w.key("ipa").value(e->ipa);
    w.key("kana").value(e->kana);
    w.key("gloss").value(e->gloss);
    w.key("sections").beginArray();
    for (const EntrySection& s : e->sections) w.beginObject().key("h").value(s.heading).key("body").value(s.body).endObject();
    w.endArray();
    w.key("example").value(e->example);
    w.endObject();
  }
  w.endArray();
  return w.take() + "\n";
}

// The gloss's first meaning: after the first marker, up to the next meaning or part.
std::string firstMeaning(const std::string& gloss) {
  // "【名】A、B／【動】C" gives "A"; a gloss with no marker is returned whole.
  std::size_t open = gloss.find("】");
  if (open == std::string::npos) return gloss;
  std::string rest = gloss.substr(open + std::string_view("】").size());
  for (std::string_view end : {"、", "／"}) {
    if (std::size_t at = rest.find(end); at != std::string::npos) rest.resize(at);
  }
  return rest;
}

// The blind review's sample: REVIEW_PER_LEVEL entries of each level, drawn with `seed` by a
// partial Fisher-Yates shuffle over a Mersenne Twister (the same draw on every platform),
// written as the card shows them and nothing else.
std::string reviewSample(const std::vector<const BuiltEntry*>& order, const std::map<std::string, int, std::less<>>& levels,
                         int seed) {
  // One generator serves all levels in turn, so a change in the size of one level's pool shifts
  // the draws of every later level.
  std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
  std::string out = "# Gloss sample, seed " + std::to_string(seed) + "\n";
  for (int level = 1; level <= LEVELS; ++level) {
    std::vector<const BuiltEntry*> pool;
    for (const BuiltEntry* e : order) {
      if (levels.at(e->id) == level) pool.push_back(e);
    }
    for (std::size_t k = 0; k < REVIEW_PER_LEVEL && k < pool.size(); ++k) {
      // j is drawn from [k, size) and swapped into slot k, so the first k + 1 slots hold distinct
      // entries of the pool.
      std::size_t j = k + static_cast<std::size_t>(rng() % (pool.size() - k));
      std::swap(pool[k], pool[j]);
      const BuiltEntry& e = *pool[k];
      char name[8];
      std::snprintf(name, sizeof name, "Lv.%02d", level);
      out += "\n## " + e.id + " (" + name + ")\n\n" + e.gloss + "\n";
      for (const EntrySection& section : e.sections) out += "\n### " + section.heading + "\n\n" + section.body + "\n";
    }
  }
  return out;
}

int markerCount(const std::string& gloss) {
  int n = 0;
  // Searching again from at + 1 is enough, because no later byte of a UTF-8 character can start
  // the marker.
  for (std::size_t at = gloss.find("【"); at != std::string::npos; at = gloss.find("【", at + 1)) ++n;
  return n;
}

}  // namespace

Status runDictgen(const DictgenOptions& options) {
  // The sources are loaded one after another, and the first failure is returned.
  auto hand = readTable(options.handGlosses, "a gloss starting with 【", "【");
  if (!hand) return Error{hand.error()};
  auto excluded = readTable(options.excludedWords, "the reason", "");
  if (!excluded) return Error{excluded.error()};
  Result<FreeDict> freeDict = loadFreeDict(options.freeDictIndex, options.freeDictData);
  if (!freeDict) return Error{freeDict.error()};
  Result<Edict> edict = Edict::load(options.edict);
  if (!edict) return Error{edict.error()};
  Result<WordNet> wordnet = WordNet::load(options.wordnetDir);
  if (!wordnet) return Error{wordnet.error()};
  Result<CmuLexicon> cmu = loadCmu(options.cmu);
  if (!cmu) return Error{cmu.error()};

  bool corpus = !options.frequencies.empty();
  CorpusCounts counts;
  if (corpus) {
    Result<CorpusCounts> read = readCorpus(options.frequencies);
    if (!read) return Error{read.error()};
    counts = std::move(*read);
  }
  std::vector<int> grades(std::begin(SCOWL_GRADES), std::end(SCOWL_GRADES));
  Result<std::vector<Candidate>> candidates = readCandidates(options.scowlDir, grades, *wordnet, counts);
  if (!candidates) return Error{candidates.error()};
  if (corpus) addFrequencies(*candidates, counts, *wordnet, readNames(options.scowlDir, *wordnet));
  rankCandidates(*candidates);

  std::map<std::string, std::string, std::less<>> variants = readSpellingVariants(options.scowlDir, grades);
  Sources sources{*freeDict, *edict, *wordnet, *cmu, *hand, &variants};
  std::set<std::string, std::less<>> firstWords;
  // Chunks are limited to the lower-cased ids of the top CHUNK_WORDS ranked candidates.
  for (std::size_t i = 0; i < candidates->size() && i < CHUNK_WORDS; ++i) firstWords.insert(lowerAscii((*candidates)[i].id));
  ChunkIndex chunks = chunksWithin(buildChunkIndex(sources), firstWords, *wordnet);
  // 12 levels give 12000 entries.
  std::size_t wanted = static_cast<std::size_t>(options.levels * WORDS_PER_LEVEL);
  std::vector<BuiltEntry> built;
  built.reserve(wanted);
  std::map<std::string, std::string, std::less<>> how;  // id -> hand, derived, edict
  // Failed builds are cached as nullopt too, so an adjective shared by several adverbs is built
  // only once.
  std::map<std::string, std::optional<BuiltEntry>, std::less<>> adjectiveCache;
  std::vector<std::pair<std::string, std::string>> removed;  // id, reason
  for (const Candidate& c : *candidates) {
    // Candidates arrive in rank order, so an entry's index in `built` is its rank among the
    // glossed words.
    if (built.size() == wanted) break;
    if (std::string reason = exclusionReason(c.id, *wordnet, *excluded, *hand); !reason.empty()) {
      removed.emplace_back(c.id, std::move(reason));
      continue;
    }
    std::optional<BuiltEntry> entry = buildEntry(c.id, sources, chunks);
    if (entry) {
      // Only hand, edict and derived are recorded; a word glossed from FreeDict has no entry in
      // `how`.
      if (hand->count(c.id) > 0) how[c.id] = "hand";
      else if (freeDict->count(c.id) == 0) how[c.id] = "edict";
    } else if (wordnet->isLemma(c.id, 'r')) {
      for (const std::string& adj : adjectivesOf(c.id)) {
        auto cached = adjectiveCache.find(adj);
        if (cached == adjectiveCache.end()) {
          cached = adjectiveCache.emplace(adj, buildEntry(adj, sources, chunks)).first;
        }
        if (cached->second && (entry = deriveAdverb(c.id, *cached->second, sources))) {
          how[c.id] = "derived";
          break;
        }
      }
    }
    if (entry) built.push_back(std::move(*entry));
  }
  if (built.size() < wanted) {
    return Error{"only " + std::to_string(built.size()) + " words could be glossed; " + std::to_string(wanted) + " wanted"};
  }

  // Pronunciations from espeak-ng's American voice; FreeDict's or festlex's IPA where it gives none.
  if (options.espeakIpa) {
    std::vector<std::string> ids;
    for (const BuiltEntry& e : built) ids.push_back(e.id);
    Result<std::vector<std::string>> ipa = espeakIpa(ids);
    if (!ipa) return Error{ipa.error()};
    // (*ipa)[i] belongs to built[i] because the ids were collected in the same order. An empty
    // American form keeps the FreeDict or festlex IPA.
    for (std::size_t i = 0; i < built.size(); ++i) {
      std::string american = americanIpa((*ipa)[i], built[i].id);
      if (american.empty()) continue;
      built[i].ipa = displayIpa(american);
      built[i].ipaFromEspeak = true;
    }
  }

  // Levels by rank; inside a level, alphabetical runs.
  std::map<std::string, int, std::less<>> levels;
  std::vector<const BuiltEntry*> order;
  for (std::size_t i = 0; i < built.size(); ++i) {
    // Index 1500 gives level 2, because 1500 / 1000 + 1 = 2.
    levels[built[i].id] = static_cast<int>(i / WORDS_PER_LEVEL) + 1;
    order.push_back(&built[i]);
  }
  // RUN divides WORDS_PER_LEVEL, 100 into 1000, so no run crosses a level boundary; ids are
  // compared by UTF-16 order.
  for (std::size_t start = 0; start < order.size(); start += RUN) {
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(start),
              order.begin() + static_cast<std::ptrdiff_t>(std::min(start + RUN, order.size())),
              [](const BuiltEntry* a, const BuiltEntry* b) { return core::lessUtf16(a->id, b->id); });
  }

  DictIndex dict;
  // dict and order hold pointers into `built`, which is not resized from here on.
  for (const BuiltEntry& e : built) dict[e.id] = {&e, levels.at(e.id)};
  std::map<std::string, Relation, std::less<>> relations;
  for (auto& [id, kin] : buildKin(dict, *wordnet)) relations[id].kin = std::move(kin);
  for (const BuiltEntry& e : built) {
    if (auto n = buildNuance(e.id, dict, *wordnet, *edict)) relations[e.id].nuance = std::move(*n);
  }
  // This must follow buildNuance because the merge clears the generated nuance of passing words.
  // It also rewrites glosses and sections that words.json and the figures below read.
  Result<AuthoredFigures> authored = applyAuthoredLayer(options.authoredDir, *wordnet, built, relations);
  if (!authored) return Error{authored.error()};
  // Relations are written in the same order as words.json.
  std::vector<std::string> ids;
  for (const BuiltEntry* e : order) ids.push_back(e->id);

  std::error_code ec;
  std::filesystem::create_directories(options.outDir, ec);
  if (ec) return Error{"cannot create " + options.outDir + ": " + ec.message()};
  std::string words = wordsJson(order, levels);
  std::string relationsText = writeRelations(ids, relations);
  if (Status s = writeFile(options.outDir + "/words.json", words); !s) return s;
  if (Status s = writeFile(options.outDir + "/relations.json", relationsText); !s) return s;
  if (options.recordings) {
    auto known = [&](const std::string& w) { return dict.count(w) > 0; };
    if (Status s = writeRecordings(options.outDir + "/pron", RecordingTools{}, options.generatedDay, known); !s) return s;
  }

  ReportFigures figures;
  figures.removed = std::move(removed);
  figures.corpusRanking = corpus;
  figures.sources = split(options.sourcesNote, "\n");
  figures.sources.erase(std::remove(figures.sources.begin(), figures.sources.end(), ""), figures.sources.end());
  figures.wordsBytes = words.size();
  figures.relationsBytes = relationsText.size();
  figures.reviewSeed = REVIEW_SEED;
  figures.reviewSample = reviewSamplePath(REVIEW_SEED);
  // The first COMMONEST entries of `built` are the highest ranked.
  for (std::size_t i = 0; i < built.size() && i < COMMONEST; ++i) {
    figures.commonest.emplace_back(built[i].id, firstMeaning(built[i].gloss));
  }
  for (const BuiltEntry& e : built) {
    std::string lead = firstMeaning(e.gloss);
    if (isKatakanaWord(lead)) {
      ++figures.katakanaLeads;
      figures.copyLeads += isKatakanaCopy(lead, e.id) ? 1 : 0;
    }
    if (e.ipaFromEspeak) ++figures.ipaEspeak;
    else if (e.ipa.empty()) ++figures.ipaNone;
    else ++figures.ipaFallback;
    // Each adjective part of the gloss is split into meanings, and each meaning is counted by its
    // ending.
    for (const std::string& piece : split(e.gloss, "／")) {
      if (!startsWith(piece, "【形】")) continue;
      for (const std::string& m : split(std::string_view(piece).substr(std::string_view("【形】").size()), "、")) {
        if (endsWith(m, "ている")) ++figures.adjectiveState;
        else if (endsWith(m, "な")) ++figures.adjectiveNa;
        else if (endsWith(m, "の")) ++figures.adjectiveNo;
        else ++figures.adjectivePlain;
      }
    }
    // This counts entries whose only section restates the id as its first meaning.
    if (e.sections.size() == 1 && e.sections[0].body == "**" + e.id + "** ＝ **" + lead + "**") ++figures.echoCores;
    LevelFigures& l = figures.levels[static_cast<std::size_t>(levels.at(e.id) - 1)];
    ++l.entries;
    l.ipa += e.ipa.empty() ? 0 : 1;
    l.kana += e.kana.empty() ? 0 : 1;
    bool several = std::any_of(e.sections.begin(), e.sections.end(), [](const EntrySection& s) { return s.heading == "多義マップ"; });
    // An authored card has no sense map: its sense object or a gloss of several meanings says it.
    if (e.authored) {
      auto r = relations.find(e.id);
      several = (r != relations.end() && r->second.senses) || e.gloss.find("、") != std::string::npos ||
                e.gloss.find("／") != std::string::npos;
    }
    l.senses += several ? 1 : 0;
    l.chunks += e.chunks > 0 ? 1 : 0;
    auto r = relations.find(e.id);
    if (r != relations.end()) {
      l.kin += r->second.kin.empty() ? 0 : 1;
      l.nuance += r->second.nuance ? 1 : 0;
      l.sense += r->second.senses ? 1 : 0;
      figures.kinReferences += static_cast<int>(r->second.kin.size());
    }
    auto h = how.find(e.id);
    if (h != how.end()) {
      l.handWritten += h->second == "hand" ? 1 : 0;
      l.derived += h->second == "derived" ? 1 : 0;
      l.edictOnly += h->second == "edict" ? 1 : 0;
    }
    // Marker counts are bucketed into 1 to 4; none counts as 1, and more than four count as 4.
    figures.markers[static_cast<std::size_t>(std::clamp(markerCount(e.gloss), 1, 4))]++;
    figures.glossesWithEnglish += hasAsciiLetter(e.gloss) ? 1 : 0;
    std::size_t units = core::toUtf16(e.gloss).size();
    // A shortestGloss of 0 means nothing has been measured yet; lengths are in UTF-16 units.
    figures.shortestGloss = figures.shortestGloss == 0 ? units : std::min(figures.shortestGloss, units);
    figures.longestGloss = std::max(figures.longestGloss, units);
    // Section counts are bucketed into 2 to 6.
    figures.sectionCounts[std::clamp<std::size_t>(e.sections.size(), 2, 6)]++;
  }
  if (!options.reviewSampleOut.empty()) {
    if (Status st = writeFile(options.reviewSampleOut, reviewSample(order, levels, REVIEW_SEED)); !st) return st;
  }
  // The authored section is appended after the main report.
  return writeFile(options.outDir + "/REPORT.md", reportMarkdown(figures) + authoredReportMarkdown(*authored));
}

}  // namespace tesmel::tool
