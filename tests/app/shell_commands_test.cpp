// The shell's bridge commands: argument checking and the JSON they answer.
#include "engine/app/shell.h"

#include <deque>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/paths.h"

namespace tesmel::app {
namespace {

// Collects the handlers by name before any shell exists, so a test can call them both before and
// after open().
class ShellCommandsTest : public testing::Test {
 protected:
  ShellCommandsTest() {
    // The getter is asked at each call and yields null until shell_ is emplaced, which is the
    // state the loading test checks.
    for (auto& command : shellCommands([this] { return shell_ ? &*shell_ : nullptr; })) {
      handlers_.emplace(command.name, std::move(command.handler));
    }
  }

  // Builds the shell over the sample dictionary and an empty progress file; the runner does the
  // work and then its continuation at once, so each handler answers inside call(), banner messages
  // are dropped and the clock is fixed.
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
    // The parsed object belongs to parser_, so it stays valid only until the next parse; call() is
    // done with it before that.
    simdjson::dom::object args = parser_.parse(argsJson).get_object().value();
    // Stays empty if the handler returns without answering, which the expectation below reports.
    std::optional<CommandResult> answer;
    handlers_.at(name)(args, [&answer](CommandResult result) { answer.emplace(std::move(result)); });
    EXPECT_TRUE(answer) << name << " did not answer";
    // Without an answer an Error result is returned, so the test's later checks still run.
    return answer ? std::move(*answer) : CommandResult(Error{"no answer"});
  }

  test::TempDir dir_;
  std::optional<Shell> shell_;
  // An ordered map, so the loop in the first test visits the commands sorted by name.
  std::map<std::string, Handler> handlers_;
  simdjson::dom::parser parser_;
};

// Before open() each command must refuse, given only empty arguments, with its own name as prefix
// followed by the loading message.
TEST_F(ShellCommandsTest, EveryCommandWaitsForTheEngine) {
  for (const auto& [name, handler] : handlers_) {
    auto result = call(name);
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error(), name + ": the dictionary and the progress are still loading");
  }
}

TEST_F(ShellCommandsTest, BadArgumentsAreRefusedNamingTheArgument) {
  open();
  // Each case is expected to fail; they mix wrong types, missing fields, out-of-range numbers,
  // unknown words or answer kinds, and an answer for a word that was not asked.
  const std::pair<std::string, std::string> cases[] = {
      {"review_state_for", "{}"},
      {"review_has_studied", R"({"wordID":3})"},
      {"review_graded", R"({"state":{"wordID":"go"}})"},
      {"review_next_batch", R"({"served":"go","limit":50})"},
      {"review_next_batch", R"({"served":[],"limit":-1})"},
      {"settings_set", R"({"key":"quizEnabled","value":true})"},
      {"settings_set", R"({"key":"speechRate","value":null})"},
      {"quiz_enabled_set", R"({"enabled":"yes"})"},
      {"review_view", R"({"wordID":"go"})"},
      {"review_view", R"({"wordID":"nothing","backSeen":false})"},
      {"review_answer", R"({"wordID":"go","answer":{"kind":"maybe"},"seconds":1})"},
      {"review_answer", R"({"wordID":"go","answer":{"kind":"choice","index":1},"seconds":"1"})"},
      {"review_answer", R"({"wordID":"go","answer":{"kind":"dontKnow"},"seconds":1})"},
      {"review_grade", R"({"wordID":"go","rating":5})"},
      {"review_grade", R"({"wordID":"go","rating":2.5})"},
      {"review_grade", R"({"wordID":"nothing","rating":3})"},
      {"review_restore", R"({"state":{"wordID":"go"}})"},
  };
  for (const auto& [name, args] : cases) {
    auto result = call(name, args);
    ASSERT_FALSE(result.ok()) << name << " " << args;
    // rfind with position 0 can match only at the start, so this checks the error is prefixed with
    // the command name and ": ".
    EXPECT_EQ(result.error().rfind(name + ": ", 0), 0u) << result.error();
  }
  // The full message names the state's word and the field it lacks.
  EXPECT_EQ(call("review_graded", R"({"state":{"wordID":"go"}})").error(),
            "review_graded: state \"go\": field \"nextReview\" is missing or mistyped");
}

TEST_F(ShellCommandsTest, AStateTravelsAsJsonBothWays) {
  open();
  // The JSON must come back unchanged, so its field order is part of what the reads below compare.
  const std::string graded =
      R"({"wordID":"go","stability":2.5,"difficulty":5.1,"ease":2.5,"interval":2,"reps":1,"lapses":0,)"
      R"("lastReview":"2024-03-09","nextReview":"2024-03-11","recent":[3],"updatedAt":1710000000})";
  // review_graded stores the state as given; the reads after it must return the same text, count
  // the word as studied and list it as the only state.
  ASSERT_TRUE(call("review_graded", R"({"state":)" + graded + "}"));
  EXPECT_EQ(*call("review_state_for", R"({"wordID":"go"})"), graded);
  EXPECT_EQ(*call("review_has_studied", R"({"wordID":"go"})"), "true");
  EXPECT_EQ(*call("shell_states"), "[" + graded + "]");
  EXPECT_EQ(*call("review_next_batch", R"({"served":[],"limit":50})"), "[]");
}

TEST_F(ShellCommandsTest, AReviewShowsTheWordItsPreviewAndGradesAsPreviewed) {
  open();
  // With the check off the view carries no card; intervals holds the preview for ratings 1 to 4.
  const std::string view = *call("review_view", R"({"wordID":"light","backSeen":false})");
  EXPECT_EQ(view.rfind(R"({"word":{"id":"light","word":"light","level":2,"ipa":"láɪt",)", 0), 0u) << view;
  EXPECT_NE(view.find(R"("intervals":[1,2,3,8],"card":null})"), std::string::npos) << view;
  // review_grade answers the record before the grade, reps 0 for this new word, while the table
  // now holds interval 8, the preview for rating 4.
  const std::string before = *call("review_grade", R"({"wordID":"light","rating":4})");
  EXPECT_NE(before.find(R"("reps":0,)"), std::string::npos) << before;
  EXPECT_NE(call("review_state_for", R"({"wordID":"light"})")->find(R"("interval":8,)"), std::string::npos);
  // Restoring that earlier record puts reps back to 0 in the table.
  ASSERT_TRUE(call("review_restore", R"({"state":)" + before + "}"));
  EXPECT_NE(call("review_state_for", R"({"wordID":"light"})")->find(R"("reps":0,)"), std::string::npos);
}

TEST_F(ShellCommandsTest, AMissedSenseQuestionLetsTheLearnerPickBetweenTwoAndOne) {
  open();
  // The relations give go three senses and one sentence whose i points at the second, 進む, which
  // the answer text below names.
  shell_->knowledge().setRelationsSource([] {
    return core::Relations::parse(R"({"version":1,"words":{"go":{"s":{"o":["行く","進む","なる"],)"
                                  R"("q":[{"i":1,"e":"Things go well.","j":"物事がうまく進む。"}]}}}})");
  });
  // A stored state with stability 30 and one repetition; with the check on and the relations read,
  // go gets the advanced form.
  ASSERT_TRUE(call("review_graded",
                   R"({"state":{"wordID":"go","stability":30,"difficulty":5,"ease":2.5,"interval":30,"reps":1,)"
                   R"("lapses":0,"lastReview":"2024-02-09","nextReview":"2024-03-10","recent":[3],"updatedAt":1}})"));
  ASSERT_TRUE(call("quiz_enabled_set", R"({"enabled":true})"));
  ASSERT_TRUE(call("relations_prepare"));
  const std::string view = *call("review_view", R"({"wordID":"go","backSeen":false})");
  EXPECT_NE(view.find(R"("card":{"form":"advanced","question":{"kind":"sense","prompt":"Things go well.",)"),
            std::string::npos)
      << view;
  EXPECT_NE(view.find(R"("front":{"heading":"この文での意味は？","showsHeadword":true,"promptHasEmphasis":false},)"
                      R"("leadSection":1,"speaksOnFront":true,"speaksOnAnswer":false})"),
            std::string::npos)
      << view;
  // Answering don't-know to the sense question suggests rating 2, lets the learner pick 1 or 2,
  // and shows the sentence with the sense it used.
  EXPECT_EQ(*call("review_answer", R"({"wordID":"go","answer":{"kind":"dontKnow"},"seconds":40})"),
            R"({"kind":"dontKnow","heading":"答えを確かめましょう","note":null,"rating":2,"choices":[1,2],)"
            R"("change":"pick","answer":"この文では「進む」の意味でした",)"
            R"("sentence":{"english":"Things go well.","translation":"物事がうまく進む。"},)"
            R"("hint":"意味も思い出せなかったら「もう一度」を選べます"})");
  // Once the back has been seen the view has no card, so the later answer to go is refused.
  EXPECT_NE(call("review_view", R"({"wordID":"go","backSeen":true})")->find(R"("card":null)"), std::string::npos);
  EXPECT_FALSE(call("review_answer", R"({"wordID":"go","answer":{"kind":"dontKnow"},"seconds":1})"))
      << "a word shown self-graded was asked nothing";
}

TEST_F(ShellCommandsTest, AMeaningQuestionIsJudgedAgainstTheQuestionShown) {
  open();
  // Grading time first makes it a studied word, so with the check on it can get a meaning question
  // once the quiz index exists.
  ASSERT_TRUE(call("review_grade", R"({"wordID":"time","rating":3})"));
  ASSERT_TRUE(call("quiz_enabled_set", R"({"enabled":true})"));
  EXPECT_NE(call("review_view", R"({"wordID":"time","backSeen":false})")->find(R"("card":null)"), std::string::npos)
      << "no index yet: self-grading";
  ASSERT_TRUE(call("quiz_index_prepare"));
  const std::string view = *call("review_view", R"({"wordID":"time","backSeen":false})");
  const auto at = view.find(R"("card":{"form":"meaning","question":{"options":[)");
  ASSERT_NE(at, std::string::npos) << view;
  EXPECT_NE(view.find(R"("speaksOnFront":true,"speaksOnAnswer":false})"), std::string::npos) << view;
  // The digit after "correctIndex": sits 15 characters past the key's opening quote (1 + 12 + 1 +
  // 1); a one-digit index is read.
  const auto correctAt = view.find(R"("correctIndex":)", at);
  const char correct = view[correctAt + 15];
  const char wrong = correct == '0' ? '1' : '0';
  const auto answer = [&](char index, const char* seconds) {
    return *call("review_answer", std::string(R"({"wordID":"time","answer":{"kind":"choice","index":)") + index +
                                      R"(},"seconds":)" + seconds + "}");
  };
  // A correct pick at 10 seconds is rated 3 with ratings 1 to 4 offered; at 10.001 it becomes
  // correctSlow at rating 2, so 10 seconds is the last time not counted slow.
  EXPECT_EQ(answer(correct, "10"),
            R"({"kind":"correct","heading":"正解 — できた","note":null,"rating":3,"choices":[1,2,3,4],)"
            R"("change":"confirm","answer":null,"sentence":null,"hint":null})");
  EXPECT_EQ(answer(correct, "10.001").find(
                R"({"kind":"correctSlow","heading":"正解 — むずかしい","note":"時間がかかりました","rating":2,)"),
            0u);
  EXPECT_NE(answer(correct, "null").find(R"("rating":2,)"), std::string::npos) << "an unusable time is slow";
  // A wrong pick suggests rating 1 and offers no choices.
  EXPECT_NE(answer(wrong, "1").find(R"("rating":1,"choices":[],"change":"confirm")"), std::string::npos);
  // Only the word last viewed with a question can be answered; go was not viewed here.
  EXPECT_EQ(call("review_answer", R"({"wordID":"go","answer":{"kind":"dontKnow"},"seconds":1})").error(),
            "review_answer: \"go\" was not asked a question");
}

TEST_F(ShellCommandsTest, SettingsLoadAnswersEverySettingOnce) {
  open();
  // Answers the defaults of a fresh profile with the keys in a fixed order.
  EXPECT_EQ(*call("settings_load"),
            R"({"speechRate":0.42,"selectedLevel":3,"sectionsExpandedByDefault":true,"toeicMode":"off",)"
            R"("quizEnabled":false,"quizIntroShown":false,"autoUpdateCheck":true})");
  ASSERT_TRUE(call("settings_set", R"({"key":"selectedLevel","value":5})"));
  // Switching the check on also marks the introduction shown, as the second load expects.
  ASSERT_TRUE(call("quiz_enabled_set", R"({"enabled":true})"));
  EXPECT_EQ(*call("settings_load"),
            R"({"speechRate":0.42,"selectedLevel":5,"sectionsExpandedByDefault":true,"toeicMode":"off",)"
            R"("quizEnabled":true,"quizIntroShown":true,"autoUpdateCheck":true})");
}

}  // namespace
}  // namespace tesmel::app

namespace tesmel::app {
namespace {

TEST_F(ShellCommandsTest, AWordAndItsFamilyTravelAsJson) {
  open();
  // A family for book holding only order; relations_prepare reads it and answers null.
  shell_->knowledge().setRelationsSource([] { return core::Relations::parse(R"({"version":1,"words":{"book":{"k":["order"]}}})"); });
  EXPECT_EQ(*call("relations_prepare"), "null");
  EXPECT_NE(shell_->knowledge().relations(), nullptr);
  const std::string book = *call("word_get", R"({"wordID":"book"})");
  // word_get carries the dictionary fields plus the TOEIC band and sense.
  EXPECT_NE(book.find(R"("id":"book","word":"book","level":1,)"), std::string::npos) << book;
  EXPECT_NE(book.find(R"("toeic":{"band":"core","sense":"予約する"})"), std::string::npos) << book;
  // The family summary counts 1 member and 0 retained; order has never been studied, so its chip
  // is unseen.
  EXPECT_EQ(*call("word_kin", R"({"wordID":"book"})"),
            R"({"summary":"なかま 1語のうち 0語が定着","chips":[{"id":"order","label":"order","stage":"unseen",)"
            R"("mark":"○","spoken":"order（未習）"}]})");
  // go has no family here, answered as JSON null.
  EXPECT_EQ(*call("word_kin", R"({"wordID":"go"})"), "null");
  // Lookup is case-sensitive: "Book" does not find book.
  EXPECT_EQ(call("word_get", R"({"wordID":"Book"})").error(), "word_get: the dictionary has no word \"Book\"");
  // Both commands refuse a non-string wordID with the same wording.
  for (const char* name : {"word_get", "word_kin"}) {
    EXPECT_EQ(call(name, R"({"wordID":1})").error(), std::string(name) + ": the argument \"wordID\" must be a string");
  }
}

TEST_F(ShellCommandsTest, TodayOverviewOnAFreshProfile) {
  open();
  // Checked piece by piece, leaving the fields between the pieces open; nothing is due or studied
  // on a fresh profile, and the sample has 63 words over levels 1 to 12.
  const std::string today = *call("today_overview");
  for (const char* part : {R"("dueCount":0,"comeback":false,"comebackBatchSize":50,"shortQueue":[],"shortMinutes":0,)"
                           R"("shortSessionSize":20,"studied":0,"total":63,)",
                           R"("levels":[1,2,3,4,5,6,7,8,9,10,11,12],"hasToeicTags":true,"toeicCandidates":0,)",
                           R"("weak":[],"showsQuizIntro":false})", R"("queueMinutes":2,)"}) {
    EXPECT_NE(today.find(part), std::string::npos) << part << " in " << today;
  }
  // quiz_index_prepare answers null once the index is built.
  EXPECT_EQ(*call("quiz_index_prepare"), "null");
  EXPECT_NE(shell_->knowledge().quizIndex(), nullptr);
}

}  // namespace
}  // namespace tesmel::app
