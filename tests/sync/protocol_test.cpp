/*
 * Tests for the sync wire format. toRow turns a core::ReviewState into a SyncStateRow,
 * writeRequest serializes a request holding rows, parseResponse reads the service's reply into
 * rows, and fromRow turns a row back into a state, optionally given the local state. The tests
 * check that a state survives that whole path unchanged, that a missing or zero difficulty never
 * overwrites a local one, that unknown reply members are ignored, and that an unreadable reply
 * yields an error naming the offending member.
 */
#include "engine/sync/protocol.h"

#include <gtest/gtest.h>

namespace tesmel::sync {
namespace {

// Every member is set to a non-default value, so a round trip that drops, defaults or rounds any
// one of them breaks the equality check.
core::ReviewState graded() {
  core::ReviewState state;
  state.wordID = "run";
  // The sum is 0.30000000000000004, so writing it with too few digits would read back as 0.3 and
  // compare unequal.
  state.stability = 0.1 + 0.2;  // a double that only a shortest round-trip form keeps
  state.difficulty = 5.2;
  state.ease = 2.36;
  state.interval = 12;
  state.reps = 7;
  state.lapses = 1;
  state.lastReview = "2026-03-01";
  state.nextReview = "2026-03-13";
  state.recent = {3, 1, 4};
  state.updatedAt = 1772323200;
  return state;
}

// Only the word, next review and timestamp are set, so the expected text shows each default: zero
// numbers, ease 2.5, a null last review and an empty recent list, in the fixed member order w, s,
// d, e, i, r, l, lr, nr, rc, u.
TEST(SyncProtocol, ToRowFillsEveryMemberAndWritesThemInOrder) {
  core::ReviewState fresh;
  fresh.wordID = "new";
  fresh.nextReview = "2026-01-01";
  fresh.updatedAt = 5;
  const SyncStateRow row = toRow(fresh);
  EXPECT_EQ(row.s, 0.0);
  EXPECT_EQ(row.d, 0.0);
  EXPECT_EQ(row.lr, std::nullopt);
  // The request is built from a key hash, a cursor of since and sinceWord, and the rows.
  EXPECT_EQ(writeRequest({"h", {0, ""}, {row}}),
            R"({"k":"h","since":0,"sinceWord":"","changes":[{"w":"new","s":0,"d":0,"e":2.5,"i":0,"r":0,"l":0,)"
            R"("lr":null,"nr":"2026-01-01","rc":[],"u":5}]})");
}

TEST(SyncProtocol, RowsReadBackAsTheSameState) {
  const core::ReviewState state = graded();
  // An empty cursor and the single graded row; only the row array of this text is used below.
  const std::string text = writeRequest({"h", {}, {toRow(state)}});
  // The request's rows have the reply's row shape: read them back through the reply reader.
  const std::string reply = R"({"now":1,"dropped":0,"more":false,"cursor":null,"changes":)" +
                            text.substr(text.find("["), text.rfind("]") - text.find("[") + 1) + "}";
  // The reply is assembled by cutting the text from the first '[' to the last ']', which is the
  // changes array.
  auto parsed = parseResponse(reply);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  ASSERT_EQ(parsed->changes.size(), 1u);
  EXPECT_EQ(fromRow(parsed->changes[0]), state);
}

// The parsed row has no s, d or lr members, so it checks how absent values come back when a local
// state is supplied.
TEST(SyncProtocol, FromRowNeverLetsAMissingOrZeroDifficultyReplaceOne) {
  core::ReviewState local = graded();
  local.difficulty = 5.2;
  auto parsed = parseResponse(R"({"changes":[{"w":"run","e":2.5,"i":3,"r":2,"l":0,"nr":"2026-02-02","rc":[3],"u":9}]})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const SyncStateRow bare = parsed->changes[0];
  const core::ReviewState fromBare = fromRow(bare, &local);
  // An absent stability reads as 0 rather than taking the local value, unlike difficulty.
  EXPECT_EQ(fromBare.stability, 0);
  EXPECT_EQ(fromBare.difficulty, 5.2);
  EXPECT_EQ(fromBare.lastReview, std::nullopt);
  EXPECT_EQ(fromBare.interval, 3);
  EXPECT_EQ(fromBare.updatedAt, 9);

  // Zero difficulty stays 0 with no local state but yields the local 5.2 when one is given, while
  // a nonzero 3.7 wins in both cases.
  SyncStateRow zero = bare;
  zero.d = 0;
  EXPECT_EQ(fromRow(zero).difficulty, 0);
  EXPECT_EQ(fromRow(zero, &local).difficulty, 5.2);
  SyncStateRow set = bare;
  set.d = 3.7;
  EXPECT_EQ(fromRow(set, &local).difficulty, 3.7);
  EXPECT_EQ(fromRow(set).difficulty, 3.7);
}

// The reply carries an unknown "extra" member, a null d and an interval written as 1.0, which is
// read as the integer 1.
TEST(SyncProtocol, ReadsTheReplyAndIgnoresUnknownMembers) {
  auto parsed = parseResponse(
      R"({"now":1772323200,"extra":{"x":1},"dropped":2,"more":true,"cursor":{"since":41,"sinceWord":"run"},)"
      R"("changes":[{"w":"a","s":1.5,"d":null,"e":2.5,"i":1.0,"r":1,"l":0,"lr":null,"nr":"2026-01-02","rc":[4],"u":3}]})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->dropped, 2);
  EXPECT_TRUE(parsed->more);
  ASSERT_TRUE(parsed->cursor.has_value());
  EXPECT_EQ(parsed->cursor->since, 41);
  EXPECT_EQ(parsed->cursor->sinceWord, "run");
  EXPECT_EQ(parsed->changes[0].s, 1.5);
  EXPECT_EQ(parsed->changes[0].d, std::nullopt);
  EXPECT_EQ(parsed->changes[0].i, 1);

  // A null cursor parses as an absent cursor, not as an error.
  auto nullCursor = parseResponse(R"({"changes":[],"dropped":0,"more":false,"cursor":null})");
  ASSERT_TRUE(nullCursor.ok());
  EXPECT_FALSE(nullCursor->cursor.has_value());
}

// Each body must fail, and the error text must contain the given fragment, such as the path
// changes[0].rc for a recent rating of 7 or "cursor" for a non-numeric since.
TEST(SyncProtocol, AnUnreadableReplyIsAnErrorSayingWhere) {
  struct Case {
    const char* body;
    const char* mentions;
  };
  const Case cases[] = {
      {"<html>busy</html>", "sync reply"},
      {"[1,2]", "not a JSON object"},
      {R"({"more":"yes"})", "more"},
      {R"({"changes":{}})", "changes"},
      {R"({"changes":[{"w":"a","e":2.5,"i":1,"r":1,"l":0,"nr":"x","rc":[7],"u":1}]})", "changes[0].rc"},
      {R"({"changes":[{"e":2.5}]})", "changes[0] has no \"w\""},
      {R"({"cursor":{"since":"x","sinceWord":""}})", "cursor"},
  };
  for (const Case& c : cases) {
    auto parsed = parseResponse(c.body);
    ASSERT_FALSE(parsed.ok()) << c.body;
    EXPECT_NE(parsed.error().find(c.mentions), std::string::npos) << parsed.error();
  }
}

}  // namespace
}  // namespace tesmel::sync
