/*
 * Runs the rescue command in-process on a JSON object holding a day and a list of review states.
 * It checks the exact order of word IDs printed for six differently shaped rows, and that leaving
 * out "today" fails with status 1 and an error naming that field.
 */
#include <gtest/gtest.h>

#include "tests/tool/tool_run.h"

namespace tesmel::tool {
namespace {


// The rows differ in kind: E has only a due date, D has zero stability plus an ease field, F has a
// null lastReview, C is due on the given day, and A and B are five and ten days past nextReview.
// The expected line fixes the order of all six.
TEST(RescueCommand, SixStatesOfTheWorkedExample) {
  const auto run = testing::run({"rescue"}, R"({"today":"2024-06-30","states":[
    {"wordID":"E","nextReview":"2024-06-30"},
    {"wordID":"B","stability":10,"difficulty":5,"interval":10,"lastReview":"2024-06-10","nextReview":"2024-06-20"},
    {"wordID":"C","stability":2.3065,"difficulty":2.11810397,"interval":3,"lastReview":"2024-06-27","nextReview":"2024-06-30"},
    {"wordID":"A","stability":5,"difficulty":5,"interval":5,"lastReview":"2024-06-20","nextReview":"2024-06-25"},
    {"wordID":"D","stability":0,"difficulty":0,"ease":2.5,"interval":10,"lastReview":"2024-06-20","nextReview":"2024-06-30"},
    {"wordID":"F","stability":1,"difficulty":5,"interval":1,"lastReview":null,"nextReview":"2024-06-30"}]})");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "[\"F\",\"D\",\"C\",\"A\",\"B\",\"E\"]\n");
}

TEST(RescueCommand, RequiresToday) {
  // An empty states list is accepted as input shape, so only the missing "today" can cause the
  // failure.
  const auto run = testing::run({"rescue"}, R"({"states":[]})");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("\"today\""), std::string::npos);
}

}  // namespace
}  // namespace tesmel::tool
