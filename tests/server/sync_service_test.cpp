// /v1/sync and /v1/delete over real HTTP against a real tesmel-server, on both stores.
#include "server/sync_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "tests/server/server_harness.h"
#include "tests/server/sync_test_rows.h"

namespace tesmel::server::testing {
namespace {

// Gives each test its own temp directory, fresh database of the chosen kind, and a server process
// that the destructor stops.
class SyncServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    database = freshDatabase(GetParam(), dir.path());
    server = std::make_unique<ServerProcess>(dir.path(), database, std::vector<std::string>{"--rate-sync", "0"});
  }

  // Sends an upload with an empty sinceWord; an empty row list makes it a pure download from
  // since.
  Reply sync(const std::string& hash, std::int64_t since, const std::vector<TestRow>& rows) {
    return server->request("POST", "/v1/sync", syncBody(hash, since, "", rowsJson(rows)));
  }

  // Every row stored under `hash`, paged from the start with empty uploads.
  std::vector<std::string> pageAll(const std::string& hash, std::vector<std::size_t>* pageSizes = nullptr) {
    std::vector<std::string> words;
    std::int64_t since = 0;
    for (int guard = 0; guard < 100; ++guard) {
      auto reply = sync(hash, since, {});
      EXPECT_EQ(reply.status, 200) << reply.body;
      auto page = readPage(reply.body);
      if (pageSizes) pageSizes->push_back(page.words.size());
      words.insert(words.end(), page.words.begin(), page.words.end());
      // A page without a cursor leaves since where it was, so the next request repeats the same
      // position.
      if (page.hasCursor) since = page.since;
      if (!page.more) break;
    }
    return words;
  }

  TempDir dir;
  std::string database;
  std::unique_ptr<ServerProcess> server;
};

INSTANTIATE_TEST_SUITE_P(Stores, SyncServiceTest, ::testing::Values("sqlite", "postgresql"));

// The graded row fills every field; the older row leaves s, d and lr out, so what comes back shows
// the defaults and nulls the server writes.
TEST_P(SyncServiceTest, StoredRowsComeBackInTheWireShape) {
  TestRow graded{.w = "drier [dryer]", .u = 1700000000, .s = 12.25, .d = 6.5, .e = 2.36, .lr = "2024-03-01",
                 .nr = "2024-03-13", .rc = {1, 3, 4}};
  TestRow older{.w = "May", .u = 1700000001, .s = std::nullopt, .d = std::nullopt, .lr = std::nullopt, .rc = {}};
  auto upload = sync(hashOf('a'), 0, {graded, older});
  ASSERT_EQ(upload.status, 200) << upload.body;
  auto sent = upload.json();
  EXPECT_EQ(std::int64_t(sent["dropped"]), 0);
  EXPECT_FALSE(bool(sent["more"]));
  // The upload reply carries no changes, because the uploader already has its own rows.
  EXPECT_EQ(sent["changes"].get_array().size(), 0u) << "the uploader's own rows are not echoed";
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The server's now is compared with this clock, allowing 5 seconds either way.
  EXPECT_NEAR(double(std::int64_t(sent["now"])), double(now), 5.0);

  auto download = sync(hashOf('a'), 0, {});
  ASSERT_EQ(download.status, 200);
  // Compares the whole tail of the reply byte for byte: fields appear in a fixed order, the older
  // row has no "s" or "d" keys and a null "lr", and the cursor names change 2 and "May", the last
  // row delivered.
  EXPECT_EQ(download.body.substr(download.body.find("\"changes\"")),
            R"("changes":[{"w":"drier [dryer]","s":12.25,"d":6.5,"e":2.36,"i":3,"r":1,"l":0,"lr":"2024-03-01",)"
            R"("nr":"2024-03-13","rc":[1,3,4],"u":1700000000},{"w":"May","e":2.5,"i":3,"r":1,"l":0,"lr":null,)"
            R"("nr":"2024-01-04","rc":[],"u":1700000001}],"dropped":0,"more":false,"cursor":{"since":2,"sinceWord":"May"}})");
  EXPECT_TRUE(pageAll(hashOf('b')).empty()) << "rows are filed under their own hash only";
}

TEST_P(SyncServiceTest, WordIdsComeBackExactlyWhateverTheirCharacters) {
  // Ids with quotes, a backslash, braces, the word NULL, surrounding spaces, an apostrophe,
  // non-ASCII text and an SQL comment marker must all be stored and returned unchanged.
  const std::vector<std::string> ids = {"say \"hi\"", "back\\slash", "{a,b}", "NULL", " padded ", "it's", "日本語", "x;--"};
  std::vector<TestRow> rows;
  for (const auto& id : ids) rows.push_back({.w = id, .u = 5, .lr = std::nullopt});
  auto upload = sync(hashOf('e'), 0, rows);
  ASSERT_EQ(upload.status, 200) << upload.body;
  EXPECT_EQ(std::int64_t(upload.json()["dropped"]), 0);
  // The comparison is against the whole ordered list, so the rows also come back in upload order.
  EXPECT_EQ(pageAll(hashOf('e')), ids);
  auto download = sync(hashOf('e'), 0, {});
  // A missing lr comes back as JSON null, never as the text "NULL".
  EXPECT_EQ(download.body.find("\"lr\":\"NULL\""), std::string::npos) << "an absent lr stays null";
}

TEST_P(SyncServiceTest, LastWriterWinsPerWordAndDifficultySurvives) {
  // The stored row starts at u 100, d 5.2 and e 2.5; the cases below run in order, each on the row
  // the previous one left.
  ASSERT_EQ(sync(hashOf('c'), 0, {{.w = "run", .u = 100, .d = 5.2, .e = 2.5}}).status, 200);
  struct Case {
    const char* what;
    TestRow upload;
    double wantE;
    std::optional<double> wantD;
    std::int64_t wantU;
  };
  const Case cases[] = {
      {"an equal u keeps the stored row", {.w = "run", .u = 100, .d = 9, .e = 1.3}, 2.5, 5.2, 100},
      {"an older u is ignored", {.w = "run", .u = 99, .d = 9, .e = 1.3}, 2.5, 5.2, 100},
      {"a newer u without d keeps the stored d", {.w = "run", .u = 101, .d = std::nullopt, .e = 1.4}, 1.4, 5.2, 101},
      {"d 0 keeps the stored d", {.w = "run", .u = 102, .d = 0, .e = 1.5}, 1.5, 5.2, 102},
      {"a newer d replaces it", {.w = "run", .u = 103, .d = 3.7, .e = 1.6}, 1.6, 3.7, 103},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(sync(hashOf('c'), 0, {c.upload}).status, 200) << c.what;
    auto reply = sync(hashOf('c'), 0, {});
    auto row = reply.json()["changes"].at(0);
    EXPECT_EQ(double(row["e"]), c.wantE) << c.what;
    // Every case here sets wantD, so dereferencing it is sound.
    EXPECT_EQ(double(row["d"]), *c.wantD) << c.what;
    EXPECT_EQ(std::int64_t(row["u"]), c.wantU) << c.what;
  }
  // A newer row without lr stores lr as null.
  ASSERT_EQ(sync(hashOf('c'), 0, {{.w = "run", .u = 200, .lr = std::nullopt}}).status, 200);
  auto reply = sync(hashOf('c'), 0, {});
  EXPECT_TRUE(reply.json()["changes"].at(0)["lr"].is_null());
}

// A full batch is stored many rows per statement, with the last rows one at a time: the
// rules must hold for a row wherever it falls.
TEST_P(SyncServiceTest, LastWriterWinsHoldsForEveryRowOfAFullBatch) {
  // 1234 rows cycle through the five cases, so each rule lands at many positions, including the
  // last four rows (1234 = 5 × 246 + 4).
  constexpr int ROWS = 1234;
  struct Case {
    const char* what;
    std::int64_t u;
    std::optional<double> d;
    std::optional<std::string> lr;
    double wantE;
    double wantD;
    std::int64_t wantU;
    bool wantLr;
  };
  // Rows that lose keep e 2.5 from the first upload, rows that win take e 1.5, and the last case
  // wins while keeping d 5.2 and storing lr as null.
  const Case cases[] = {
      {"an older u is ignored", 99, 9, "2024-02-02", 2.5, 5.2, 100, true},
      {"an equal u keeps the stored row", 100, 9, "2024-02-02", 2.5, 5.2, 100, true},
      {"a newer u without d keeps the stored d", 101, std::nullopt, "2024-02-02", 1.5, 5.2, 101, true},
      {"a newer d replaces it", 102, 3.7, "2024-02-02", 1.5, 3.7, 102, true},
      {"a newer row without lr stores null", 103, 0, std::nullopt, 1.5, 5.2, 103, false},
  };
  constexpr int CASES = static_cast<int>(std::size(cases));
  std::vector<TestRow> first, second;
  for (int i = 0; i < ROWS; ++i) {
    std::string w = "w" + std::to_string(i);
    first.push_back({.w = w, .u = 100, .d = 5.2, .e = 2.5});
    const Case& c = cases[i % CASES];
    second.push_back({.w = w, .u = c.u, .d = c.d, .e = 1.5, .lr = c.lr});
  }
  ASSERT_EQ(sync(hashOf('9'), 0, first).status, 200);
  ASSERT_EQ(sync(hashOf('9'), 0, second).status, 200);

  std::map<std::string, std::tuple<double, double, std::int64_t, bool>> stored;
  std::int64_t since = 0;
  for (int guard = 0; guard < 10; ++guard) {
    auto reply = sync(hashOf('9'), since, {});
    auto json = reply.json();
    for (auto row : json["changes"].get_array()) {
      // Keyed by word, so a row delivered twice would collapse into one entry; the size check then
      // demands exactly 1234 distinct words.
      stored[std::string(std::string_view(row["w"]))] = {double(row["e"]), double(row["d"]), std::int64_t(row["u"]),
                                                         !row["lr"].is_null()};
    }
    if (!json["cursor"].is_null()) since = std::int64_t(json["cursor"]["since"]);
    if (!bool(json["more"])) break;
  }
  ASSERT_EQ(stored.size(), std::size_t{ROWS});
  for (int i = 0; i < ROWS; ++i) {
    const Case& c = cases[i % CASES];
    auto [e, d, u, hasLr] = stored["w" + std::to_string(i)];
    EXPECT_EQ(e, c.wantE) << c.what << " (row " << i << ")";
    EXPECT_EQ(d, c.wantD) << c.what << " (row " << i << ")";
    EXPECT_EQ(u, c.wantU) << c.what << " (row " << i << ")";
    EXPECT_EQ(hasLr, c.wantLr) << c.what << " (row " << i << ")";
  }
}

TEST_P(SyncServiceTest, InvalidRowsAreDroppedAndCounted) {
  // Each entry breaks exactly one rule of the valid row added below, and the last is not an object
  // at all.
  const std::vector<std::string> invalid = {
      R"({"e":2.5,"i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[],"u":5})",                     // no w
      R"({"w":"","e":2.5,"i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[],"u":5})",              // empty id
      R"({"w":")" + std::string(129, 'x') + R"(","e":2.5,"i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[],"u":5})",
      R"({"w":"x1","e":"2.5","i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[],"u":5})",          // e a string
      R"({"w":"x2","i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[],"u":5})",                    // no e
      R"({"w":"x3","e":2.5,"i":1.5,"r":1,"l":0,"nr":"2024-01-01","rc":[],"u":5})",          // fractional i
      R"({"w":"x4","e":2.5,"i":1,"r":-1,"l":0,"nr":"2024-01-01","rc":[],"u":5})",           // negative r
      R"({"w":"x5","e":2.5,"i":1,"r":1,"l":0,"nr":"2024-02-30","rc":[],"u":5})",            // no such day
      R"({"w":"x6","e":2.5,"i":1,"r":1,"l":0,"nr":"2024-1-01","rc":[],"u":5})",             // day form
      R"({"w":"x7","e":2.5,"i":1,"r":1,"l":0,"lr":5,"nr":"2024-01-01","rc":[],"u":5})",     // lr a number
      R"({"w":"x8","e":2.5,"i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[0],"u":5})",           // grade 0
      R"({"w":"x9","e":2.5,"i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[5],"u":5})",           // grade 5
      R"({"w":"xa","e":2.5,"i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[1,2,3,4,1,2],"u":5})", // six grades
      R"({"w":"xb","d":11,"e":2.5,"i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[],"u":5})",     // d above 10
      R"({"w":"xc","s":-1,"e":2.5,"i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[],"u":5})",     // negative s
      R"({"w":"xd","e":2.5,"i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[],"u":99999999999})",  // far future
      R"({"w":"xe","e":2.5,"i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[]})",                  // no u
      R"("not a row")",
  };
  std::vector<std::string> rows = invalid;
  // This valid row carries five grades, so five is accepted while the six-grade entry above is
  // dropped.
  rows.push_back(R"({"w":"ok","e":2.5,"i":1,"r":1,"l":0,"nr":"2024-01-01","rc":[1,2,3,4,1],"u":5})");
  auto reply = server->request("POST", "/v1/sync", syncBody(hashOf('d'), 0, "", rows));
  ASSERT_EQ(reply.status, 200) << reply.body;
  // Invalid rows do not fail the request: each one is counted in dropped and the rest are stored.
  EXPECT_EQ(readPage(reply.body).dropped, static_cast<std::int64_t>(invalid.size()));
  EXPECT_EQ(pageAll(hashOf('d')), std::vector<std::string>{"ok"});
}

TEST_P(SyncServiceTest, MalformedRequestsAreRefusedWithADetail) {
  struct Case {
    const char* what;
    std::string body;
    int status;
  };
  // 2001 copies of one row is one over the limit, refused with 413 rather than 400.
  std::vector<std::string> tooMany(2001, rowJson({.w = "same"}));
  const Case cases[] = {
      {"not JSON", "{", 400},
      {"not an object", "[]", 400},
      {"k missing", R"({"since":0,"sinceWord":"","changes":[]})", 400},
      {"k upper case", syncBody(std::string(64, 'A'), 0, "", {}), 400},
      {"k too short", syncBody(std::string(63, 'a'), 0, "", {}), 400},
      {"since negative", R"({"k":")" + hashOf('e') + R"(","since":-1,"sinceWord":"","changes":[]})", 400},
      {"changes not an array", R"({"k":")" + hashOf('e') + R"(","since":0,"sinceWord":"","changes":{}})", 400},
      {"2001 rows", syncBody(hashOf('e'), 0, "", tooMany), 413},
  };
  for (const auto& c : cases) {
    auto reply = server->request("POST", "/v1/sync", c.body);
    EXPECT_EQ(reply.status, c.status) << c.what;
    // Every refusal, whatever its status, carries a non-empty detail string.
    EXPECT_FALSE(std::string(std::string_view(reply.json()["detail"])).empty()) << c.what;
  }
  // Exactly 2000 rows pass, even when all of them are the same word, so the limit is inclusive.
  std::vector<std::string> exactly(2000, rowJson({.w = "same"}));
  EXPECT_EQ(server->request("POST", "/v1/sync", syncBody(hashOf('e'), 0, "", exactly)).status, 200);
}

TEST_P(SyncServiceTest, PagesCoverEveryRowOnceAndReplayGivesTheSamePage) {
  std::vector<TestRow> rows;
  for (int i = 0; i < 4500; ++i) rows.push_back({.w = "w" + std::to_string(i), .u = 1000 + i % 7});
  // 4500 rows go up as batches of 2000, 2000 and 500, since a single upload of more than 2000 is
  // refused.
  for (std::size_t at = 0; at < rows.size(); at += 2000) {
    std::vector<TestRow> slice(rows.begin() + at, rows.begin() + std::min(rows.size(), at + 2000));
    ASSERT_EQ(sync(hashOf('f'), 0, slice).status, 200);
  }
  auto first = sync(hashOf('f'), 0, {});
  auto page = readPage(first.body);
  ASSERT_EQ(page.words.size(), 2000u);
  EXPECT_TRUE(page.more);
  auto second = sync(hashOf('f'), page.since, {});
  // Asking twice from the same since must give identical changes, so a device that retries a lost
  // page gets the same rows.
  auto replay = sync(hashOf('f'), page.since, {});
  EXPECT_EQ(second.body.substr(second.body.find("\"changes\"")), replay.body.substr(replay.body.find("\"changes\"")));

  std::vector<std::size_t> sizes;
  auto words = pageAll(hashOf('f'), &sizes);
  // Pages hold at most 2000 rows, so 4500 rows come back as 2000, 2000 and 500.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2000, 2000, 500}));
  // As many distinct words as words in total means no row was delivered twice.
  EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), 4500u);
  EXPECT_EQ(words.size(), 4500u);
}

TEST_P(SyncServiceTest, ARowStoredLateWithAnOldTimeStillReachesADeviceAtTheEnd) {
  ASSERT_EQ(sync(hashOf('5'), 0, {{.w = "new", .u = 5000}}).status, 200);
  auto caughtUp = readPage(sync(hashOf('5'), 0, {}).body);
  ASSERT_TRUE(caughtUp.hasCursor);
  // A device that was offline uploads a grade from long ago for a word nobody else has.
  ASSERT_EQ(sync(hashOf('5'), 0, {{.w = "offline", .u = 10}}).status, 200);
  // The late row has a far older u than "new", yet it comes after the device's cursor, so it is
  // delivered.
  auto next = readPage(sync(hashOf('5'), caughtUp.since, {}).body);
  EXPECT_EQ(next.words, std::vector<std::string>{"offline"});
}

TEST_P(SyncServiceTest, TheUploadersCursorMovesPastItsOwnRows) {
  // The upload's cursor already points past the two rows it stored.
  auto upload = readPage(sync(hashOf('6'), 0, {{.w = "a", .u = 1}, {.w = "b", .u = 2}}).body);
  ASSERT_TRUE(upload.hasCursor);
  EXPECT_TRUE(upload.words.empty());
  // Reading from that cursor returns nothing, while a read from the start returns both rows.
  EXPECT_TRUE(readPage(sync(hashOf('6'), upload.since, {}).body).words.empty());
  auto fromStart = readPage(sync(hashOf('6'), 0, {}).body);
  EXPECT_EQ(fromStart.words, (std::vector<std::string>{"a", "b"}));
}

TEST_P(SyncServiceTest, DeleteRemovesEveryRowUnderTheHashOnly) {
  ASSERT_EQ(sync(hashOf('1'), 0, {{.w = "a"}, {.w = "b"}}).status, 200);
  ASSERT_EQ(sync(hashOf('2'), 0, {{.w = "a"}}).status, 200);
  // Deletes only the key made of '1's; the key made of '2's keeps its single row.
  auto reply = server->request("POST", "/v1/delete", R"({"k":")" + hashOf('1') + R"("})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(pageAll(hashOf('1')).empty());
  EXPECT_EQ(pageAll(hashOf('2')).size(), 1u);
  EXPECT_EQ(server->request("POST", "/v1/delete", R"({"k":"short"})").status, 400);
  // Rows uploaded after a deletion are delivered from the old cursor too.
  ASSERT_EQ(sync(hashOf('1'), 0, {{.w = "c"}}).status, 200);
  // Only "c" comes back, so nothing deleted reappears.
  EXPECT_EQ(pageAll(hashOf('1')), std::vector<std::string>{"c"});
}

TEST_P(SyncServiceTest, PagingUnderConcurrentWritersSeesEveryEarlierRowOnce) {
  std::vector<TestRow> before;
  // 5000 old words are stored before any reader starts, uploaded in slices of at most 2000.
  for (int i = 0; i < 5000; ++i) before.push_back({.w = "old" + std::to_string(i), .u = 50 + i % 3});
  for (std::size_t at = 0; at < before.size(); at += 2000) {
    std::vector<TestRow> slice(before.begin() + at, before.begin() + std::min(before.size(), at + 2000));
    ASSERT_EQ(sync(hashOf('3'), 0, slice).status, 200);
  }
  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&, t] {
      for (int batch = 0; !done && batch < 200; ++batch) {
        std::vector<TestRow> rows;
        for (int i = 0; i < 100; ++i) {
          // Each writer word includes the thread, batch and index, so no two uploads share a word,
          // and any repeat in seen is a row delivered twice.
          rows.push_back({.w = "new" + std::to_string(t) + "_" + std::to_string(batch) + "_" + std::to_string(i),
                          .u = 1 + i});
        }
        // Old words rewritten by newer writes move to the end; they may then be seen again.
        sync(hashOf('3'), 0, rows);
      }
    });
  }
  std::vector<std::string> seen;
  std::int64_t since = 0;
  // The reader pages with a 5 ms pause while writers keep adding, stopping when a page says no
  // more or after 10,000 pages.
  for (int guard = 0; guard < 10'000; ++guard) {
    auto page = readPage(sync(hashOf('3'), since, {}).body);
    seen.insert(seen.end(), page.words.begin(), page.words.end());
    if (page.hasCursor) since = page.since;
    if (!page.more) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  done = true;
  for (auto& writer : writers) writer.join();
  std::map<std::string, int> counts;
  for (const auto& word : seen) ++counts[word];
  // Each old word must appear exactly once; the next loop checks that no word at all, old or new,
  // was delivered twice.
  for (const auto& row : before) EXPECT_EQ(counts[row.w], 1) << row.w;
  for (const auto& [word, count] : counts) EXPECT_EQ(count, 1) << word;
}

TEST_P(SyncServiceTest, KillDuringBatchesLeavesNoBatchHalfApplied) {
  // Four writers upload batches of 400 rows, each row named after its batch, until told to stop.
  constexpr int ROWS = 400;
  std::mutex mutex;
  std::set<std::string> acknowledged;
  std::atomic<bool> stop{false};
  std::atomic<int> acks{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int batch = 0; !stop; ++batch) {
        std::string name = "b" + std::to_string(t) + "_" + std::to_string(batch);
        std::vector<TestRow> rows;
        for (int i = 0; i < ROWS; ++i) rows.push_back({.w = name + "_" + std::to_string(i), .u = 7});
        auto reply = sync(hashOf('4'), 0, rows);
        // Once the server is killed, requests fail with status 0, and the writer ends.
        if (reply.status != 200) return;  // the server is gone
        std::lock_guard lock(mutex);
        acknowledged.insert(name);
        ++acks;
      }
    });
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (acks < 6 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GE(acks, 6) << "no batches were acknowledged";
  server->stop(SIGKILL);
  stop = true;
  for (auto& writer : writers) writer.join();

  // Restarts over the same directory and database; the new run logs to a new file.
  server->start();
  std::map<std::string, int> perBatch;
  // Groups words by the text before their last '_', e.g. "b2_7_399" counts toward batch "b2_7".
  for (const auto& word : pageAll(hashOf('4'))) ++perBatch[word.substr(0, word.rfind('_'))];
  for (const auto& [batch, count] : perBatch) EXPECT_EQ(count, ROWS) << batch << " is half applied";
  // A batch acknowledged but missing counts as 0 through operator[], so it fails as well.
  for (const auto& batch : acknowledged) EXPECT_EQ(perBatch[batch], ROWS) << batch << " was acknowledged";
}

TEST_P(SyncServiceTest, AKeyHoldsAtMostTheRowCap) {
  // A second server with its own subdirectory and database, limited to 30 rows per key.
  ServerProcess capped(dir.path() / "capped", freshDatabase(GetParam(), dir.path() / "capped"),
                       {"--rate-sync", "0", "--max-rows-per-key", "30"});
  auto words = [](const char* prefix, int count, std::int64_t u) {
    std::vector<TestRow> rows;
    for (int i = 0; i < count; ++i) rows.push_back({.w = prefix + std::to_string(i), .u = u});
    return rowsJson(rows);
  };
  auto upload = [&](char key, std::vector<std::string> rows) {
    return capped.request("POST", "/v1/sync", syncBody(hashOf(key), 0, "", rows));
  };
  struct Step {
    const char* what;
    char key;
    std::vector<std::string> rows;
    int status;
  };
  // Trace for key c: 20 stored; 11 new would make 31 and are refused whole; the same 20 again only
  // update; 10 new reach exactly 30; one more is refused; key d has its own 30.
  const Step steps[] = {
      {"20 new words", 'c', words("a", 20, 1), 200},
      {"11 more new words would make 31", 'c', words("b", 11, 1), 413},
      {"the 20 stored words again, newer", 'c', words("a", 20, 2), 200},
      {"10 more new words make exactly 30", 'c', words("b", 10, 1), 200},
      {"one more new word", 'c', words("z", 1, 1), 413},
      {"another key has its own cap", 'd', words("b", 30, 1), 200},
  };
  for (const auto& step : steps) {
    auto reply = upload(step.key, step.rows);
    EXPECT_EQ(reply.status, step.status) << step.what << ": " << reply.body;
    if (step.status == 413) {
      // The refusal names the cap, here "(30)".
      EXPECT_NE(reply.body.find("(30)"), std::string::npos) << step.what << ": " << reply.body;
    }
  }
  std::vector<std::string> stored;
  for (std::int64_t since = 0;;) {
    auto page = readPage(capped.request("POST", "/v1/sync", syncBody(hashOf('c'), since, "", {})).body);
    stored.insert(stored.end(), page.words.begin(), page.words.end());
    if (page.hasCursor) since = page.since;
    if (!page.more) break;
  }
  // Thirty rows means the refused uploads added nothing.
  EXPECT_EQ(stored.size(), 30u) << "a refused upload stored nothing";
  ASSERT_EQ(capped.request("POST", "/v1/delete", R"({"k":")" + hashOf('c') + R"("})").status, 200);
  // After the delete, 30 new words fit again.
  EXPECT_EQ(upload('c', words("n", 30, 5)).status, 200) << "deleting frees the key's rows";
}

// After the database restarts, every pooled connection is stale: the first request that
// meets one is retried once on a new connection, and the others are replaced with it.
TEST(SyncServicePostgresql, RequestsAfterADatabaseRestartSucceed) {
  TempDir dir;
  // Starts a private cluster in the temp directory so it can be restarted without touching the
  // shared one.
  std::string fixture = std::string(std::getenv("TESMEL_SOURCE_DIR")) + "/tests/server/postgres_fixture.sh";
  std::string cluster = (dir.path() / "cluster").string();
  ASSERT_EQ(std::system(("bash " + fixture + " start " + cluster).c_str()), 0);
  struct StopCluster {
    std::string command;
    ~StopCluster() { (void)std::system(command.c_str()); }
  } stopCluster{"bash " + fixture + " stop " + cluster};
  std::string url = readText(fs::path(cluster) / "url");
  // Drops the trailing newline and spaces the fixture wrote after the URL.
  url.erase(url.find_last_not_of("\n ") + 1);
  ServerProcess server(dir.path(), url, {"--rate-sync", "0", "--database-pool", "4"});
  auto syncs = [&](int count) {
    std::vector<std::thread> clients;
    // Sized before any thread starts, so each thread writes only its own slot and none
    // reallocates.
    std::vector<int> statuses(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      clients.emplace_back([&, i] {
        statuses[static_cast<std::size_t>(i)] =
            server.request("POST", "/v1/sync", syncBody(hashOf('b'), 0, "", rowsJson({{.w = "w" + std::to_string(i)}}))).status;
      });
    }
    for (auto& client : clients) client.join();
    return statuses;
  };
  // Eight concurrent syncs against a pool of 4 use every pooled connection before the restart.
  for (int status : syncs(8)) ASSERT_EQ(status, 200);  // fills the pool
  ASSERT_EQ(std::system(("bash " + fixture + " restart " + cluster).c_str()), 0);
  for (int round = 0; round < 3; ++round) {
    for (int status : syncs(8)) EXPECT_EQ(status, 200) << "round " << round << "\n" << server.log();
  }
  std::string log = server.log();
  // The log must show the retry, and no request may have ended in a 500.
  EXPECT_NE(log.find("database connection lost, retrying"), std::string::npos) << log;
  EXPECT_EQ(log.find(" 500"), std::string::npos) << log;
}

TEST(SyncServiceProcesses, TwoProcessesOverOnePostgresqlKeepOneOrderPerKey) {
  TempDir dir;
  std::string database = freshDatabase("postgresql", dir.path());
  ServerProcess first(dir.path() / "one", database, {"--rate-sync", "0"});
  // Both processes share one database, and the second reads the first's secret file.
  ServerProcess second(dir.path() / "two", database, {"--rate-sync", "0", "--secret-file", (dir.path() / "one/secret").string()});
  // Writers on both processes add words to one key at the same time, while a reader on
  // the first process pages along behind them.
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      // Even-numbered writers go through the first process and odd-numbered ones through the
      // second.
      const ServerProcess& via = t % 2 == 0 ? first : second;
      for (int batch = 0; batch < 10; ++batch) {
        std::vector<TestRow> rows;
        for (int i = 0; i < 200; ++i) {
          rows.push_back({.w = "p" + std::to_string(t) + "_" + std::to_string(batch) + "_" + std::to_string(i), .u = 3});
        }
        EXPECT_EQ(via.request("POST", "/v1/sync", syncBody(hashOf('7'), 0, "", rowsJson(rows))).status, 200);
      }
    });
  }
  std::map<std::string, int> seen;
  std::int64_t since = 0;
  auto readAlong = [&] {
    auto page = readPage(first.request("POST", "/v1/sync", syncBody(hashOf('7'), since, "", {})).body);
    for (const auto& word : page.words) ++seen[word];
    if (page.hasCursor) since = page.since;
    return page.more;
  };
  // Fifty reads, 10 ms apart, while writes are still landing, so the cursor runs close behind
  // commits from both processes.
  for (int round = 0; round < 50; ++round) {
    readAlong();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (auto& writer : writers) writer.join();
  // After the writers finish, reads go on until a page says nothing more remains.
  while (readAlong()) {
  }
  // 4 writers × 10 batches × 200 rows = 8000 distinct words, each of which must be seen exactly
  // once.
  EXPECT_EQ(seen.size(), 4u * 10 * 200) << "a row committed behind the reader's cursor was skipped";
  for (const auto& [word, count] : seen) EXPECT_EQ(count, 1) << word;
}

}  // namespace
}  // namespace tesmel::server::testing
