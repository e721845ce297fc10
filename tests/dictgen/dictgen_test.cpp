// The dictionary files the build generated, checked against their formats, and the builder
// run again to show that it writes the same bytes.
#include "tools/dictgen/dictgen.h"

#include <simdjson.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/utf16.h"
#include "engine/core/words.h"
#include "tests/dictgen/sources_fixture.h"
#include "tools/dictgen/text.h"

namespace tesmel::tool {
namespace {

namespace fs = std::filesystem;

// Every path in these tests is formed under one of these two roots: generated outputs go under
// data below the build root, and the committed copy sits under the source root.
fs::path buildDir() { return TESMEL_DICT_BUILD_DIR; }
fs::path sourceDir() { return TESMEL_DICT_SOURCE_DIR; }
fs::path dataDir() { return buildDir() / "data"; }

// Binary mode keeps the bytes exact for the comparisons below. A file that cannot be opened yields
// an empty string, not an error, which is why callers assert non-empty before checking contents.
std::string readAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Counts non-overlapping matches, because the search resumes past the whole match: "****" holds
// two "**", not three.
std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Both generated files are read once per suite and held through static pointers, so every test
// shares one copy.
class GeneratedDictionary : public ::testing::Test {
 protected:
  // Runs before the first test of the suite; TearDownTestSuite runs after the last.
  static void SetUpTestSuite() {
    words = new std::string(readAll(dataDir() / "words.json"));
    relations = new std::string(readAll(dataDir() / "relations.json"));
  }
  static void TearDownTestSuite() {
    delete words;
    delete relations;
  }
  static std::string* words;
  static std::string* relations;
};
std::string* GeneratedDictionary::words = nullptr;
std::string* GeneratedDictionary::relations = nullptr;

TEST_F(GeneratedDictionary, WordsFollowTheEntryFormat) {
  // Since readAll reports no error, an empty string is the only sign of a missing file; stopping
  // here keeps the later checks from running on nothing.
  ASSERT_FALSE(words->empty()) << "no " << (dataDir() / "words.json");
  // One compact line.
  EXPECT_EQ(words->find('\n'), words->size() - 1);
  Result<core::WordStore> store = core::WordStore::parse(*words);
  ASSERT_TRUE(store.ok()) << store.error();
  // The 12000 entries split evenly: exactly 1000 at each of the twelve levels. The per-level check
  // names the level that fails.
  EXPECT_EQ(store->all().size(), 12000u);
  EXPECT_EQ(store->levels(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  for (int level = 1; level <= 12; ++level) EXPECT_EQ(store->words(level).size(), 1000u) << level;
  EXPECT_FALSE(store->hasToeicTags());
  // Both casings exist, so ids are case-sensitive and the uniqueness check below treats them as
  // distinct.
  EXPECT_NE(store->word("May"), nullptr);
  EXPECT_NE(store->word("may"), nullptr);

  // insert reports false in second for an id already seen, which flags a duplicate entry.
  std::set<std::string_view> ids;
  for (const core::Word& w : store->all()) {
    SCOPED_TRACE(std::string(w.id));
    EXPECT_TRUE(ids.insert(w.id).second);
    EXPECT_EQ(w.word, w.id);
    EXPECT_FALSE(w.id.empty());
    EXPECT_EQ(trim(w.id), w.id);
    // Every byte must be below 0x80. Every byte of a multi-byte UTF-8 character is 0x80 or above,
    // so any non-ASCII character fails.
    for (char c : w.id) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    // The gloss: 1 to 4 markers, the first at the start, 4 to 62 characters, one line,
    // and no English a learner could match against the headword.
    EXPECT_TRUE(startsWith(w.gloss, "【"));
    // Parts start with 【 and are joined by ／, so n markers need n-1 separators. For example,
    // "【動】見る／【名】時計" has two markers and one separator.
    std::size_t markers = count(w.gloss, "【");
    EXPECT_GE(markers, 1u);
    EXPECT_LE(markers, 4u);
    EXPECT_EQ(markers, count(w.gloss, "／") + 1);
    // Length is counted in UTF-16 code units, not bytes. "【名】骨" is 4 units though 12 UTF-8 bytes,
    // exactly the minimum.
    std::size_t units = core::toUtf16(w.gloss).size();
    EXPECT_GE(units, 4u);
    EXPECT_LE(units, 62u);
    EXPECT_EQ(w.gloss.find('\n'), std::string_view::npos);
    EXPECT_FALSE(hasAsciiLetter(w.gloss));
    // 1 to 6 sections, bold pairs closed on each line. A core-image entry (authored) begins
    // with its core image, ends with its usage and has a two-line example; a core-line entry
    // (generated) has its sections in their order (a card says only what the gloss does not)
    // and no example.
    EXPECT_GE(w.sections.size(), 1u);
    EXPECT_LE(w.sections.size(), 6u);
    // The EXPECT above only records a failure; this ASSERT stops the test before front() is called
    // on an empty list.
    ASSERT_FALSE(w.sections.empty());
    if (w.sections.front().h == "コアイメージ") {
      EXPECT_GE(w.sections.size(), 2u);
      EXPECT_EQ(w.sections.back().h, "実戦・使い方");
      // Exactly one newline: two lines, with no trailing newline after the second.
      EXPECT_EQ(count(w.example, "\n"), 1u);
    } else {
      EXPECT_TRUE(w.example.empty());
      // The position in this list may never go back, though headings may be skipped or repeated.
      // コア1行 then 頻出チャンク passes (0 then 2); 辞書全義 then 多義マップ fails (3 then 1).
      const std::vector<std::string_view> order = {"コア1行", "多義マップ", "頻出チャンク", "辞書全義"};
      std::size_t last = 0;
      for (const core::Section& s : w.sections) {
        auto at = std::find(order.begin(), order.end(), s.h);
        // Any heading outside the four stops the test.
        ASSERT_NE(at, order.end()) << s.h;
        std::size_t place = static_cast<std::size_t>(at - order.begin());
        EXPECT_GE(place, last) << s.h;
        last = place;
      }
    }
    for (const core::Section& s : w.sections) {
      EXPECT_FALSE(s.body.empty());
      for (const std::string& line : split(s.body, "\n")) {
        // Bold markers must pair within each line, so bold never spans a line break. "****" is an
        // empty bold pair that would pass the even count, so it is rejected separately.
        EXPECT_EQ(count(line, "**") % 2, 0u) << line;
        EXPECT_EQ(line.find("****"), std::string::npos) << line;
      }
    }
  }
}

// Only the first entry is checked: the text from the first {"id": up to the brace closing it,
// where the +1 keeps that brace.
TEST_F(GeneratedDictionary, KeysStandInTheirOrder) {
  std::size_t first = words->find("{\"id\":");
  ASSERT_NE(first, std::string::npos);
  std::string_view entry(words->data() + first, words->find("},{\"id\"", first) + 1 - first);
  std::size_t last = 0;
  for (const char* key : {"\"id\":", "\"word\":", "\"level\":", "\"ipa\":", "\"kana\":", "\"gloss\":", "\"sections\":",
                          "\"example\":"}) {
    std::size_t at = entry.find(key);
    ASSERT_NE(at, std::string_view::npos) << key;
    // Comparing at+1 with last, which starts at 0, lets the first key sit at offset 0 while each
    // later key must come strictly after the one before.
    EXPECT_GT(at + 1, last) << key;
    last = at + 1;
  }
  // The key may appear nowhere in the file, which matches hasToeicTags being false above.
  EXPECT_EQ(words->find("\"toeic\""), std::string::npos);
}

TEST_F(GeneratedDictionary, RelationsFollowTheFileFormat) {
  Result<core::WordStore> store = core::WordStore::parse(*words);
  ASSERT_TRUE(store.ok());
  // The exact opening and closing bytes are checked as text, because parsing alone would accept
  // the same data with other whitespace.
  ASSERT_TRUE(startsWith(*relations, "{\"version\":1,\"words\":{\n"));
  ASSERT_TRUE(endsWith(*relations, "\n}}\n"));
  simdjson::dom::parser parser;
  simdjson::dom::element root = parser.parse(*relations);
  EXPECT_EQ(int64_t(root["version"]), 1);
  std::size_t position = 0;
  std::map<std::string_view, std::size_t> order;
  // Each id gets its index in store->all(), so entry order can be compared as numbers.
  for (const core::Word& w : store->all()) order[w.id] = position++;
  std::size_t previous = 0;
  bool firstEntry = true;
  for (auto [key, value] : simdjson::dom::object(root["words"])) {
    SCOPED_TRACE(std::string(key));
    const core::Word* word = store->word(key);
    ASSERT_NE(word, nullptr);
    // Entries follow the dictionary's order.
    if (!firstEntry) {
      // order[key] cannot add a new key here: the ASSERT above made key a dictionary id, so it is
      // already in the map.
      EXPECT_GT(order[key], previous);
    }
    previous = order[key];
    firstEntry = false;
    simdjson::dom::array kin;
    // get returns an error code that is false on success, so this block runs only when "k" exists
    // and is an array. The same holds for "n" and "s" below.
    if (!value["k"].get_array().get(kin)) {
      std::vector<std::string_view> list;
      for (simdjson::dom::element k : kin) list.push_back(std::string_view(k));
      EXPECT_GE(list.size(), 1u);
      EXPECT_LE(list.size(), 12u);
      for (std::size_t i = 0; i < list.size(); ++i) {
        const core::Word* member = store->word(list[i]);
        ASSERT_NE(member, nullptr);
        EXPECT_NE(list[i], key);
        if (i > 0) {
          const core::Word* before = store->word(list[i - 1]);
          // Kin are sorted by level, then by id in UTF-16 order within a level. A level-2 word
          // precedes a level-3 one whatever the spelling.
          EXPECT_TRUE(before->level < member->level ||
                      (before->level == member->level && core::lessUtf16(before->id, member->id)));
        }
      }
    }
    simdjson::dom::object nuance;
    if (!value["n"].get_object().get(nuance)) {
      std::vector<std::string_view> options;
      for (simdjson::dom::element o : simdjson::dom::array(nuance["o"])) options.push_back(std::string_view(o));
      EXPECT_GE(options.size(), 3u);
      EXPECT_LE(options.size(), 5u);
      auto answer = static_cast<std::size_t>(int64_t(nuance["a"]));
      // The ASSERT keeps options[answer] in range before it is read.
      ASSERT_LT(answer, options.size());
      EXPECT_EQ(options[answer], key);
      std::vector<int64_t> h;
      simdjson::dom::array rivals;
      if (!nuance["h"].get_array().get(rivals)) {
        for (simdjson::dom::element x : rivals) h.push_back(int64_t(x));
      }
      // h is exactly the wrong options that are dictionary ids.
      std::vector<int64_t> expected;
      // For example, with answer 0, options[1] not a dictionary id and options[2] one, expected is
      // {2}. A missing "h" leaves h empty, which passes only when no wrong option is an id.
      for (std::size_t i = 0; i < options.size(); ++i) {
        if (i != answer && store->word(options[i]) != nullptr) expected.push_back(static_cast<int64_t>(i));
      }
      EXPECT_EQ(h, expected);
      std::string_view prompt = nuance["q"];
      EXPECT_FALSE(prompt.empty());
      EXPECT_EQ(count(prompt, "**") % 2, 0u);
    }
    simdjson::dom::object senses;
    if (!value["s"].get_object().get(senses)) {
      // Each question's "i" indexes one of these headings. A negative value becomes huge when cast
      // and fails the bound.
      std::size_t headings = simdjson::dom::array(senses["o"]).size();
      EXPECT_GE(headings, 3u);
      std::set<int64_t> asked;
      for (simdjson::dom::element q : simdjson::dom::array(senses["q"])) {
        int64_t i = q["i"];
        EXPECT_LT(static_cast<std::size_t>(i), headings);
        // A sense may be asked about at most once, and at least one must be asked.
        EXPECT_TRUE(asked.insert(i).second) << "sense " << i << " asked twice";
      }
      EXPECT_FALSE(asked.empty());
    }
  }
}

TEST(GeneratedRecordings, ThirtyMp3FilesAt24kHz48kbitMono) {
  simdjson::dom::parser parser;
  simdjson::dom::element index = parser.load((dataDir() / "pron" / "pronunciation.json").string());
  EXPECT_EQ(std::string_view(index["format"]), "audio-24khz-48kbitrate-mono-mp3");
  simdjson::dom::object items = index["items"];
  EXPECT_EQ(items.size(), 30u);
  for (auto [key, item] : items) {
    SCOPED_TRACE(std::string(key));
    std::string_view file = item["file"];
    EXPECT_EQ(file, "pron_" + std::string(key) + ".mp3");
    EXPECT_EQ(std::string_view(item["fp"]).size(), 16u);
    std::string_view pair = item["pair"];
    // Pairs are mutual: the item this one names must name this one back.
    EXPECT_EQ(std::string_view(items[pair]["pair"]), key);
    bool isNull = item["id"].is_null();
    // The id is null for exactly these two keys.
    EXPECT_EQ(isNull, key == "led" || key == "lice");
    std::string mp3 = readAll(dataDir() / "pron" / std::string(file));
    ASSERT_GE(mp3.size(), 4u);
    // MPEG-2 layer III without CRC; bitrate index 6 (48 kbit/s), sample rate index 1 (24 kHz); mono.
    EXPECT_EQ(static_cast<unsigned char>(mp3[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(mp3[1]), 0xF3);
    // Casting to unsigned char first avoids sign extension. >>4 keeps the top four bits of the
    // third byte, (>>2)&3 the two bits below them, and the fourth byte's >>6 its top two bits.
    EXPECT_EQ(static_cast<unsigned char>(mp3[2]) >> 4, 6);
    EXPECT_EQ((static_cast<unsigned char>(mp3[2]) >> 2) & 3, 1);
    EXPECT_EQ(static_cast<unsigned char>(mp3[3]) >> 6, 3);
  }
}

TEST(GeneratedReport, CommittedReportIsTheGeneratedOne) {
  std::string generated = readAll(dataDir() / "REPORT.md");
  ASSERT_FALSE(generated.empty());
  // The committed report must match the one this build generated, byte for byte.
  EXPECT_TRUE(readAll(sourceDir() / "data" / "REPORT.md") == generated)
      << "data/REPORT.md is out of date: copy " << (dataDir() / "REPORT.md") << " over it";
}

TEST(Dictgen, SameInputsGiveTheSameBytes) {
  const test::TempDir folder;
  const fs::path& out = folder.path();
  // The builder runs as a separate process with each line of dictgen-args.txt appended in single
  // quotes, so the shell passes each line as one argument.
  std::string command = (buildDir() / "tools" / "dictgen" / "dictgen").string() + " --out " + out.string();
  std::ifstream args(buildDir() / "dictgen-args.txt");
  std::string arg;
  while (std::getline(args, arg)) command += " '" + arg + "'";
  // system returns 0 only if the shell ran the command and the command exited 0; the comparison
  // needs a finished run.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Only files under the build's data directory are walked. A file missing from the new output
  // reads as empty and shows as differing.
  for (const auto& file : fs::recursive_directory_iterator(dataDir())) {
    if (!file.is_regular_file()) continue;
    fs::path relative = fs::relative(file.path(), dataDir());
    EXPECT_TRUE(readAll(file.path()) == readAll(out / relative)) << relative << " differs between two runs";
  }
}

TEST(Dictgen, BadInputSaysWhatAndWhere) {
  const test::TempDir dir;
  testing::writeText(dir / "hand.tsv", "# comment\nthe\t【冠】その\nbroken line without a tab\n");
  DictgenOptions options;
  options.outDir = (dir / "out").string();
  options.handGlosses = (dir / "hand.tsv").string();
  Status status = runDictgen(options);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("hand.tsv:3"), std::string::npos) << status.error();

  options.handGlosses.clear();
  options.edict = (dir / "missing-edict").string();
  status = runDictgen(options);
  ASSERT_FALSE(status.ok());
  // The message must name the missing file's path.
  EXPECT_NE(status.error().find("missing-edict"), std::string::npos) << status.error();
  // Nothing was written.
  EXPECT_FALSE(fs::exists(dir / "out" / "words.json"));
}

}  // namespace
}  // namespace tesmel::tool
