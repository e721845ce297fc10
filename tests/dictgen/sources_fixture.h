// A miniature of the dictionary builder's sources for its tests: WordNet files in a
// throw-away folder, FreeDict, EDICT and CMU entries in memory.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/paths.h"
#include "tools/dictgen/entry_builder.h"
#include "tools/dictgen/wordnet.h"

namespace tesmel::tool::testing {

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// watch: a noun (timepiece 20 tags, period 2) and a verb (look 30 tags); big, large and
// great share a sense; decide and decision are derivationally linked; quickly is the
// pertainym of quick; men is an irregular plural of man. let links to letter's third sense
// (one who lets) and busy to business's third (busyness): chance pairs, not kin. glasses is
// a lemma of its own beside glass; men is one too, but an irregular plural.
// slurword's only sense is marked as a slur. bored is an adjective beside the verb bore;
// important and describe are the bases of unimportant and indescribable; nominal is tagged
// as an adjective, not as a noun; hugely is an adverb of degree.
inline Result<WordNet> loadMiniWordNet() {
  const test::TempDir dir;
  writeText(dir / "data.noun",
            "  1 This software and database is being provided\n"
            "00000100 06 n 01 watch 0 000 | a small portable timepiece; \"he wore a watch\"\n"
            "00000200 28 n 01 watch 1 000 | a period of time spent on guard\n"
            "00000300 04 n 01 decision 0 001 + 00000700 v 0101 | the act of making up your mind\n"
            "00000400 18 n 02 man 0 adult_male 0 000 | an adult person who is male\n"
            "00000500 06 n 01 cat 0 000 | feline mammal\n"
            "00000600 15 n 01 light_year 0 000 | a unit of astronomical length\n"
            "00001200 07 n 01 quickness 0 000 | the quality of being quick\n"
            "00001300 18 n 01 slurword 0 000 | (ethnic slur) an offensive term for a person\n"
            "00001400 10 n 01 letter 0 000 | a written message\n"
            "00001500 10 n 01 letter 1 000 | a character of an alphabet\n"
            "00001600 18 n 01 letter 2 000 | someone who lets property\n"
            "00001800 04 n 01 business 0 000 | a commercial enterprise\n"
            "00001850 09 n 01 business 1 000 | an immediate objective\n"
            "00002100 06 n 01 glasses 0 000 | lenses to help you see\n"
            "00002200 27 n 01 glass 0 000 | a brittle transparent solid\n"
            "00002300 14 n 01 men 0 000 | the force of workers available\n"
            "00001900 07 n 01 business 2 001 + 00002000 a 0101 | the state of having a lot to do\n"
            "00003000 10 n 01 nominal 0 000 | a phrase that functions as a noun\n");
  writeText(dir / "data.verb",
            "00000700 31 v 01 decide 0 001 + 00000300 n 0101 01 + 02 00 | reach a decision\n"
            "00000800 39 v 01 watch 0 000 01 + 02 00 | look at something for a time; \"watch a movie\"\n"
            "00001700 41 v 01 let 0 001 + 00001600 n 0101 01 + 02 00 | make it possible for something to happen\n"
            "00002400 37 v 01 bore 0 000 01 + 02 00 | cause to be bored\n"
            "00002500 32 v 01 describe 0 000 01 + 02 00 | give a description of\n");
  writeText(dir / "data.adj",
            "00000900 00 a 03 big 0 large 0 great 0 000 | above average in size\n"
            "00001000 00 a 01 quick 0 001 \\ 00001100 r 0101 | moving fast\n"
            "00002000 00 a 01 busy 0 001 + 00001900 n 0101 | actively engaged in something\n"
            "00002600 00 a 01 bored 0 000 | tired of something dull\n"
            "00002700 00 a 01 important 0 000 | of great significance\n"
            "00002800 00 a 01 nominal 0 000 | insignificantly small\n"
            "00002900 00 a 01 huge 0 000 | unusually great in size\n");
  writeText(dir / "data.adv",
            "00001100 02 r 01 quickly 0 001 \\ 00001000 a 0101 | with speed\n"
            "00003100 02 r 01 hugely 0 000 | extremely; \"hugely popular\"\n");
  writeText(dir / "index.noun",
            "watch n 2 0 2 2 00000100 00000200  \n"
            "decision n 1 1 + 1 1 00000300  \n"
            "man n 1 0 1 1 00000400  \n"
            "adult_male n 1 0 1 0 00000400  \n"
            "cat n 1 0 1 1 00000500  \n"
            "light_year n 1 0 1 0 00000600  \n"
            "quickness n 1 0 1 0 00001200  \n"
            "slurword n 1 0 1 0 00001300  \n"
            "letter n 3 0 3 1 00001400 00001500 00001600  \n"
            "business n 3 1 + 3 1 00001800 00001850 00001900  \n"
            "glass n 1 0 1 0 00002200  \n"
            "glasses n 1 0 1 1 00002100  \n"
            "men n 1 0 1 0 00002300  \n"
            "nominal n 1 0 1 0 00003000  \n");
  writeText(dir / "index.verb",
            "decide v 1 1 + 1 1 00000700  \nlet v 1 1 + 1 1 00001700  \nwatch v 1 0 1 1 00000800  \n"
            "bore v 1 0 1 0 00002400  \ndescribe v 1 0 1 0 00002500  \n");
  writeText(dir / "index.adj",
            "big a 1 0 1 1 00000900  \nlarge a 1 0 1 1 00000900  \ngreat a 1 0 1 1 00000900  \n"
            "busy a 1 1 + 1 1 00002000  \n"
            "quick a 1 1 \\ 1 1 00001000  \n"
            "bored a 1 0 1 0 00002600  \nimportant a 1 0 1 1 00002700  \nnominal a 1 0 1 1 00002800  \n"
            "huge a 1 0 1 0 00002900  \n");
  writeText(dir / "index.adv", "quickly r 1 1 \\ 1 1 00001100  \nhugely r 1 0 1 0 00003100  \n");
  writeText(dir / "noun.exc", "men man\n");
  writeText(dir / "verb.exc", "");
  writeText(dir / "adj.exc", "");
  writeText(dir / "adv.exc", "");
  writeText(dir / "cntlist.rev",
            "watch%1:06:00:: 1 20\nwatch%1:28:01:: 2 2\nwatch%2:39:00:: 1 30\nbig%3:00:00:: 1 40\n"
            "decision%1:04:00:: 1 12\ndecide%2:31:00:: 1 25\nman%1:18:00:: 1 50\ncat%1:06:00:: 1 5\n"
            "letter%1:10:00:: 1 30\nlet%2:41:00:: 1 40\nbusiness%1:04:00:: 1 20\nbusy%3:00:00:: 1 9\n"
            "glasses%1:06:00:: 1 3\nnominal%3:00:00:: 1 2\n");
  return WordNet::load(dir.path().string());
}

// A suite that shares one WordNet read from the mini files.
class MiniWordNetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Result<WordNet> loaded = loadMiniWordNet();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    wordnet = new WordNet(std::move(*loaded));
  }
  static void TearDownTestSuite() {
    delete wordnet;
    wordnet = nullptr;
  }
  static inline WordNet* wordnet = nullptr;
};

}  // namespace tesmel::tool::testing
