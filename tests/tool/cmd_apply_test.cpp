/*
 * Runs the apply command, which reads a review state, a rating, today's date and a now timestamp
 * as JSON on stdin and prints the graded state. Two worked cases pin the exact output. The last
 * test checks that each bad field exits with status 1 and names that field on stderr.
 */
#include <gtest/gtest.h>

#include "tests/tool/tool_run.h"

namespace tesmel::tool {
namespace {


// A first rating of 3 gives stability 2.3065, an interval of 3 days from 2024-05-01 to 2024-05-04,
// reps 1, recent [3] and updatedAt taken from now.
TEST(ApplyCommand, GradesANewWord) {
  const auto run = testing::run({"apply"}, R"({"state":{"wordID":"decide","stability":0,"difficulty":0,"ease":2.5,
    "interval":0,"reps":0,"lapses":0,"lastReview":null,"nextReview":"2024-05-01","recent":[],"updatedAt":0},
    "rating":3,"today":"2024-05-01","now":1714550000})");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"wordID\":\"decide\",\"stability\":2.3065,\"difficulty\":2.11810397,\"ease\":2.5,\"interval\":3,"
            "\"reps\":1,\"lapses\":0,\"lastReview\":\"2024-05-01\",\"nextReview\":\"2024-05-04\",\"recent\":[3],"
            "\"updatedAt\":1714550000}\n");
}

// The row has zero stability but an interval of 10, difficulty 3.2 and six reps. Grading gives
// stability 38.63 and interval 39, so next review is 2024-05-11 plus 39 days, which is 2024-06-19.
// In both worked cases the interval is the stability rounded up.
TEST(ApplyCommand, RestoresAnSm2Row) {
  const auto run = testing::run({"apply"}, R"({"state":{"wordID":"w","stability":0,"difficulty":3.2,"ease":2.5,
    "interval":10,"reps":6,"lapses":1,"lastReview":"2024-05-01","nextReview":"2024-05-11","recent":[3,3],"updatedAt":5},
    "rating":3,"today":"2024-05-11","now":7})");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"wordID\":\"w\",\"stability\":38.63474833,\"difficulty\":3.19202837,\"ease\":2.5,\"interval\":39,"
            "\"reps\":7,\"lapses\":1,\"lastReview\":\"2024-05-11\",\"nextReview\":\"2024-06-19\",\"recent\":[3,3,3],"
            "\"updatedAt\":7}\n");
}

// The cases are a rating of 5, 30 February, a missing now, a missing state, and a non-date next
// review. Two values exceed the signed 64-bit maximum of 9223372036854775807: a reps count of
// 9223372036854775837 and a now of 1e19.
TEST(ApplyCommand, RejectsBadInputNamingTheField) {
  const std::string state = R"({"wordID":"w","nextReview":"2024-05-01"})";
  const struct {
    std::string input;
    const char* says;
  } cases[] = {
      {R"({"state":)" + state + R"(,"rating":5,"today":"2024-05-01","now":1})", "\"rating\""},
      {R"({"state":)" + state + R"(,"rating":3,"today":"2024-02-30","now":1})", "\"today\""},
      {R"({"state":)" + state + R"(,"rating":3,"today":"2024-05-01"})", "\"now\""},
      {R"({"rating":3,"today":"2024-05-01","now":1})", "\"state\""},
      {R"({"state":{"wordID":"w","nextReview":"soon"},"rating":3,"today":"2024-05-01","now":1})", "\"nextReview\""},
      {R"({"state":{"wordID":"w","nextReview":"2024-05-01","reps":9223372036854775837},"rating":3,"today":"2024-05-01","now":1})",
       "\"reps\""},
      {R"({"state":)" + state + R"(,"rating":3,"today":"2024-05-01","now":1e19})", "\"now\""},
  };
  for (const auto& c : cases) {
    const auto run = testing::run({"apply"}, c.input);
    EXPECT_EQ(run.status, 1) << c.input;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.input << " -> " << run.err;
  }
}

}  // namespace
}  // namespace tesmel::tool
