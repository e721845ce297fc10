#include "tools/dictgen/entry_builder.h"

#include <algorithm>
#include <set>

#include "engine/core/utf16.h"
#include "tools/dictgen/text.h"

namespace tesmel::tool {
namespace {

constexpr std::size_t MAX_PARTS = 3;
constexpr std::size_t MAX_CHUNKS = 5;
constexpr std::size_t MAX_MAP_SENSES = 6;
constexpr std::size_t MAX_MEANING_LENGTH = 14;
// A longer English definition is no core line.
constexpr std::size_t MAX_DEFINITION_LENGTH = 90;
constexpr std::size_t MIN_DEFINITION_WORDS = 3;
// Function parts (prepositions, pronouns...) are what such words are for; WordNet has no
// counts for them, so they go first.
constexpr double FUNCTION_WEIGHT = 1e6;

struct PosInfo {
  std::string_view marker;
  char wordnetPos;
};

std::optional<PosInfo> freeDictPos(std::string_view tag, bool calendar) {
  if (tag == "n") return PosInfo{"名", 'n'};
  if (tag == "v") return PosInfo{"動", 'v'};
  if (tag == "adj") return PosInfo{"形", 'a'};
  if (tag == "adv") return PosInfo{"副", 'r'};
  if (tag == "preposition") return PosInfo{"前", 0};
  if (tag == "pronoun") return PosInfo{"代名", 0};
  if (tag == "conjunction") return PosInfo{"接続", 0};
  if (tag == "interjection") return PosInfo{"間投", 0};
  if (tag == "determiner") return PosInfo{"形", 0};
  if (tag == "article") return PosInfo{"冠", 0};
  if (tag == "numeral") return PosInfo{"名", 0};
  if (tag == "pn" && calendar) return PosInfo{"名", 'n'};
  return std::nullopt;
}

std::optional<PosInfo> edictPos(const EdictSense& sense) {
  for (const std::string& t : sense.tags) {
    if (t == "n" || t == "n-adv" || t == "n-t") return PosInfo{"名", 'n'};
    if (startsWith(t, "v1") || startsWith(t, "v5") || t == "vk" || t == "vs-i" || t == "vz") return PosInfo{"動", 'v'};
    if (t == "adj-i" || t == "adj-na" || t == "adj-pn" || t == "adj-t" || t == "adj-f") return PosInfo{"形", 'a'};
    if (t == "adv" || t == "adv-to") return PosInfo{"副", 'r'};
    if (t == "int") return PosInfo{"間投", 0};
    if (t == "conj") return PosInfo{"接続", 0};
    if (t == "pn") return PosInfo{"代名", 0};
  }
  return std::nullopt;
}

bool senseHas(const EdictSense& sense, std::initializer_list<std::string_view> tags) {
  return std::any_of(sense.tags.begin(), sense.tags.end(), [&](const std::string& t) {
    return std::find(tags.begin(), tags.end(), t) != tags.end();
  });
}

// Notes that keep an EDICT sense from being a plain meaning of the word.
bool isNote(std::string_view tag) {
  return tag == "abbr" || tag == "vulg" || tag == "X" || tag == "sl" || tag == "arch" || tag == "obs" ||
         tag == "obsc" || tag == "derog" || tag == "sens" || tag == "male-sl" || tag == "rare" || tag == "net-sl" ||
         tag == "dated" || tag == "poet";
}

// Colloquial, slangy, dated, poetic or rare words, and irregular spellings: a meaning, but
// not the first one.
const std::initializer_list<std::string_view> MARKED_REGISTER = {
    "col", "sl", "net-sl", "male-sl", "arch", "obs", "obsc", "dated", "poet", "rare", "iK", "oK", "ik", "ok", "ateji", "io"};
const std::initializer_list<std::string_view> KEIGO = {"hon", "hum", "pol"};

// Native words with a discriminatory sense are left out whatever the sense (きちがい, 部落);
// a loanword only when that is its first sense (ピザ is pizza first, a slur only in net
// slang). Words whose main meaning is vulgar go too; a vulgar later sense (息子, 食う) does
// not spoil the word.
bool entryIsUnfit(const EdictEntry& e) {
  if (e.senses.empty() || senseHas(e.senses[0], {"vulg", "X", "derog", "sens"})) return true;
  return !isKatakanaWord(e.display()) && (e.hasTag("derog") || e.hasTag("sens"));
}

// How EDICT knows a Japanese word as a translation of an English one, judged on the sense
// that lists the English word.
struct Confirmation {
  int level = 0;        // FIRST_COMMON, FIRST_RARE, LATER_ONLY or 0 (EDICT does not list the word)
  bool vulgar = false;  // the only senses that list the word are vulgar
  bool marked = false;  // colloquial, dated, rare or irregularly spelt
  bool keigo = false;   // honorific, humble or polite
  bool common = false;  // some entry of the word is common
  bool firstGloss = false;  // the word is the first gloss of that sense (時計, not 腕時計, for watch)
};
constexpr int FIRST_COMMON = 3;  // a common entry's first sense (時計 for watch)
constexpr int FIRST_RARE = 2;    // a rare entry's first sense
constexpr int LATER_ONLY = 1;    // only a later sense: the word means something else first (度 for time)

Confirmation confirmation(const std::string& japanese, const std::string& id, const Edict& edict) {
  Confirmation out;
  bool cleanSense = false;
  bool anySense = false;
  std::string key = lowerAscii(id);
  std::vector<const EdictEntry*> entries = edict.lookup(japanese);
  // A shown form (提案する, 静かな, 既婚の) is confirmed through its stem.
  for (std::string_view suffix : {"する", "な", "の"}) {
    if (entries.empty() && endsWith(japanese, suffix)) entries = edict.lookup(japanese.substr(0, japanese.size() - suffix.size()));
  }
  for (const EdictEntry* e : entries) {
    out.common = out.common || e->common;
    for (std::size_t s = 0; s < e->senses.size(); ++s) {
      const EdictSense& sense = e->senses[s];
      bool lists = std::any_of(sense.glosses.begin(), sense.glosses.end(), [&](const std::string& g) { return glossKey(g) == key; });
      if (!lists) continue;
      anySense = true;
      if (senseHas(sense, {"vulg", "X", "derog", "sens"})) continue;
      cleanSense = true;
      int level = s > 0 ? LATER_ONLY : e->common ? FIRST_COMMON : FIRST_RARE;
      if (level < out.level) continue;
      bool marked = senseHas(sense, MARKED_REGISTER) || senseHas(e->senses[0], MARKED_REGISTER);
      bool keigo = senseHas(sense, KEIGO);
      bool first = glossKey(sense.glosses.front()) == key;
      // Of two equal confirmations the plain one counts.
      if (level > out.level || (out.marked && !marked) || (out.keigo && !keigo)) {
        out.marked = marked;
        out.keigo = keigo;
      }
      out.firstGloss = (level > out.level ? false : out.firstGloss) || first;
      out.level = level;
    }
  }
  out.vulgar = anySense && !cleanSense;
  return out;
}

bool soundsLike(std::string_view word, std::string_view katakana);

// A katakana copy of the English word (ベター for better): its sound, not a meaning to learn.
bool isCopy(const std::string& japanese, const std::string& id) {
  std::string_view word = japanese;
  for (std::string_view suffix : {"な", "の", "する"}) {
    if (endsWith(word, suffix)) word.remove_suffix(suffix.size());
  }
  return isKatakanaWord(word) && soundsLike(id, word);
}

bool mixesKatakanaAndKanji(std::string_view text) {
  std::u32string cps = codePoints(text);
  return std::any_of(cps.begin(), cps.end(), isKatakana) && std::any_of(cps.begin(), cps.end(), isKanji);
}

// The parts of speech EDICT gives a Japanese word ("動" for verbs and suru-nouns).
std::set<std::string> edictClasses(const std::string& japanese, const Edict& edict) {
  std::set<std::string> classes;
  for (const EdictEntry* e : edict.lookup(japanese)) {
    for (const EdictSense& sense : e->senses) {
      for (const std::string& t : sense.tags) {
        if (t == "n" || t == "n-adv" || t == "n-t" || t == "adj-no" || t == "num") classes.insert("名");
        if (startsWith(t, "v1") || startsWith(t, "v5") || t == "vk" || t == "vz" || startsWith(t, "vs")) classes.insert("動");
        if (t == "adj-i" || t == "adj-na" || t == "adj-pn" || t == "adj-t" || t == "adj-f") classes.insert("形");
        if (t == "adv" || t == "adv-to") classes.insert("副");
      }
    }
  }
  return classes;
}

// A verb in a noun part (run 走る) or a plain noun in a verb part (unify 一つ) translates
// another part of speech; adjective parts are judged by adjectiveForm.
bool fitsPart(const std::string& japanese, std::string_view marker, const Edict& edict) {
  std::set<std::string> classes = edictClasses(japanese, edict);
  if (classes.empty()) return true;
  if (marker == "名") return !(classes.size() == 1 && classes.count("動") == 1);
  if (marker == "動") return classes.count("動") > 0;
  return true;
}

// The state a verb describes, as an adjective: 生きる -> 生きている, 眠る -> 眠っている,
// 熟睡 (a suru-noun) -> 熟睡している; empty for other words.
std::string stateForm(const std::string& japanese, const EdictEntry& e) {
  if (e.hasTag("vs") && !endsWith(japanese, "する")) return japanese + "している";
  std::u32string cps = codePoints(japanese);
  if (cps.size() < 2) return {};
  std::string stem;
  for (std::size_t i = 0; i + 1 < cps.size(); ++i) appendUtf8(stem, cps[i]);
  char32_t last = cps.back();
  if (e.hasTag("v1") && last == U'る') return stem + "ている";
  static const std::map<char32_t, std::string_view> TE = {{U'う', "って"}, {U'つ', "って"}, {U'る', "って"},
                                                          {U'む', "んで"}, {U'ぶ', "んで"}, {U'ぬ', "んで"},
                                                          {U'く', "いて"}, {U'ぐ', "いで"}, {U'す', "して"}};
  bool godan = std::any_of(e.senses.begin(), e.senses.end(), [](const EdictSense& s) {
    return std::any_of(s.tags.begin(), s.tags.end(), [](const std::string& t) { return startsWith(t, "v5"); });
  });
  auto te = TE.find(last);
  if (!godan || te == TE.end()) return {};
  if (e.hasTag("v5k-s")) return stem + "っている";  // 行く -> 行っている
  return stem + std::string(te->second) + "いる";
}

// An adjective as Japanese puts it before a noun: 静か -> 静かな, 既婚 -> 既婚の, 大きい as it
// is, a verb as the state it describes (生きる -> 生きている), a plain noun with の (南の).
// Forms EDICT does not know (静かな, 耳の聞こえない) are taken as they stand.
std::optional<std::string> adjectiveForm(const std::string& japanese, const std::vector<const EdictEntry*>& known) {
  if (known.empty()) return japanese;
  bool plain = false, na = false, no = false;
  for (const EdictEntry* e : known) {
    plain = plain || e->hasTag("adj-i") || e->hasTag("adj-ix") || e->hasTag("adj-pn") || e->hasTag("adj-t") ||
            e->hasTag("adj-f");
    na = na || e->hasTag("adj-na");
    no = no || e->hasTag("adj-no");
  }
  if (plain) return japanese;
  if (na) return endsWith(japanese, "な") ? japanese : japanese + "な";
  if (no) return endsWith(japanese, "の") ? japanese : japanese + "の";
  for (const EdictEntry* e : known) {
    if (std::string state = stateForm(japanese, *e); !state.empty()) return state;
  }
  // EDICT knows the phrase only as an expression or interjection (びっくりした): as it stands.
  bool other = std::any_of(known.begin(), known.end(), [](const EdictEntry* e) {
    return std::any_of(e->senses.begin(), e->senses.end(), [](const EdictSense& s) {
      return std::any_of(s.tags.begin(), s.tags.end(), [](const std::string& t) {
        return t == "n" || t == "n-adv" || t == "n-t" || t == "pn" || startsWith(t, "v") || t == "adv" || t == "suf" || t == "pref";
      });
    });
  });
  if (!other) return japanese;
  // A verb without a state form modifies a noun as it stands (値する, not 値するの).
  bool verb = std::any_of(known.begin(), known.end(), [](const EdictEntry* e) {
    return std::any_of(e->senses.begin(), e->senses.end(), [](const EdictSense& s) {
      return std::any_of(s.tags.begin(), s.tags.end(), [](const std::string& t) { return startsWith(t, "v") && t != "vs"; });
    });
  });
  if (verb && std::none_of(known.begin(), known.end(), [](const EdictEntry* e) {
        return e->hasTag("n") || e->hasTag("n-adv") || e->hasTag("n-t") || e->hasTag("pn");
      })) {
    return japanese;
  }
  // A noun used before a noun (南の for southern): a last resort, see rankedStanding.
  return endsWith(japanese, "の") ? japanese : japanese + "の";
}

// A noun in an adjective part, shown with の: right for southern (南の), wrong for married
// (結婚の) when a real adjective is there, so it leads only when nothing else does.
bool nounAsAdjective(const std::string& japanese, const Edict& edict) {
  std::vector<const EdictEntry*> known = edict.lookup(japanese);
  if (known.empty()) return false;
  std::optional<std::string> form = adjectiveForm(japanese, known);
  if (!form || *form != japanese + "の") return false;
  return std::none_of(known.begin(), known.end(), [](const EdictEntry* e) { return e->hasTag("adj-no"); });
}

// A translation as shown: usually-kana words in kana, suru-verbs with する, adjectives with
// な or の, notes in full-width brackets; nothing for tokens that would mislead (English,
// unknown kanji strings, discriminatory words). `marker` is the part it translates.
std::optional<std::string> cleanJapanese(std::string_view raw, std::string_view marker, const Edict& edict) {
  bool verb = marker == "動";
  std::string t(trim(raw));
  if (t.empty() || hasAsciiLetter(t) || t.find('?') != std::string::npos) return std::nullopt;
  std::string out;
  for (char32_t c : codePoints(t)) {
    if (c == U'(') c = U'（';
    if (c == U')') c = U'）';
    if (c == U'／' || c == U'/') c = U'・';
    if (c == U'、') c = U'・';
    appendUtf8(out, c);
  }
  if (length(out) > MAX_MEANING_LENGTH) return std::nullopt;
  std::vector<const EdictEntry*> known = edict.lookup(out);
  // Kanji strings EDICT does not know are often Chinese (火柴); katakana-kanji compounds it
  // does not know are jargon (ステム幅整合).
  if (known.empty() && (isKanjiOnly(out) || mixesKatakanaAndKanji(out))) return std::nullopt;
  for (const EdictEntry* e : known) {
    if (entryIsUnfit(*e)) return std::nullopt;
  }
  // Obscure and archaic spellings (人鳥 for penguin) are not what a learner should meet.
  if (!known.empty() && std::all_of(known.begin(), known.end(), [](const EdictEntry* e) {
        // Judged on the first sense: 写真 is not obsolete because its sense "movie" is.
        return senseHas(e->senses[0], {"obsc", "arch", "obs"});
      })) {
    return std::nullopt;
  }
  if (marker == "形") {
    std::optional<std::string> adjective = adjectiveForm(out, known);
    if (!adjective) return std::nullopt;
    if (*adjective != out) {
      // The kana of a usually-kana adjective (綺麗 -> きれいな).
      for (const EdictEntry* e : known) {
        if (e->kanji == out && &e->display() == &e->reading && e->common && startsWith(*adjective, out)) {
          return e->reading + adjective->substr(out.size());
        }
      }
      return adjective;
    }
  }
  // Usually written in kana: the kana of a common word (綺麗 -> きれい); a rare kanji
  // spelling (人鳥 for penguin) is left out, its katakana form being the word. A kanji word
  // that some entry writes in kanji (氷 as こおり, beside the rare つらら) stays.
  bool writtenInKanji = std::any_of(known.begin(), known.end(), [&](const EdictEntry* e) {
    return e->kanji == out && &e->display() != &e->reading;
  });
  for (const EdictEntry* e : known) {
    if (writtenInKanji || e->kanji != out || &e->display() != &e->reading) continue;
    if (!e->common) return std::nullopt;
    return e->reading;
  }
  if (verb && isKanjiOnly(out)) {
    for (const EdictEntry* e : known) {
      if (e->kanji == out && e->hasTag("vs")) return out + "する";
    }
  }
  return out;
}

// WordNet's weight for a FreeDict definition: the tag count of the best-matching sense,
// scaled by how much of the definition it matches.
double wordnetScore(std::string_view definition, const std::vector<WnSense>& senses, const std::string& id) {
  // The headword itself in its own definition says nothing about the sense.
  std::vector<std::string> words = contentWords(definition);
  words.erase(std::remove(words.begin(), words.end(), lowerAscii(id)), words.end());
  if (words.empty()) return 0;
  std::string rest = join(words, " ");
  double best = 0;
  for (std::size_t i = 0; i < senses.size(); ++i) {
    std::size_t shared = sharedWords(rest, *senses[i].synset);
    if (shared == 0) continue;
    double fraction = static_cast<double>(shared) / static_cast<double>(words.size());
    // Untagged senses still rank by WordNet's order.
    double weight = senses[i].count + 1.0 / static_cast<double>(i + 2);
    best = std::max(best, weight * (0.5 + 0.5 * fraction));
  }
  return best;
}

void addPart(std::vector<Part>& parts, PosInfo pos, Sense sense) {
  for (Part& p : parts) {
    if (p.marker == pos.marker && p.wordnetPos == pos.wordnetPos) {
      p.senses.push_back(std::move(sense));
      return;
    }
  }
  parts.push_back({std::string(pos.marker), pos.wordnetPos, 0, {std::move(sense)}});
}

// Kana spelled loosely: katakana as hiragana, small vowels as large ones, no long-vowel
// marks or dots (ウェーバー and ウエーバー, カッコ悪い and かっこ悪い, ヤギ and やぎ are one word).
std::string looseKana(const std::string& text) {
  std::string out;
  for (char32_t c : codePoints(text)) {
    if (c == U'ー' || c == U'・') continue;
    if (isKatakana(c) && c <= 0x30F6) c -= 0x60;
    if (c == U'ぁ' || c == U'ぃ' || c == U'ぅ' || c == U'ぇ' || c == U'ぉ') ++c;
    appendUtf8(out, c);
  }
  return out;
}

// The same meaning once per part: spelling variants (アナライザ, アナライザー; 突き止める,
// 突きとめる) and a kanji word's own reading (哺乳類, ほにゅうるい) count as the same.
// The stem of a shown form EDICT does not know as it stands (大雑把な: 大雑把, な).
std::pair<std::string_view, std::string_view> shownStem(const std::string& japanese, const Edict& edict) {
  for (std::string_view end : {"する", "な", "の"}) {
    if (endsWith(japanese, end) && edict.lookup(japanese).empty()) {
      return {std::string_view(japanese).substr(0, japanese.size() - end.size()), end};
    }
  }
  return {japanese, {}};
}

// The spellings of one EDICT word, as a shown form (大雑把な and 大ざっぱな): the reading and
// first-sense glosses its entries share, with the form's な, の or する.
std::set<std::string> spellingKeys(const std::string& japanese, const Edict& edict) {
  auto [stem, suffix] = shownStem(japanese, edict);
  std::set<std::string> keys;
  for (const EdictEntry* e : edict.lookup(stem)) {
    if (e->kanji != stem || e->senses.empty()) continue;
    keys.insert(e->reading + "|" + join(e->senses.front().glosses, "/") + "|" + std::string(suffix));
  }
  return keys;
}

// A spelling EDICT marks irregular (五里夢中 beside 五里霧中, 班点 beside 斑点).
bool irregularSpelling(const std::string& japanese, const Edict& edict) {
  std::string_view stem = shownStem(japanese, edict).first;
  std::vector<const EdictEntry*> entries = edict.lookup(stem);
  return std::none_of(entries.begin(), entries.end(), [&](const EdictEntry* e) {
    return e->kanji == stem && !e->hasTag("iK") && !e->hasTag("oK") && !e->hasTag("ik") && !e->hasTag("ateji");
  });
}

void dedupe(std::vector<Part>& parts, const Edict& edict) {
  for (Part& p : parts) {
    std::set<std::string> seen;
    std::set<std::string> readings;
    // Where each spelling shown so far stands: its sense and its place there.
    std::map<std::string, std::pair<std::size_t, std::size_t>> spellings;
    for (std::size_t si = 0; si < p.senses.size(); ++si) {
      Sense& s = p.senses[si];
      std::vector<std::string> kept;
      for (std::string& j : s.japanese) {
        std::string key = looseKana(j);
        if (seen.count(key) > 0 || readings.count(key) > 0) continue;
        std::set<std::string> variants = spellingKeys(j, edict);
        auto shown = std::find_if(variants.begin(), variants.end(), [&](const std::string& v) { return spellings.count(v) > 0; });
        if (shown != variants.end()) {
          // Another spelling of a word already shown: a regular one takes an irregular one's place.
          auto [sense, at] = spellings[*shown];
          std::string& earlier = sense == si ? kept[at] : p.senses[sense].japanese[at];
          if (irregularSpelling(earlier, edict) && !irregularSpelling(j, edict)) earlier = j;
          continue;
        }
        std::set<std::string> own;
        for (const EdictEntry* e : edict.lookup(j)) {
          if (e->kanji == j) own.insert(looseKana(e->reading));
        }
        if (std::any_of(own.begin(), own.end(), [&](const std::string& r) { return readings.count(r) > 0 || seen.count(r) > 0; })) {
          continue;
        }
        seen.insert(key);
        readings.insert(own.begin(), own.end());
        for (const std::string& v : variants) spellings[v] = {si, kept.size()};
        kept.push_back(std::move(j));
      }
      s.japanese = std::move(kept);
    }
    p.senses.erase(std::remove_if(p.senses.begin(), p.senses.end(), [](const Sense& s) { return s.japanese.empty(); }),
                   p.senses.end());
  }
  parts.erase(std::remove_if(parts.begin(), parts.end(), [](const Part& p) { return p.senses.empty(); }), parts.end());
}

void orderParts(std::vector<Part>& parts, const std::string& id, const WordNet& wordnet) {
  for (Part& p : parts) {
    if (p.marker == "間投") {
      p.weight = -1;  // an interjection is never the first meaning
    } else if (p.wordnetPos == 0) {
      p.weight = FUNCTION_WEIGHT;
    } else {
      double total = 0;
      for (const WnSense& s : wordnet.senses(lowerAscii(id), p.wordnetPos)) total += s.count + 0.01;
      p.weight = total + 0.001 * static_cast<double>(p.senses.size());
    }
    std::stable_sort(p.senses.begin(), p.senses.end(), [](const Sense& a, const Sense& b) { return a.score > b.score; });
  }
  std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.weight > b.weight; });
}

struct Ranked {
  int standing;  // higher first: see rankedStanding
  bool firstGloss;
  bool marked;
  bool keigo;
  int recurrence;
  bool katakana;
  std::string text;
};

// Where a translation stands inside its sense: a word EDICT lists in its first sense, then
// one EDICT does not list, then one whose first sense means something else; a katakana copy
// only when it is what Japanese speakers say (common, and no native word in the part); a
// noun made an adjective with の after real adjectives; humble and honorific verbs last.
int rankedStanding(const Confirmation& c, bool katakana, bool copyLeads, bool verb, bool nounAsAdjective) {
  if (verb && c.keigo) return -2;
  if (katakana && !copyLeads) return -1;
  if (nounAsAdjective) return 0;
  switch (c.level) {
    case FIRST_COMMON: return 4;
    case FIRST_RARE: return 3;
    case LATER_ONLY: return 1;
    default: return 2;
  }
}

// The word a negating prefix turns around (unimportant: important; indescribable: describe),
// when the rest is itself a word; empty otherwise.
std::vector<std::string> negatedBases(const std::string& id, const WordNet& wordnet) {
  std::vector<std::string> bases;
  for (std::string_view prefix : {"un", "in", "im", "il", "ir", "dis", "non"}) {
    if (!startsWith(id, prefix) || id.size() < prefix.size() + 4) continue;
    std::string rest = id.substr(prefix.size());
    std::vector<std::string> forms = {rest};
    for (std::string_view suffix : {"able", "ible"}) {
      if (!endsWith(rest, suffix)) continue;
      std::string stem = rest.substr(0, rest.size() - suffix.size());
      forms.push_back(stem + "e");
      forms.push_back(stem);
    }
    for (std::string& f : forms) {
      if (wordnet.isLemma(f)) bases.push_back(std::move(f));
    }
  }
  return bases;
}

bool saysNot(std::string_view japanese) {
  for (std::string_view mark : {"ない", "ぬ", "ず", "不", "無", "非", "未", "難", "没", "欠"}) {
    if (japanese.find(mark) != std::string_view::npos) return true;
  }
  return false;
}

bool definitionSaysNot(std::string_view definition) {
  std::string d = " " + lowerAscii(definition) + " ";
  for (std::string_view mark : {" not ", " no ", " without ", " lacking ", " impossible", " un", " in", " dis", " non"}) {
    if (d.find(mark) != std::string::npos) return true;
  }
  return false;
}

// A translation of a negated word that says the opposite (unimportant 重要, indescribable
// 言い表わす): the sense says "not", the Japanese does not, and it is what the base word means
// (FreeDict's or EDICT's translation of it) or a bare verb standing for an adjective.
bool contradicts(const std::string& japanese, std::string_view marker, const std::vector<std::string>& bases,
                 std::string_view definition, const Sources& src) {
  if (bases.empty() || saysNot(japanese) || !definitionSaysNot(definition)) return false;
  for (const std::string& base : bases) {
    if (confirmation(japanese, base, src.edict).level > 0) return true;
    if (auto it = src.freeDict.find(base); it != src.freeDict.end()) {
      for (const FreeDictEntry& e : it->second) {
        for (const FreeDictSense& s : e.senses) {
          for (const std::string& raw : s.japanese) {
            if (trim(raw) == japanese) return true;
          }
        }
      }
    }
  }
  if (marker != "形") return false;
  std::set<std::string> classes = edictClasses(japanese, src.edict);
  return classes.size() == 1 && classes.count("動") == 1;
}

std::vector<Part> freeDictParts(const std::string& id, const Sources& src) {
  std::vector<Part> parts;
  auto it = src.freeDict.find(id);
  // FreeDict may know the word only in its British spelling (neighbour).
  if (it == src.freeDict.end() && src.spellingVariants != nullptr) {
    if (auto v = src.spellingVariants->find(id); v != src.spellingVariants->end()) it = src.freeDict.find(v->second);
  }
  if (it == src.freeDict.end()) return parts;
  bool calendar = !id.empty() && id[0] >= 'A' && id[0] <= 'Z';
  std::string lemma = lowerAscii(id);
  bool inWordNet = src.wordnet.totalCount(lemma) > 0 || src.wordnet.isLemma(lemma);
  std::vector<std::string> negated = negatedBases(lemma, src.wordnet);
  // A katakana copy may lead only when no common native word of its part competes
  // (コンピューター beside the rare 電子計算機, but not ベター beside より良い).
  std::map<std::string, bool, std::less<>> rivals;
  // A noun made an adjective with の (南の) only for a part without a real adjective.
  std::map<std::string, bool, std::less<>> adjectives;
  for (const FreeDictEntry& entry : it->second) {
    std::optional<PosInfo> pos = freeDictPos(entry.pos, calendar);
    if (!pos) continue;
    for (const FreeDictSense& fs : entry.senses) {
      for (const std::string& raw : fs.japanese) {
        std::optional<std::string> j = cleanJapanese(raw, pos->marker, src.edict);
        std::string plain(trim(raw));
        if (j && pos->marker == "形" && !nounAsAdjective(plain, src.edict)) adjectives["形"] = true;
        if (!j || isKatakanaWord(plain) || contradicts(plain, pos->marker, negated, fs.definition, src)) continue;
        Confirmation c = confirmation(plain, id, src.edict);
        // A native word EDICT does not know is a phrase (より良い): a rival too.
        bool known = c.common || !src.edict.lookup(plain).empty();
        bool rival = (c.common || !known) && c.level != LATER_ONLY && !c.vulgar && !c.marked;
        rivals[std::string(pos->marker)] = rivals[std::string(pos->marker)] || rival;
      }
    }
  }
  for (const FreeDictEntry& entry : it->second) {
    std::optional<PosInfo> pos = freeDictPos(entry.pos, calendar);
    if (!pos) continue;
    // A part of speech WordNet does not know for a word it knows is a rare use (cater as
    // the four of cards, ケイト).
    if (pos->wordnetPos != 0 && inWordNet && !calendar && !src.wordnet.isLemma(lemma, pos->wordnetPos)) continue;
    std::vector<WnSense> wnSenses = pos->wordnetPos ? src.wordnet.senses(lemma, pos->wordnetPos) : std::vector<WnSense>{};
    double tagged = 0;
    for (const WnSense& s : wnSenses) tagged += s.count;
    // A translation that recurs in many senses (星 in six senses of star) is the central one.
    std::map<std::string, int, std::less<>> recurrence;
    for (const FreeDictSense& fs : entry.senses) {
      for (const std::string& raw : fs.japanese) ++recurrence[std::string(trim(raw))];
    }
    bool nativeRival = rivals[std::string(pos->marker)];
    for (std::size_t i = 0; i < entry.senses.size(); ++i) {
      const FreeDictSense& fs = entry.senses[i];
      std::string lowerDef = lowerAscii(fs.definition);
      if (lowerDef.find("vulgar") != std::string::npos || lowerDef.find("slang") != std::string::npos ||
          lowerDef.find("offensive") != std::string::npos || lowerDef.find("derogatory") != std::string::npos) {
        continue;
      }
      Sense sense;
      sense.definition = fs.definition;
      int best = 0;  // the best confirmation of a native word in this sense
      bool copyConfirmed = false;
      std::vector<Ranked> ranked;
      for (const std::string& raw : fs.japanese) {
        std::string plain(trim(raw));
        std::optional<std::string> j = cleanJapanese(raw, pos->marker, src.edict);
        if (!j || !fitsPart(plain, pos->marker, src.edict)) continue;
        Confirmation c = confirmation(plain, id, src.edict);
        if (c.vulgar || contradicts(plain, pos->marker, negated, fs.definition, src)) continue;
        bool katakana = isKatakanaWord(plain);
        bool copy = katakana && soundsLike(id, plain);
        // A copy EDICT does not know (ラヴァ for lava) is no word beside a native one.
        if (copy && nativeRival && src.edict.lookup(plain).empty()) continue;
        // Katakana that neither sounds like the word nor is EDICT's translation of it is
        // another word (リス for fracture, ドライアイス for ice).
        if (katakana && !copy && c.level == 0) continue;
        // Katakana of another word (タイプ for sort) gives way to native words the same way.
        bool copyLeads = katakana && c.level == FIRST_COMMON && !nativeRival;
        if (copy) copyConfirmed = copyConfirmed || c.level == FIRST_COMMON;
        else if (c.level != LATER_ONLY) best = std::max(best, c.level);
        bool nounForm = pos->marker == "形" && nounAsAdjective(plain, src.edict);
        if (nounForm && adjectives[std::string(pos->marker)]) continue;
        ranked.push_back({rankedStanding(c, katakana, copyLeads, pos->marker == "動", nounForm), c.firstGloss, c.marked, c.keigo,
                          recurrence[plain], katakana, *j});
      }
      std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.standing != b.standing) return a.standing > b.standing;
        if (a.marked != b.marked) return !a.marked;
        if (a.firstGloss != b.firstGloss) return a.firstGloss;
        if (a.keigo != b.keigo) return !a.keigo;
        if (a.katakana != b.katakana) return !a.katakana;
        return a.recurrence > b.recurrence;
      });
      for (Ranked& r : ranked) sense.japanese.push_back(std::move(r.text));
      if (sense.japanese.empty()) continue;
      sense.copyLead = !ranked.empty() && ranked.front().standing == -1;
      double wn = wordnetScore(fs.definition, wnSenses, id);
      // Only EDICT's first-sense confirmation of a native word says this is the word's main
      // sense; a confirmed copy says less.
      double boost = best == FIRST_COMMON ? 2 + 0.5 * tagged : (best == FIRST_RARE || copyConfirmed) ? 0.5 : 0;
      sense.score = wn + boost - 0.001 * static_cast<double>(i);
      addPart(parts, *pos, std::move(sense));
    }
  }
  return parts;
}

// WordNet tags the word more often as an adjective than as a noun.
bool mainlyAdjective(const std::string& id, const WordNet& wordnet) {
  int adjective = 0, noun = 0;
  for (const WnSense& s : wordnet.senses(lowerAscii(id), 'a')) adjective += s.count + 1;
  for (const WnSense& s : wordnet.senses(lowerAscii(id), 'n')) noun += s.count + 1;
  return adjective > noun;
}

// EDICT entries whose first sense lists the word (its first gloss ranks highest), common
// ones only unless `anyEntry`. `alone`: the entries are the word's only meanings.
std::vector<Part> edictParts(const std::string& id, const Sources& src, bool anyEntry, bool alone) {
  std::vector<Part> parts;
  std::vector<Part> copies;
  // Inverting EDICT ignores which sense matched: keep only the parts of speech WordNet has
  // for the word (cater is a verb, not the name ケイト).
  std::set<char> wordnetParts;
  for (char pos : {'n', 'v', 'a', 'r'}) {
    if (!src.wordnet.senses(lowerAscii(id), pos).empty()) wordnetParts.insert(pos);
  }
  for (const GlossHit& hit : src.edict.glossHits(glossKey(id))) {
    const EdictEntry& e = src.edict.entries()[hit.entry];
    if (hit.sense != 0 || (!e.common && !anyEntry) || entryIsUnfit(e)) continue;
    const EdictSense& sense = e.senses[0];
    if (std::any_of(sense.tags.begin(), sense.tags.end(), [](const std::string& t) { return isNote(t); })) continue;
    std::optional<PosInfo> pos = edictPos(sense);
    // A noun EDICT also lists as an adjective (名目, adj-no) translates a word WordNet knows
    // mainly as an adjective (nominal) as that adjective, when nothing else gives the word.
    if (alone && pos && pos->marker == "名" && senseHas(sense, {"adj-no", "adj-na"}) && mainlyAdjective(id, src.wordnet)) {
      pos = PosInfo{"形", 'a'};
    }
    if (!pos || (!wordnetParts.empty() && wordnetParts.count(pos->wordnetPos) == 0)) continue;
    std::optional<std::string> j = cleanJapanese(e.display(), pos->marker, src.edict);
    if (!j) continue;
    if (pos->marker == "動" && e.hasTag("vs") && isKanjiOnly(*j)) *j += "する";
    Sense s;
    s.japanese.push_back(*j);
    s.score = (e.common ? 1.0 : 0.5) - 0.05 * static_cast<double>(std::min<std::size_t>(hit.gloss, 5)) -
              0.0001 * static_cast<double>(hit.entry % 1000);
    addPart(isCopy(*j, id) ? copies : parts, *pos, std::move(s));
  }
  // A katakana copy only for a part no native word translates (フェデラル for federal).
  for (Part& c : copies) {
    if (std::none_of(parts.begin(), parts.end(), [&](const Part& p) { return p.marker == c.marker; })) {
      parts.push_back(std::move(c));
    }
  }
  return parts;
}

// When no native word of a part is what a common EDICT entry lists in its first sense,
// EDICT's common entry whose first sense lists the word leads (propose -> 提案する, time ->
// 時間, bone -> 骨 instead of a katakana copy).
void addCoreFromEdict(std::vector<Part>& parts, const std::string& id, const Sources& src) {
  std::vector<Part> core = edictParts(id, src, false, false);
  // A part WordNet tags often that FreeDict lacks altogether (water as a noun) comes from EDICT.
  double total = 0;
  std::map<char, double> byPos;
  for (char pos : {'n', 'v', 'a', 'r'}) {
    for (const WnSense& s : src.wordnet.senses(lowerAscii(id), pos)) byPos[pos] += s.count;
    total += byPos[pos];
  }
  for (const Part& c : core) {
    bool present = std::any_of(parts.begin(), parts.end(), [&](const Part& p) { return p.marker == c.marker; });
    if (!present && c.wordnetPos != 0 && byPos[c.wordnetPos] >= 3 && byPos[c.wordnetPos] >= 0.3 * total) {
      parts.push_back(c);
    }
  }
  for (Part& part : parts) {
    bool confirmed = false;
    for (const Sense& s : part.senses) {
      for (const std::string& j : s.japanese) {
        confirmed = confirmed || (!isCopy(j, id) && confirmation(j, id, src.edict).level == FIRST_COMMON);
      }
    }
    if (confirmed) continue;
    for (const Part& c : core) {
      // EDICT's copy (シスター) never goes before the part's own native words.
      if (c.marker != part.marker || c.senses.empty() || isCopy(c.senses.front().japanese.front(), id)) continue;
      Sense lead = c.senses.front();
      double top = 0;
      for (const Sense& s : part.senses) top = std::max(top, s.score);
      lead.score = top + 1;
      part.senses.push_back(std::move(lead));
      break;
    }
  }
}

// Ordinal numbers lead with their place (fifth: 五番目の, not the musical interval 五度).
void addOrdinal(std::vector<Part>& parts, const std::string& id) {
  static const std::map<std::string_view, std::string_view> ORDINALS = {
      {"third", "三"},       {"fourth", "四"},       {"fifth", "五"},        {"sixth", "六"},
      {"seventh", "七"},     {"eighth", "八"},       {"ninth", "九"},        {"tenth", "十"},
      {"eleventh", "十一"},  {"twelfth", "十二"},    {"thirteenth", "十三"}, {"fourteenth", "十四"},
      {"fifteenth", "十五"}, {"sixteenth", "十六"},  {"seventeenth", "十七"}, {"eighteenth", "十八"},
      {"nineteenth", "十九"}, {"twentieth", "二十"}, {"thirtieth", "三十"},  {"fortieth", "四十"},
      {"fiftieth", "五十"},  {"hundredth", "百"},    {"thousandth", "千"}};
  auto it = ORDINALS.find(id);
  if (it == ORDINALS.end()) return;
  std::string number(it->second);
  Sense place{{number + "番目の", "第" + number + "の"}, "", 0, false};
  auto adjective = std::find_if(parts.begin(), parts.end(), [](const Part& p) { return p.marker == "形"; });
  if (adjective == parts.end()) adjective = parts.insert(parts.begin(), Part{"形", 'a', 0, {}});
  adjective->senses.insert(adjective->senses.begin(), std::move(place));
  std::rotate(parts.begin(), adjective, adjective + 1);
}

// A part still led by a copy the rules do not let lead takes its best native-led sense first.
void avoidCopyLead(std::vector<Part>& parts) {
  for (Part& part : parts) {
    if (part.senses.empty() || !part.senses.front().copyLead) continue;
    auto native = std::find_if(part.senses.begin(), part.senses.end(), [](const Sense& s) { return !s.copyLead; });
    if (native != part.senses.end()) std::rotate(part.senses.begin(), native, native + 1);
  }
}

std::string bold(std::string_view text) { return "**" + std::string(text) + "**"; }

// The English definition of the word's core sense, shortened to its first clause.
std::string coreDefinition(const std::string& id, const Part& lead, const WordNet& wordnet) {
  std::string definition = lead.senses.front().definition;
  // A one- or two-word label ("device", "soul") says less than WordNet's definition.
  if (split(definition, " ").size() < MIN_DEFINITION_WORDS && lead.wordnetPos != 0) definition.clear();
  if (definition.empty() && lead.wordnetPos != 0) {
    std::vector<WnSense> senses = wordnet.senses(lowerAscii(id), lead.wordnetPos);
    if (!senses.empty()) definition = senses.front().synset->definition;
  }
  std::string_view d = trim(definition);
  if (std::size_t cut = d.find(';'); cut != std::string_view::npos) d = trim(d.substr(0, cut));
  if (d.size() > MAX_DEFINITION_LENGTH || split(d, " ").size() < MIN_DEFINITION_WORDS) return {};
  return std::string(d);
}

// The card's sections, each adding what the gloss does not say: the core sense's English
// definition, the senses when there really are several, chunks, and the meanings the gloss
// leaves out. A card with nothing to add keeps a core line that repeats the gloss's lead.
std::vector<EntrySection> makeSections(const std::string& id, const std::vector<Part>& parts, const std::string& gloss,
                                       const std::string& definition,
                                       const std::vector<std::pair<std::string, std::string>>& chunks) {
  std::vector<EntrySection> sections;
  if (!definition.empty()) sections.push_back({"コア1行", bold(id) + " ＝ " + definition});

  // Several senses: two or more whose leading meanings differ.
  std::set<std::string> leads;
  for (const Part& p : parts) {
    for (const Sense& s : p.senses) leads.insert(s.japanese[0]);
  }
  std::set<std::string> shown;
  for (const std::string& piece : split(gloss, "／")) {
    std::size_t close = piece.find("】");
    if (close == std::string::npos) continue;
    for (const std::string& m : split(std::string_view(piece).substr(close + 3), "、")) shown.insert(m);
  }
  // The map says more than the gloss only with definitions or meanings the gloss leaves out.
  bool mapAdds = false;
  for (const Part& p : parts) {
    for (const Sense& s : p.senses) {
      mapAdds = mapAdds || !s.definition.empty();
      for (std::size_t j = 0; j < s.japanese.size() && j < 3; ++j) mapAdds = mapAdds || shown.count(s.japanese[j]) == 0;
    }
  }
  if (leads.size() >= 2 && mapAdds) {
    std::string map;
    std::size_t n = 0;
    for (const Part& p : parts) {
      for (const Sense& s : p.senses) {
        if (n == MAX_MAP_SENSES) break;
        if (n > 0) map += "\n";
        map += std::to_string(++n) + ". 【" + p.marker + "】" + bold(s.japanese[0]);
        shown.insert(s.japanese[0]);
        for (std::size_t j = 1; j < s.japanese.size() && j < 3; ++j) {
          map += "、" + s.japanese[j];
          shown.insert(s.japanese[j]);
        }
        if (!s.definition.empty()) map += "（" + s.definition + "）";
      }
    }
    sections.push_back({"多義マップ", map});
  }
  if (!chunks.empty()) {
    std::string body;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      if (i > 0) body += "\n";
      body += "- " + bold(chunks[i].first) + " " + chunks[i].second;
    }
    sections.push_back({"頻出チャンク", body});
  }
  std::string all;
  for (const Part& p : parts) {
    for (std::size_t i = 0; i < p.senses.size(); ++i) {
      std::vector<std::string> rest;
      for (const std::string& j : p.senses[i].japanese) {
        if (shown.count(j) == 0) rest.push_back(j);
      }
      if (rest.empty()) continue;
      if (!all.empty()) all += "\n";
      all += "【" + p.marker + "-" + std::to_string(i + 1) + "】" + join(rest, "、");
    }
  }
  if (!all.empty()) sections.push_back({"辞書全義", all});
  if (sections.empty()) sections.push_back({"コア1行", bold(id) + " ＝ " + bold(parts[0].senses[0].japanese[0])});
  return sections;
}

// Consonant classes, coarse enough that a katakana rendering keeps them (l and r, b and v,
// s, z, sh, j, ch and th are one class each group).
char consonantClass(char c) {
  switch (c) {
    case 'k': case 'g': case 'c': case 'q': case 'x': return 'k';
    case 't': case 'd': return 't';
    case 's': case 'z': case 'j': return 's';
    case 'p': case 'b': case 'v': case 'f': return 'p';
    case 'l': case 'r': return 'r';
    case 'm': return 'm';
    case 'n': return 'n';
    case 'w': return 'w';
    default: return 0;
  }
}

bool isEnglishVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y'; }

// The consonants of an English spelling; an r not followed by a vowel is left out (car カー).
// A g before e, i or y is soft (ジ) unless `hardG` (gift ギフト).
std::string englishSkeleton(std::string_view word, bool hardG) {
  std::string w = lowerAscii(word);
  std::string out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    char c = w[i];
    if (c == 'h' || isEnglishVowel(c)) continue;
    if (c == 'r' && (i + 1 == w.size() || !isEnglishVowel(w[i + 1]))) continue;
    char next = i + 1 < w.size() ? w[i + 1] : ' ';
    char k = consonantClass(c);
    if (k == 0 || (i > 0 && w[i - 1] == c)) continue;
    if (c == 'k' && i > 0 && w[i - 1] == 'c') continue;  // ck
    if (c == 't' && next == 'c' && i + 2 < w.size() && w[i + 2] == 'h') continue;  // tch: ッチ
    if (c == 't' && next == 'h') k = 's';                            // th: サ, ザ
    if (c == 'c' && next == 'h') k = 't';                            // ch: チ
    if ((c == 'c' || (c == 'g' && !hardG)) && (next == 'e' || next == 'i' || next == 'y')) k = 's';  // ce, gi: セ, ジ
    if (c == 't' && w.compare(i, 4, "tion") == 0) k = 's';          // tion: ション
    out += k;
  }
  return out;
}

std::string katakanaSkeleton(std::string_view katakana) {
  static const std::map<char32_t, char> CLASSES = [] {
    std::map<char32_t, char> m;
    auto row = [&m](std::u32string_view kana, char k) {
      for (char32_t c : kana) m[c] = k;
    };
    row(U"カキクケコガギグゲゴ", 'k');
    row(U"タチツテトダヂヅデド", 't');
    row(U"サシスセソザジズゼゾ", 's');
    row(U"ハヒフヘホバビブベボパピプペポヴ", 'p');
    row(U"ラリルレロ", 'r');
    row(U"マミムメモ", 'm');
    row(U"ナニヌネノン", 'n');
    row(U"ワヰヱヲ", 'w');
    return m;
  }();
  std::string out;
  std::u32string cps = codePoints(katakana);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    // ウォ, ウィ, ウェ and a leading ウオ are how katakana writes w.
    char32_t after = i + 1 < cps.size() ? cps[i + 1] : 0;
    if (c == U'ウ' && (after == U'ォ' || after == U'ィ' || after == U'ェ' || after == U'ァ' ||
                       (i == 0 && (after == U'オ' || after == U'イ' || after == U'エ')))) {
      out += 'w';
      continue;
    }
    auto it = CLASSES.find(c);
    if (it == CLASSES.end()) continue;
    // ハ行 is h in native words but f/p/b/v in loans: h letters are skipped on the English side.
    if (c >= U'ハ' && c <= U'ホ' && (c - U'ハ') % 3 == 0 && c != U'フ') continue;
    out += it->second;
  }
  return out;
}

std::size_t commonSubsequence(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = 0;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      row[j] = a[i - 1] == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
      diagonal = up;
    }
  }
  return row[b.size()];
}

// A loanword spelling sounds like the English word: most consonants in the same order.
bool soundsLike(std::string_view word, std::string_view katakana) {
  std::string k = katakanaSkeleton(katakana);
  for (bool hardG : {false, true}) {
    std::string e = englishSkeleton(word, hardG);
    if (e.empty() || k.empty()) {
      if (e.empty() && k.empty()) return true;
      continue;
    }
    if (e[0] == k[0] && commonSubsequence(e, k) * 10 >= 7 * std::max(e.size(), k.size())) return true;
  }
  return false;
}


std::string ipaFor(const std::string& id, const Sources& src) {
  std::vector<std::string> variants;
  if (auto it = src.freeDict.find(id); it != src.freeDict.end()) {
    for (const FreeDictEntry& e : it->second) {
      for (const std::string& v : e.ipa) {
        if (std::find(variants.begin(), variants.end(), v) == variants.end()) variants.push_back(v);
      }
    }
  }
  std::vector<std::string> american;
  if (auto it = src.cmu.find(lowerAscii(id)); it != src.cmu.end()) american = it->second;
  return displayIpa(chooseIpa(variants, american));
}

std::vector<std::pair<std::string, std::string>> chunksFor(const std::string& id, const ChunkIndex& index,
                                                           const WordNet& wordnet) {
  std::vector<std::pair<std::string, std::string>> out;
  auto it = index.find(lowerAscii(id));
  if (it == index.end()) return out;
  std::vector<std::pair<std::string, std::string>> list = it->second;
  auto tags = [&](const std::string& phrase) {
    std::string lemma = phrase;
    std::replace(lemma.begin(), lemma.end(), ' ', '_');
    return wordnet.totalCount(lemma) + (wordnet.isLemma(lemma) ? 1 : 0);
  };
  std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
    int ta = tags(a.first), tb = tags(b.first);
    if (ta != tb) return ta > tb;
    if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
    return core::lessUtf16(a.first, b.first);
  });
  for (auto& c : list) {
    if (out.size() == MAX_CHUNKS) break;
    out.push_back(std::move(c));
  }
  return out;
}

std::optional<BuiltEntry> finish(const std::string& id, std::vector<Part> parts, const Sources& src,
                                 const ChunkIndex& chunkIndex) {
  dedupe(parts, src.edict);
  if (parts.empty()) return std::nullopt;
  BuiltEntry entry;
  entry.id = id;
  entry.gloss = formatGloss(parts);
  if (entry.gloss.empty()) return std::nullopt;
  entry.ipa = ipaFor(id, src);
  entry.kana = kanaFor(id, src.edict);
  std::vector<std::pair<std::string, std::string>> chunks = chunksFor(id, chunkIndex, src.wordnet);
  entry.chunks = static_cast<int>(chunks.size());
  // The core sense is the lead part's; a function part (like as a preposition) has no
  // definition, so the first part WordNet defines gives it.
  auto defined = std::find_if(parts.begin(), parts.end(), [](const Part& p) { return p.wordnetPos != 0; });
  std::string definition = defined == parts.end() ? std::string{} : coreDefinition(id, *defined, src.wordnet);
  entry.sections = makeSections(id, parts, entry.gloss, definition, chunks);
  entry.parts = std::move(parts);
  return entry;
}

// A definition of an intensifying adverb ("extremely", "to a great degree").
bool isDegree(std::string_view definition) {
  std::string d = lowerAscii(trim(definition));
  for (std::string_view start : {"extremely", "greatly", "very", "to a great degree", "to a great extent",
                                  "to a large degree", "to a large extent", "to an extreme degree", "in a high degree"}) {
    if (startsWith(d, start) && (d.size() == start.size() || d[start.size()] == ';' || d[start.size()] == ' ' || d[start.size()] == ',')) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool isKatakanaCopy(const std::string& japanese, const std::string& id) { return isCopy(japanese, id); }

std::string kanaFor(const std::string& id, const Edict& edict) {
  const EdictEntry* best = nullptr;
  std::pair<int, std::size_t> bestRank{0, 0};
  for (const GlossHit& hit : edict.glossHits(glossKey(id))) {
    const EdictEntry& e = edict.entries()[hit.entry];
    if (!e.kanji.empty() || !isKatakanaWord(e.reading) || e.hasTag("abbr") || entryIsUnfit(e)) continue;
    // A rare loan from another language that happens to sound alike (アボジ, Korean for father).
    const std::string& gloss = e.senses[hit.sense].glosses[hit.gloss];
    if (!e.common && gloss.find(":") != std::string::npos && gloss.find(" (") != std::string::npos) continue;
    // The exact spelling ("IT" is not "it"), in the entry's first sense: カレッジ is college
    // first and courage only after.
    if (hit.sense != 0 || glossHead(e.senses[hit.sense].glosses[hit.gloss]) != id || !soundsLike(id, e.reading)) continue;
    // Common first, then the entry whose first meaning it is, then the shorter reading.
    std::pair<int, std::size_t> rank{(e.common ? 0 : 2) + (hit.sense == 0 && hit.gloss == 0 ? 0 : 1),
                                     e.reading.size()};
    if (best == nullptr || rank < bestRank || (rank == bestRank && e.reading < best->reading)) {
      best = &e;
      bestRank = rank;
    }
  }
  return best == nullptr ? std::string{} : best->reading;
}

std::string formatGloss(const std::vector<Part>& parts, std::size_t maxLength) {
  std::string gloss;
  for (std::size_t p = 0; p < parts.size() && p < MAX_PARTS; ++p) {
    const Part& part = parts[p];
    std::size_t wanted = p == 0 ? 3 : 2;
    std::vector<std::string> meanings;
    // The first translation of each sense in order of importance, then the others.
    // A sense led by a katakana copy gives its copy only when nothing else is left.
    for (const Sense& s : part.senses) {
      if (!s.copyLead && meanings.size() < wanted &&
          std::find(meanings.begin(), meanings.end(), s.japanese[0]) == meanings.end()) {
        meanings.push_back(s.japanese[0]);
      }
    }
    for (const Sense& s : part.senses) {
      for (const std::string& j : s.japanese) {
        if (s.copyLead && !meanings.empty()) continue;
        if (meanings.size() < wanted && std::find(meanings.begin(), meanings.end(), j) == meanings.end()) {
          meanings.push_back(j);
        }
      }
    }
    while (!meanings.empty()) {
      std::string candidate = gloss + (gloss.empty() ? "" : "／") + "【" + part.marker + "】" + join(meanings, "、");
      if (length(candidate) <= maxLength) {
        gloss = std::move(candidate);
        break;
      }
      meanings.pop_back();
    }
    if (meanings.empty()) break;
  }
  return gloss;
}

std::vector<Part> partsFromGloss(const std::string& gloss) {
  std::vector<Part> parts;
  for (const std::string& piece : split(gloss, "／")) {
    std::size_t close = piece.find("】");
    if (!startsWith(piece, "【") || close == std::string::npos) continue;
    Part part;
    part.marker = piece.substr(3, close - 3);
    part.wordnetPos = part.marker == "名" ? 'n' : part.marker == "動" ? 'v' : part.marker == "形" ? 'a' : part.marker == "副" ? 'r' : 0;
    for (const std::string& meaning : split(std::string_view(piece).substr(close + 3), "、")) {
      if (!meaning.empty()) part.senses.push_back({{meaning}, "", 0});
    }
    if (!part.senses.empty()) parts.push_back(std::move(part));
  }
  return parts;
}

ChunkIndex buildChunkIndex(const Sources& sources) {
  std::map<std::string, std::string, std::less<>> phrases;  // phrase -> Japanese
  for (const auto& [head, entries] : sources.freeDict) {
    std::vector<std::string> words = split(head, " ");
    if (words.size() < 2 || words.size() > 4 || head != lowerAscii(head)) continue;
    for (const FreeDictEntry& e : entries) {
      if (e.senses.empty() || e.pos == "proverb") continue;
      std::vector<std::string> japanese;
      for (const std::string& raw : e.senses[0].japanese) {
        if (auto j = cleanJapanese(raw, e.pos == "v" ? "動" : "", sources.edict); j && japanese.size() < 2) {
          japanese.push_back(*j);
        }
      }
      if (!japanese.empty()) {
        phrases.emplace(head, join(japanese, "、"));
        break;
      }
    }
  }
  for (const std::string& lemma : sources.wordnet.lemmas()) {
    if (lemma.find('_') == std::string::npos) continue;
    std::string phrase = lemma;
    std::replace(phrase.begin(), phrase.end(), '_', ' ');
    if (phrases.count(phrase) > 0 || split(phrase, " ").size() > 4) continue;
    for (const GlossHit& hit : sources.edict.glossHits(phrase)) {
      const EdictEntry& e = sources.edict.entries()[hit.entry];
      if (!e.common || hit.sense != 0 || hit.gloss != 0 || entryIsUnfit(e)) continue;
      if (auto j = cleanJapanese(e.display(), "", sources.edict)) {
        phrases.emplace(phrase, *j);
        break;
      }
    }
  }
  ChunkIndex index;
  for (const auto& [phrase, japanese] : phrases) {
    std::set<std::string> seen;
    for (const std::string& w : split(phrase, " ")) {
      if (seen.insert(w).second) index[w].emplace_back(phrase, japanese);
    }
  }
  return index;
}

ChunkIndex chunksWithin(const ChunkIndex& index, const std::set<std::string, std::less<>>& words, const WordNet& wordnet) {
  auto known = [&](const std::string& w) {
    if (words.count(w) > 0) return true;
    for (char pos : {'n', 'v', 'a'}) {
      for (const std::string& base : wordnet.baseForms(w, pos)) {
        if (words.count(base) > 0) return true;
      }
    }
    return false;
  };
  ChunkIndex out;
  for (const auto& [word, list] : index) {
    for (const auto& chunk : list) {
      std::vector<std::string> parts = split(chunk.first, " ");
      // The headword itself is the word being learnt, whatever its rank.
      if (std::all_of(parts.begin(), parts.end(), [&](const std::string& w) { return w == word || known(w); })) {
        out[word].push_back(chunk);
      }
    }
  }
  return out;
}

std::optional<BuiltEntry> buildEntry(const std::string& id, const Sources& src, const ChunkIndex& chunks) {
  if (auto hand = src.handGlosses.find(id); hand != src.handGlosses.end()) {
    std::vector<Part> parts = partsFromGloss(hand->second);
    auto entry = finish(id, std::move(parts), src, chunks);
    if (entry) entry->gloss = hand->second;  // written by hand: kept exactly
    return entry;
  }
  std::vector<Part> parts = freeDictParts(id, src);
  if (!parts.empty()) {
    addCoreFromEdict(parts, id, src);
  } else {
    parts = edictParts(id, src, false, true);
    if (parts.empty()) parts = edictParts(id, src, true, true);
  }
  orderParts(parts, id, src.wordnet);
  avoidCopyLead(parts);
  addOrdinal(parts, id);
  return finish(id, std::move(parts), src, chunks);
}

std::optional<BuiltEntry> deriveAdverb(const std::string& id, const BuiltEntry& adjective, const Sources& src) {
  const Part* adj = nullptr;
  for (const Part& p : adjective.parts) {
    if (p.marker == "形") {
      adj = &p;
      break;
    }
  }
  if (adj == nullptr) return std::nullopt;
  Part part{"副", 'r', 1, {}};
  // An adverb of degree (hugely: "extremely") intensifies; the adjective's own adverb (巨大に)
  // would say how, not how much.
  std::vector<WnSense> senses = src.wordnet.senses(id, 'r');
  if (!senses.empty() && isDegree(senses.front().synset->definition)) {
    part.senses.push_back({{"非常に", "大いに"}, "", 1, false});
    ChunkIndex none;
    return finish(id, {std::move(part)}, src, none);
  }
  for (const Sense& s : adj->senses) {
    Sense adverb;
    adverb.score = s.score;
    for (const std::string& j : s.japanese) {
      std::u32string cps = codePoints(j);
      std::string form;
      if (endsWith(j, "い") && !endsWith(j, "らしい") && cps.size() >= 2) {
        form = j.substr(0, j.size() - 3) + "く";
      } else if (endsWith(j, "な")) {
        form = j.substr(0, j.size() - 3) + "に";
      } else if (endsWith(j, "的")) {
        form = j + "に";
      } else if (isKanjiOnly(j)) {
        for (const EdictEntry* e : src.edict.lookup(j)) {
          if (e->hasTag("adj-na")) form = j + "に";
        }
      }
      if (!form.empty()) adverb.japanese.push_back(form);
    }
    if (!adverb.japanese.empty()) part.senses.push_back(std::move(adverb));
  }
  if (part.senses.empty()) return std::nullopt;
  ChunkIndex none;
  return finish(id, {std::move(part)}, src, none);
}

}  // namespace tesmel::tool
