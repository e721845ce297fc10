/*
 * Runs validate-dict on the sample dictionary and on small hand-written files, checking the text
 * and --json reports. Entry counts per level, family and band must appear, each problem must be
 * listed with the entry's position and id, and unreadable or non-JSON files must give one error on
 * standard error with status 1 and nothing on standard output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/paths.h"
#include "tests/tool/tool_run.h"

namespace tesmel::tool {
namespace {

using ::testing::HasSubstr;
using tesmel::testing::ToolRun;

// Passes the file path as the only positional argument; --json is added after it when asked for.
ToolRun validate(const std::filesystem::path& file, bool json = false) {
  std::vector<std::string> args = {"validate-dict", file.string()};
  if (json) args.push_back("--json");
  return tesmel::testing::run(args);
}

// Each test writes its dictionary as words.json in its own temporary folder.
std::filesystem::path write(const test::TempDir& dir, const std::string& text) { return dir.write("words.json", text); }

TEST(ValidateDict, TheSampleIsCleanAndItsFiguresAreCounted) {
  const ToolRun run = validate(test::sampleDictionary());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("entries: 63\n"));
  EXPECT_THAT(run.out, HasSubstr("entries per level: Lv.01 13; Lv.02 10; Lv.03 10;"));
  EXPECT_THAT(run.out, HasSubstr("entries per family: core-line 32; core-image 30; neither 1;"));
  EXPECT_THAT(run.out, HasSubstr("  コアイメージ 30\n"));
  EXPECT_THAT(run.out, HasSubstr("problems: 0\n"));
  // The JSON report of the same file carries the band counts and an empty problems array.
  const ToolRun json = validate(test::sampleDictionary(), true);
  EXPECT_EQ(json.status, 0);
  EXPECT_THAT(json.out, HasSubstr(R"("bands":{"core":10,"plus":6})"));
  EXPECT_THAT(json.out, HasSubstr(R"("problems":[])"));
}

TEST(ValidateDict, ReportsEveryBrokenEntryWithPositionAndId) {
  test::TempDir dir;
  // Every field of a valid entry except id, shared by entry 0 so that it raises no problem.
  const std::string good = R"("word":"w","level":1,"ipa":"","kana":"","gloss":"【名】もの","sections":[{"h":"コア1行","body":"b"}],"example":"")";
  // Entries 1 to 3 each break several rules, so one run must list every problem of an entry, not
  // stop at its first.
  const std::string text = "[" + std::string(R"({"id":"ok",)") + good + "}," +
                           R"({"id":"ok","word":"w","level":13,"ipa":"","kana":"","gloss":"もの","sections":[{"h":"コア1行","body":"**b"}],"example":"one line"},)" +
                           R"({"word":"w","level":"1","ipa":"","kana":3,"gloss":"","sections":[],"example":"a\nb\nc"},)" +
                           R"({"id":" x","word":"w","level":1,"ipa":"","kana":"","gloss":"【名】a","sections":[{"h":"h","body":""}],"example":"","toeic":null})" +
                           "]";
  const ToolRun run = validate(write(dir, text));
  EXPECT_EQ(run.status, 1);
  for (const char* expected : {
           "entry 1 (\"ok\"): \"id\" repeats an earlier entry's id",
           "entry 1 (\"ok\"): \"level\" 13 is outside 1 to 12",
           "entry 1 (\"ok\"): \"gloss\" does not begin with a 【…】 part-of-speech marker",
           "entry 1 (\"ok\"): section 0 has a line with an odd number of \"**\"",
           "entry 1 (\"ok\"): \"example\" is neither empty nor exactly two lines",
           "entry 2: has no \"id\"",
           "entry 2: \"level\" is not an integer",
           "entry 2: \"kana\" is not a string",
           "entry 2: \"gloss\" is empty",
           "entry 2: \"sections\" is empty",
           "entry 2: \"example\" is neither empty nor exactly two lines",
           "entry 3 (\" x\"): \"id\" has a leading or trailing blank",
           "entry 3 (\" x\"): section 0 has an empty \"body\"",
           "entry 3 (\" x\"): \"toeic\" is not an object",
       }) {
    // Each problem appears on its own line, indented by two spaces.
    EXPECT_THAT(run.out, HasSubstr(std::string("  ") + expected + "\n"));
  }
  // Entry 0 is valid, so nothing at all may be reported for it.
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("entry 0")));
}

TEST(ValidateDict, NonJsonGetsOneErrorWithItsPosition) {
  test::TempDir dir;
  const ToolRun run = validate(write(dir, "[{\"id\":\"a\"},\n {\"id\" \"b\"}]"));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("is not JSON: expected ':' at byte 20 (line 2, column 8)"));
  EXPECT_EQ(run.out, "");
  // A path that does not exist fails with a read error rather than a JSON error.
  const ToolRun missing = validate(dir / "absent.json");
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("cannot read"));
}

}  // namespace
}  // namespace tesmel::tool
