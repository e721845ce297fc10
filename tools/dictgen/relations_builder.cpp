#include "tools/dictgen/relations_builder.h"

#include <algorithm>
#include <set>

#include "engine/core/json_writer.h"
#include "engine/core/utf16.h"
#include "tools/dictgen/text.h"

namespace tesmel::tool {
namespace {

constexpr std::size_t MAX_RIVALS = 3;
// Near-synonyms are looked for in the word's commonest senses only.
constexpr std::size_t NUANCE_SENSES = 2;

bool isLinkSymbol(std::string_view symbol) { return symbol == "+" || symbol == "\\" || symbol == "<"; }

// Every Japanese meaning an entry holds, in any part.
std::set<std::string> meanings(const BuiltEntry& entry) {
  std::set<std::string> out;
  for (const Part& p : entry.parts) {
    for (const Sense& s : p.senses) out.insert(s.japanese.begin(), s.japanese.end());
  }
  return out;
}

bool sharesKanji(const std::string& a, const std::string& b) {
  std::u32string x = codePoints(a);
  for (char32_t c : codePoints(b)) {
    if (isKanji(c) && x.find(c) != std::u32string::npos) return true;
  }
  return a.find(b) != std::string::npos || b.find(a) != std::string::npos;
}

// The part of speech WordNet tags most often for the word (nouns first on a tie).
char mainPos(const std::string& word, const WordNet& wordnet) {
  char best = 0;
  int bestCount = -1;
  for (char pos : {'n', 'v', 'a', 'r'}) {
    std::vector<WnSense> senses = wordnet.senses(word, pos);
    if (senses.empty()) continue;
    int count = 0;
    for (const WnSense& s : senses) count += s.count;
    if (count > bestCount) {
      best = pos;
      bestCount = count;
    }
  }
  return best;
}

// The synset is one of the word's first MAIN_SENSES senses in its main part of speech
// (better the bettor is not better's main sense; letter the lessor is not letter's).
bool isMainSense(const std::string& word, char pos, const WnSynset* synset, const WordNet& wordnet) {
  if (pos != mainPos(word, wordnet)) return false;
  std::vector<WnSense> senses = wordnet.senses(word, pos);
  for (std::size_t i = 0; i < senses.size() && i < MAIN_SENSES; ++i) {
    if (senses[i].synset == synset) return true;
  }
  return false;
}

// EDICT gives the Japanese meaning for one of the rivals (its entry lists the rival's word).
bool edictNamesRival(const std::string& japanese, const std::vector<std::string>& rivals, const Edict& edict) {
  std::vector<const EdictEntry*> entries = edict.lookup(japanese);
  for (std::string_view suffix : {"する", "な", "の"}) {
    if (entries.empty() && endsWith(japanese, suffix)) entries = edict.lookup(japanese.substr(0, japanese.size() - suffix.size()));
  }
  for (const EdictEntry* e : entries) {
    for (const EdictSense& sense : e->senses) {
      for (const std::string& g : sense.glosses) {
        if (std::find(rivals.begin(), rivals.end(), glossKey(g)) != rivals.end()) return true;
      }
    }
  }
  return false;
}

const Part* partFor(const BuiltEntry& entry, char pos) {
  for (const Part& p : entry.parts) {
    if (p.wordnetPos == pos) return &p;
  }
  return nullptr;
}

}  // namespace

std::map<std::string, std::vector<std::string>, std::less<>> buildKin(const DictIndex& dict, const WordNet& wordnet) {
  std::map<std::string, std::set<std::string>, std::less<>> links;
  auto link = [&](const std::string& a, const std::string& b) {
    if (a == b || dict.count(a) == 0 || dict.count(b) == 0) return;
    links[a].insert(b);
    links[b].insert(a);
  };
  for (const auto& [id, word] : dict) {
    std::string lemma = lowerAscii(id);
    if (lemma != id) continue;  // months and "I" have no family
    for (char pos : {'n', 'v', 'a', 'r'}) {
      if (pos != mainPos(lemma, wordnet)) continue;
      std::vector<WnSense> senses = wordnet.senses(lemma, pos);
      for (std::size_t i = 0; i < senses.size() && i < MAIN_SENSES; ++i) {
        const WnSynset& s = *senses[i].synset;
        for (const WnPointer& p : s.pointers) {
          if (!isLinkSymbol(p.symbol) || p.sourceWord == 0) continue;
          std::size_t source = static_cast<std::size_t>(p.sourceWord - 1);
          if (source >= s.words.size() || lowerAscii(s.words[source]) != lemma) continue;
          const WnSynset* target = wordnet.synset(p.pos, p.target);
          if (target == nullptr || p.targetWord < 1 || static_cast<std::size_t>(p.targetWord) > target->words.size()) continue;
          std::string other = lowerAscii(target->words[static_cast<std::size_t>(p.targetWord - 1)]);
          if (isMainSense(other, p.pos, target, wordnet)) link(lemma, other);
        }
      }
    }
    // Regular families WordNet leaves out, only between lemmas of the right parts of speech
    // and stems long enough not to be chance spellings (on/only, ear/early, it/unit).
    if (lemma.size() >= 4 && wordnet.isLemma(lemma, 'a')) {
      std::string stem = endsWith(lemma, "y") ? lemma.substr(0, lemma.size() - 1) + "i" : lemma;
      if (wordnet.isLemma(stem + "ly", 'r')) link(lemma, stem + "ly");
      // A -ness noun only when it is no commoner word of its own (business is no longer busyness).
      if (wordnet.isLemma(stem + "ness", 'n') && wordnet.totalCount(stem + "ness") <= wordnet.totalCount(lemma)) {
        link(lemma, stem + "ness");
      }
      if (wordnet.isLemma("un" + lemma, 'a')) link(lemma, "un" + lemma);
    }
  }
  std::map<std::string, std::vector<std::string>, std::less<>> kin;
  for (auto& [id, set] : links) {
    std::vector<std::string> list(set.begin(), set.end());
    std::sort(list.begin(), list.end(), [&](const std::string& a, const std::string& b) {
      int la = dict.at(a).level, lb = dict.at(b).level;
      if (la != lb) return la < lb;
      return core::lessUtf16(a, b);
    });
    if (list.size() > MAX_KIN) list.resize(MAX_KIN);
    kin.emplace(id, std::move(list));
  }
  return kin;
}

std::optional<Nuance> buildNuance(const std::string& id, const DictIndex& dict, const WordNet& wordnet,
                                  const Edict& edict) {
  const BuiltEntry& entry = *dict.at(id).entry;
  if (entry.parts.empty() || entry.parts[0].wordnetPos == 0) return std::nullopt;
  const Part& part = entry.parts[0];
  char pos = part.wordnetPos;
  std::vector<WnSense> senses = wordnet.senses(lowerAscii(id), pos);
  for (std::size_t i = 0; i < senses.size() && i < NUANCE_SENSES; ++i) {
    std::vector<std::string> rivals;
    for (const std::string& w : senses[i].synset->words) {
      std::string other = lowerAscii(w);
      if (other == id || dict.count(other) == 0 || std::find(rivals.begin(), rivals.end(), other) != rivals.end()) continue;
      const BuiltEntry& rival = *dict.at(other).entry;
      if (partFor(rival, pos) == nullptr) continue;
      rivals.push_back(other);
    }
    if (rivals.size() < 2) continue;
    if (rivals.size() > MAX_RIVALS) rivals.resize(MAX_RIVALS);
    // The prompt is a meaning of this word that no rival carries in any sense: then exactly
    // one option is right.
    std::set<std::string> taken;
    for (const std::string& r : rivals) {
      std::set<std::string> m = meanings(*dict.at(r).entry);
      taken.insert(m.begin(), m.end());
    }
    // The prompt comes from the senses whose definition matches the shared synset, so that
    // the question is about the meaning the options share (start as 始める, not びくっとする);
    // entries without definitions (EDICT, written by hand) use all their senses.
    bool defined = std::any_of(part.senses.begin(), part.senses.end(), [](const Sense& s) { return !s.definition.empty(); });
    for (const Sense& s : part.senses) {
      if (defined && sharedWords(s.definition, *senses[i].synset) == 0) continue;
      for (const std::string& j : s.japanese) {
        if (taken.count(j) > 0 || isKatakanaWord(j)) continue;
        // Sharing a kanji with a rival's meaning (収集する, 集める) would make that rival
        // look right too.
        bool close = std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return sharesKanji(t, j); });
        if (close || edictNamesRival(j, rivals, edict)) continue;
        Nuance n;
        n.prompt = "ほかの語と違い、「**" + j + "**」の意味でも使う";
        n.options.push_back(id);
        for (std::size_t r = 0; r < rivals.size(); ++r) {
          n.options.push_back(rivals[r]);
          n.rivals.push_back(static_cast<int>(r + 1));
        }
        return n;
      }
    }
  }
  return std::nullopt;
}

std::string writeRelations(const std::vector<std::string>& order,
                           const std::map<std::string, Relation, std::less<>>& relations) {
  std::string out = "{\"version\":1,\"words\":{\n";
  bool first = true;
  for (const std::string& id : order) {
    auto it = relations.find(id);
    if (it == relations.end() || (!it->second.nuance && !it->second.senses && it->second.kin.empty())) continue;
    if (!first) out += ",\n";
    first = false;
    JsonWriter w;
    w.beginObject();
    if (const auto& n = it->second.nuance) {
      w.key("n").beginObject().key("q").value(n->prompt).key("o").beginArray();
      for (const std::string& o : n->options) w.value(o);
      w.endArray().key("a").value(n->answer);
      if (!n->rivals.empty()) {
        w.key("h").beginArray();
        for (int h : n->rivals) w.value(h);
        w.endArray();
      }
      w.endObject();
    }
    if (const auto& s = it->second.senses) {
      w.key("s").beginObject().key("o").beginArray();
      for (const std::string& h : s->headings) w.value(h);
      w.endArray().key("q").beginArray();
      for (const SenseQuestion& q : s->questions) {
        w.beginObject().key("i").value(q.sense).key("e").value(q.english).key("j").value(q.japanese).endObject();
      }
      w.endArray().endObject();
    }
    if (!it->second.kin.empty()) {
      w.key("k").beginArray();
      for (const std::string& k : it->second.kin) w.value(k);
      w.endArray();
    }
    w.endObject();
    appendJsonString(out, id);
    out += ":" + w.text();
  }
  out += "\n}}\n";
  return out;
}

}  // namespace tesmel::tool
