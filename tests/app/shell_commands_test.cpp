// The shell's bridge commands: argument checking and the JSON they answer.
#include "engine/app/shell_commands.h"

#include <deque>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/paths.h"

namespace tesmel::app {
namespace {

class ShellCommandsTest : public testing::Test {
 protected:
  ShellCommandsTest() {
    for (auto& command : shellCommands([this] { return shell_ ? &*shell_ : nullptr; })) {
      handlers_.emplace(command.name, std::move(command.handler));
    }
  }

  void open() {
    auto words = core::WordStore::loadFile(test::sampleDictionary());
    auto progress = store::ProgressStore::open(dir_ / "progress.sqlite3");
    ASSERT_TRUE(words && progress);
    shell_.emplace(
        std::move(*words), std::move(*progress), std::vector<core::ReviewState>{},
        [](std::function<void()> work, std::function<void()> then) {
          work();
          then();
        },
        [](std::string_view) {}, [] { return std::chrono::system_clock::from_time_t(1'710'000'000); });
  }

  CommandResult call(const std::string& name, const std::string& argsJson = "{}") {
    simdjson::dom::object args = parser_.parse(argsJson).get_object().value();
    std::optional<CommandResult> answer;
    handlers_.at(name)(args, [&answer](CommandResult result) { answer.emplace(std::move(result)); });
    EXPECT_TRUE(answer) << name << " did not answer";
    return answer ? std::move(*answer) : CommandResult(Error{"no answer"});
  }

  test::TempDir dir_;
  std::optional<Shell> shell_;
  std::map<std::string, Handler> handlers_;
  simdjson::dom::parser parser_;
};

TEST_F(ShellCommandsTest, EveryCommandWaitsForTheEngine) {
  for (const auto& [name, handler] : handlers_) {
    auto result = call(name);
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error(), name + ": the dictionary and the progress are still loading");
  }
}

TEST_F(ShellCommandsTest, BadArgumentsAreRefusedNamingTheArgument) {
  open();
  const std::pair<std::string, std::string> cases[] = {
      {"review_state_for", "{}"},
      {"review_has_studied", R"({"wordID":3})"},
      {"review_graded", R"({"state":{"wordID":"go"}})"},
      {"review_next_batch", R"({"served":"go","limit":50})"},
      {"review_next_batch", R"({"served":[],"limit":-1})"},
      {"settings_set", R"({"key":"quizEnabled","value":true})"},
      {"settings_set", R"({"key":"speechRate","value":null})"},
      {"quiz_enabled_set", R"({"enabled":"yes"})"},
  };
  for (const auto& [name, args] : cases) {
    auto result = call(name, args);
    ASSERT_FALSE(result.ok()) << name << " " << args;
    EXPECT_EQ(result.error().rfind(name + ": ", 0), 0u) << result.error();
  }
  EXPECT_EQ(call("review_graded", R"({"state":{"wordID":"go"}})").error(),
            "review_graded: state \"go\": field \"nextReview\" is missing or mistyped");
}

TEST_F(ShellCommandsTest, AStateTravelsAsJsonBothWays) {
  open();
  const std::string graded =
      R"({"wordID":"go","stability":2.5,"difficulty":5.1,"ease":2.5,"interval":2,"reps":1,"lapses":0,)"
      R"("lastReview":"2024-03-09","nextReview":"2024-03-11","recent":[3],"updatedAt":1710000000})";
  ASSERT_TRUE(call("review_graded", R"({"state":)" + graded + "}"));
  EXPECT_EQ(*call("review_state_for", R"({"wordID":"go"})"), graded);
  EXPECT_EQ(*call("review_has_studied", R"({"wordID":"go"})"), "true");
  EXPECT_EQ(*call("shell_states"), "[" + graded + "]");
  EXPECT_EQ(*call("review_next_batch", R"({"served":[],"limit":50})"), "[]");
}

TEST_F(ShellCommandsTest, SettingsLoadAnswersEverySettingOnce) {
  open();
  EXPECT_EQ(*call("settings_load"),
            R"({"speechRate":0.42,"selectedLevel":3,"sectionsExpandedByDefault":true,"toeicMode":"off",)"
            R"("quizEnabled":false,"quizIntroShown":false})");
  ASSERT_TRUE(call("settings_set", R"({"key":"selectedLevel","value":5})"));
  ASSERT_TRUE(call("quiz_enabled_set", R"({"enabled":true})"));
  EXPECT_EQ(*call("settings_load"),
            R"({"speechRate":0.42,"selectedLevel":5,"sectionsExpandedByDefault":true,"toeicMode":"off",)"
            R"("quizEnabled":true,"quizIntroShown":true})");
}

}  // namespace
}  // namespace tesmel::app

namespace tesmel::app {
namespace {

TEST_F(ShellCommandsTest, AWordAndItsFamilyTravelAsJson) {
  open();
  shell_->setRelationsSource([] { return core::Relations::parse(R"({"version":1,"words":{"book":{"k":["order"]}}})"); });
  EXPECT_EQ(*call("relations_prepare"), "null");
  EXPECT_NE(shell_->relations(), nullptr);
  const std::string book = *call("word_get", R"({"wordID":"book"})");
  EXPECT_NE(book.find(R"("id":"book","word":"book","level":1,)"), std::string::npos) << book;
  EXPECT_NE(book.find(R"("toeic":{"band":"core","sense":"予約する"})"), std::string::npos) << book;
  EXPECT_EQ(*call("word_kin", R"({"wordID":"book"})"),
            R"({"summary":"なかま 1語のうち 0語が定着","chips":[{"id":"order","label":"order","stage":"unseen",)"
            R"("mark":"○","spoken":"order（未習）"}]})");
  EXPECT_EQ(*call("word_kin", R"({"wordID":"go"})"), "null");
  EXPECT_EQ(call("word_get", R"({"wordID":"Book"})").error(), "word_get: the dictionary has no word \"Book\"");
  for (const char* name : {"word_get", "word_kin"}) {
    EXPECT_EQ(call(name, R"({"wordID":1})").error(), std::string(name) + ": the argument \"wordID\" must be a string");
  }
}

TEST_F(ShellCommandsTest, TodayOverviewOnAFreshProfile) {
  open();
  const std::string today = *call("today_overview");
  for (const char* part : {R"("dueCount":0,"shortQueue":[],"shortMinutes":0,"studied":0,"total":63,)",
                           R"("levels":[1,2,3,4,5,6,7,8,9,10,11,12],"hasToeicTags":true,"toeicCandidates":0,)",
                           R"("weak":[],"showsQuizIntro":false})", R"("queueMinutes":2,)"}) {
    EXPECT_NE(today.find(part), std::string::npos) << part << " in " << today;
  }
  EXPECT_EQ(*call("quiz_index_prepare"), "null");
  EXPECT_NE(shell_->quizIndex(), nullptr);
}

}  // namespace
}  // namespace tesmel::app
