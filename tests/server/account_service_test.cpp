// The account endpoints over real HTTP against a real tesmel-server, on both stores.
#include "server/account_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "server/crypto.h"
#include "tests/server/server_harness.h"
#include "tests/server/sync_test_rows.h"

namespace tesmel::server::testing {
namespace {

// Two 26-character keys the locker accepts, unlike "not-a-key" below.
constexpr const char* KEY_A = "0123456789ABCDEFGHJKMNPQRS";
constexpr const char* KEY_B = "ZYXWVTSRQPNMKJHGFEDCBA9870";

// Returns the string member `name` of the reply's JSON, or "<missing>" when it is absent or not a
// string, so a failed comparison shows a readable value.
std::string member(Reply& reply, const char* name) {
  std::string_view value;
  if (reply.json()[name].get(value) != simdjson::SUCCESS) return "<missing>";
  return std::string(value);
}
// Forwards a temporary reply to the overload above, which takes a non-const Reply.
std::string member(Reply&& reply, const char* name) { return member(reply, name); }

// Each test runs against its own server process with a fresh database of the store named by the
// parameter, "sqlite" or "postgresql".
class AccountServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The account and sync rates are set to 0, which these tests need to send many requests
    // without a 429; the mail limit keeps its default.
    server = std::make_unique<ServerProcess>(dir.path(), freshDatabase(GetParam(), dir.path()),
                                             std::vector<std::string>{"--rate-account", "0", "--rate-sync", "0"});
  }

  Reply requestCode(const std::string& email) {
    return server->request("POST", "/v1/challenges", R"({"email":")" + email + R"(","purpose":"login"})");
  }
  Reply verify(const std::string& challenge, const std::string& code) {
    return server->request("POST", "/v1/sessions",
                           R"({"challenge":")" + challenge + R"(","code":")" + code + R"(","label":"PC の Tesmel"})");
  }
  // Signs in and returns the token.
  std::string signIn(const std::string& email, bool* created = nullptr) {
    auto challenge = requestCode(email);
    EXPECT_EQ(challenge.status, 200) << challenge.body;
    // lastCode reads the code of the newest mail, so no other code may be requested between these
    // two calls.
    auto reply = verify(member(challenge, "challenge"), server->lastCode());
    EXPECT_EQ(reply.status, 200) << reply.body;
    // Reports through `created` whether the verify reply marked the account as new.
    if (created) *created = bool(reply.json()["new_account"]);
    return member(reply, "token");
  }
  Reply putKey(const std::string& token, const std::string& key, bool replace = false) {
    // Deposits the key in the "tesmel" slot; `replace` decides whether a different key already
    // there may be overwritten.
    return server->request("PUT", "/v1/locker/tesmel",
                           R"({"secret":")" + key + R"(","replace":)" + (replace ? "true" : "false") + "}", token);
  }

  TempDir dir;
  std::unique_ptr<ServerProcess> server;
};

INSTANTIATE_TEST_SUITE_P(Stores, AccountServiceTest, ::testing::Values("sqlite", "postgresql"));

TEST_P(AccountServiceTest, SignInCreatesTheAccountOnceAndTheLockerKeepsTheKey) {
  // The mixed-case address is deliberate: the sign-ins below use other casings of it.
  auto challenge = requestCode("Learner@Example.com");
  ASSERT_EQ(challenge.status, 200);
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The challenge expires about 600 seconds after now; the 5-second tolerance covers the time the
  // request took.
  EXPECT_NEAR(double(std::int64_t(challenge.json()["expires_at"])), double(now + 600), 5.0);

  bool created = false;
  std::string token = signIn("learner@example.com", &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(token.size(), 64u);
  std::string second = signIn("LEARNER@example.com", &created);
  EXPECT_FALSE(created) << "addresses differing only in case are one account";

  auto account = server->request("GET", "/v1/account", "", token);
  ASSERT_EQ(account.status, 200);
  EXPECT_GT(std::int64_t(account.json()["created_at"]), 0);
  EXPECT_GE(std::int64_t(account.json()["last_seen"]), std::int64_t(account.json()["created_at"]));
  EXPECT_EQ(account.json()["apps"].get_array().size(), 0u);
  // A new account's locker is an empty object and it lists no apps.
  EXPECT_EQ(server->request("GET", "/v1/locker", "", token).body, R"({"locker":{}})");

  EXPECT_EQ(putKey(token, KEY_A).status, 200);
  // Read through the second session's token: both sessions belong to one account, so it sees the
  // key deposited through the first.
  EXPECT_EQ(server->request("GET", "/v1/locker", "", second).body, std::string(R"({"locker":{"tesmel":")") + KEY_A + "\"}}");
  account = server->request("GET", "/v1/account", "", token);
  // Once its slot holds a key, "tesmel" appears among the account's apps.
  EXPECT_EQ(std::string_view(account.json()["apps"].at(0)), "tesmel");

  EXPECT_EQ(putKey(token, KEY_A).status, 200) << "depositing the same key again is fine";
  // A different key without replace is a 409 locker_conflict; with replace it overwrites.
  auto conflict = putKey(token, KEY_B);
  EXPECT_EQ(conflict.status, 409);
  EXPECT_EQ(member(conflict, "error"), "locker_conflict");
  EXPECT_EQ(putKey(token, KEY_B, true).status, 200);
  EXPECT_EQ(server->request("GET", "/v1/locker", "", token).body, std::string(R"({"locker":{"tesmel":")") + KEY_B + "\"}}");

  auto badKey = putKey(token, "not-a-key");
  EXPECT_EQ(badKey.status, 400);
  EXPECT_EQ(member(badKey, "error"), "invalid_secret");
  // Only the "tesmel" slot exists, so another app name is 404.
  EXPECT_EQ(server->request("PUT", "/v1/locker/other", R"({"secret":"x"})", token).status, 404);
}

TEST_P(AccountServiceTest, CodesAreSingleUseExpireAfterFiveWrongAttemptsAndNeverMatchAnotherChallenge) {
  auto first = requestCode("a@example.com");
  // Each code is read right after its own request, since lastCode only gives the latest mail.
  std::string firstCode = server->lastCode();
  auto second = requestCode("a@example.com");
  std::string secondCode = server->lastCode();

  // The second code is sent to the first challenge, or "000000" when both codes are equal; this
  // counts as the first challenge's first wrong attempt.
  auto crossed = verify(member(first, "challenge"), secondCode == firstCode ? "000000" : secondCode);
  EXPECT_EQ(crossed.status, 400);
  EXPECT_EQ(member(crossed, "error"), "invalid_code");

  // A right code succeeds once, and the same pair sent again is invalid_code.
  EXPECT_EQ(verify(member(second, "challenge"), secondCode).status, 200);
  auto reused = verify(member(second, "challenge"), secondCode);
  EXPECT_EQ(member(reused, "error"), "invalid_code");

  // Wrong codes use up the first challenge: after five tries even its right code fails.
  std::string wrong = firstCode == "111111" ? "222222" : "111111";
  // Four wrong tries here plus the crossed one above make five, after which even the first
  // challenge's right code is refused.
  for (int attempt = 0; attempt < 4; ++attempt) EXPECT_EQ(member(verify(member(first, "challenge"), wrong), "error"), "invalid_code");
  EXPECT_EQ(member(verify(member(first, "challenge"), firstCode), "error"), "invalid_code");

  // An unknown challenge, a malformed challenge with a five-digit code, and a body with neither
  // challenge nor code all get invalid_code, the same answer as a wrong code.
  for (const char* body : {R"({"challenge":"00000000000000000000000000000000","code":"123456","label":""})",
                           R"({"challenge":"x","code":"12345","label":""})", R"({"label":""})"}) {
    auto reply = server->request("POST", "/v1/sessions", body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(member(reply, "error"), "invalid_code") << body;
  }
}

TEST_P(AccountServiceTest, RequestsWithoutAValidTokenAreUnauthorized) {
  std::string token = signIn("b@example.com");
  // Every authenticated call, deletion included, is tried with an empty token, a well-formed but
  // unknown 64-character token and a short one.
  const std::pair<std::string, std::string> calls[] = {
      {"GET", "/v1/account"}, {"GET", "/v1/locker"}, {"PUT", "/v1/locker/tesmel"}, {"DELETE", "/v1/account?scope=account"}};
  for (const auto& [method, path] : calls) {
    for (const std::string& bad : {std::string(), std::string(64, 'f'), std::string("short")}) {
      // Every call carries the same valid locker body, so only the token can cause the refusal.
      auto reply = server->request(method, path, R"({"secret":")" + std::string(KEY_A) + R"("})", bad);
      EXPECT_EQ(reply.status, 401) << method << " " << path;
      EXPECT_EQ(member(reply, "error"), "unauthorized");
    }
  }
  // Ending the current session turns the still well-formed token into an unknown one.
  EXPECT_EQ(server->request("DELETE", "/v1/sessions/current", "", token).status, 200);
  EXPECT_EQ(server->request("GET", "/v1/account", "", token).status, 401) << "the session ended";
}

TEST_P(AccountServiceTest, DeletingWithScopeAllRemovesTheKeysSyncRowsAndAccountOnlyKeepsThem) {
  std::string keep = signIn("keep@example.com");
  std::string drop = signIn("drop@example.com");
  ASSERT_EQ(putKey(keep, KEY_A).status, 200);
  ASSERT_EQ(putKey(drop, KEY_B).status, 200);
  for (const char* key : {KEY_A, KEY_B}) {
    // Sync requests carry only serverHash(key) and no account token, so each key's rows sit apart
    // from the account records.
    auto reply = server->request("POST", "/v1/sync", syncBody(serverHash(key), 0, "", rowsJson({{.w = "word"}})));
    ASSERT_EQ(reply.status, 200);
  }
  // Sends an empty upload under a key and counts the words in the returned page.
  auto rowsUnder = [&](const char* key) {
    auto reply = server->request("POST", "/v1/sync", syncBody(serverHash(key), 0, "", {}));
    return readPage(reply.body).words.size();
  };

  // "some" is not a scope: the reply is 400 invalid_scope, and the account still exists for the
  // deletion below.
  auto badScope = server->request("DELETE", "/v1/account?scope=some", "", keep);
  EXPECT_EQ(badScope.status, 400);
  EXPECT_EQ(member(badScope, "error"), "invalid_scope");

  // scope=account ends the account and its sessions but leaves the rows under its deposited key.
  EXPECT_EQ(server->request("DELETE", "/v1/account?scope=account", "", keep).status, 200);
  EXPECT_EQ(server->request("GET", "/v1/account", "", keep).status, 401);
  EXPECT_EQ(rowsUnder(KEY_A), 1u) << "scope account leaves sync data alone";

  // scope=all also removes the rows under the key in drop's locker, while keep's rows stay.
  EXPECT_EQ(server->request("DELETE", "/v1/account?scope=all", "", drop).status, 200);
  EXPECT_EQ(server->request("GET", "/v1/account", "", drop).status, 401);
  EXPECT_EQ(rowsUnder(KEY_B), 0u);
  EXPECT_EQ(rowsUnder(KEY_A), 1u);

  bool created = false;
  // Signing in again with the deleted address creates a new account.
  signIn("keep@example.com", &created);
  EXPECT_TRUE(created) << "a deleted account starts afresh";
}

TEST_P(AccountServiceTest, BadAddressesAndPurposesAreRefused) {
  // Refused: an address without '@', one whose host has no dot, one followed by CR LF and a
  // further header line, one with a space, a purpose other than login, a missing purpose, and a
  // body that is not JSON.
  const std::pair<std::string, const char*> cases[] = {
      {R"({"email":"no-at-sign","purpose":"login"})", "invalid_email"},
      {R"({"email":"a@b","purpose":"login"})", "invalid_email"},
      {R"({"email":"a@example.com\r\nBcc: x@example.com","purpose":"login"})", "invalid_email"},
      {R"({"email":"a b@example.com","purpose":"login"})", "invalid_email"},
      {R"({"email":"a@example.com","purpose":"signup"})", "invalid_purpose"},
      {R"({"email":"a@example.com"})", "invalid_purpose"},
      {"not json", "invalid_request"},
  };
  for (const auto& [body, error] : cases) {
    auto reply = server->request("POST", "/v1/challenges", body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(member(reply, "error"), error) << body;
  }
}

TEST_P(AccountServiceTest, CodesPerAddressAreLimitedWithRetryAfter) {
  // A second server in its own subfolder with the mail limit lowered to 2, so the third request
  // for one address is refused.
  ServerProcess limited(dir.path() / "limited", freshDatabase(GetParam(), dir.path() / "limited"),
                        {"--rate-mail", "2", "--rate-account", "0"});
  auto ask = [&](const std::string& email) {
    return limited.request("POST", "/v1/challenges", R"({"email":")" + email + R"(","purpose":"login"})");
  };
  EXPECT_EQ(ask("c@example.com").status, 200);
  // The upper-case variant counts against the same address's allowance.
  EXPECT_EQ(ask("C@example.com").status, 200);
  auto refused = ask("c@example.com");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(member(refused, "error"), "rate_limited");
  // Retry-After is in seconds; a value in (3500, 3600] means the refusal lasts just under 3600
  // seconds from the first request.
  int wait = std::atoi(refused.retryAfter.c_str());
  EXPECT_GT(wait, 3500);
  EXPECT_LE(wait, 3600);
  EXPECT_EQ(ask("d@example.com").status, 200) << "another address has its own allowance";
}

// Counting and storing a challenge is one step: requests racing for one address cannot
// all pass the count.
TEST_P(AccountServiceTest, SimultaneousCodeRequestsForOneAddressSendNoMoreMailsThanTheLimit) {
  // Forty concurrent requests for one address against the default mail limit of 5.
  constexpr int REQUESTS = 40, LIMIT = 5;  // the default --rate-mail
  std::vector<int> statuses(REQUESTS);
  std::vector<std::thread> clients;
  // Each thread counts itself in and spins until all forty exist, so the requests leave as close
  // together as possible.
  std::atomic<int> ready = 0;
  for (int i = 0; i < REQUESTS; ++i) {
    clients.emplace_back([&, i] {
      ++ready;
      while (ready < REQUESTS) std::this_thread::yield();
      // Each thread writes only its own slot, so statuses needs no lock.
      statuses[static_cast<std::size_t>(i)] = requestCode("race@example.com").status;
    });
  }
  for (auto& client : clients) client.join();
  // Exactly 5 of the 40 succeed and the other 35 are rate-limited.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), LIMIT);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), REQUESTS - LIMIT);
  // Each sent code is a file in the server's mail folder, so the file count shows how many mails
  // went out.
  auto mails = std::distance(fs::directory_iterator(dir.path() / "mail"), fs::directory_iterator());
  EXPECT_EQ(mails, LIMIT);
}

// The service itself, in this process, so that the clock can move half a year.
class SessionExpiryTest : public ::testing::TestWithParam<std::string> {
 protected:
  // The service runs in this process on the same store kinds, so each call is given its own `now`.
  void SetUp() override {
    fs::create_directories(dir.path() / "mail");
    auto opened = openStorage(freshDatabase(GetParam(), dir.path()), 2);
    ASSERT_TRUE(opened.ok()) << opened.error();
    storage = std::move(*opened);
    // Mail goes to files under dir/mail, where lastCodeIn finds the newest code.
    mailer = makeDirectoryMailer((dir.path() / "mail").string(), "tesmel@example.org");
    service = std::make_unique<AccountService>(*storage, mailer.get(), deriveKeys("a server secret for this test only"), 0);
  }

  // Parses a plain body returned by the in-process service, with "<missing>" as in member above.
  static std::string field(const std::string& body, const char* name) {
    simdjson::dom::parser parser;
    std::string_view value;
    return parser.parse(body)[name].get(value) == simdjson::SUCCESS ? std::string(value) : "<missing>";
  }

  // Signs in at `now`; returns the Authorization header of the session.
  std::string signIn(const std::string& email, std::int64_t now) {
    // The code request and the verify share one `now`, so the challenge cannot have expired in
    // between.
    auto challenge = service->requestCode(R"({"email":")" + email + R"(","purpose":"login"})", now);
    EXPECT_EQ(challenge.status, 200) << challenge.body;
    auto signedIn = service->verify(R"({"challenge":")" + field(challenge.body, "challenge") + R"(","code":")" +
                                        lastCodeIn(dir.path() / "mail") + R"(","label":"PC"})", now);
    EXPECT_EQ(signedIn.status, 200) << signedIn.body;
    return "Bearer " + field(signedIn.body, "token");
  }

  TempDir dir;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Mailer> mailer;
  std::unique_ptr<AccountService> service;
};
INSTANTIATE_TEST_SUITE_P(Stores, SessionExpiryTest, ::testing::Values("sqlite", "postgresql"));

TEST_P(SessionExpiryTest, ASessionUnusedForItsLifetimeIsAnsweredLikeAnUnknownToken) {
  const std::int64_t start = 1'800'000'000;
  std::string bearer = signIn("late@example.com", start);

  // Used exactly SESSION_IDLE_SECONDS after sign-in, the session still answers, so expiry comes
  // only after the full idle span.
  std::int64_t used = start + SESSION_IDLE_SECONDS;
  EXPECT_EQ(service->account(bearer, used).status, 200) << "still valid at the last second";
  // The use above renewed the session, so a further full span later still works.
  EXPECT_EQ(service->locker(bearer, used + SESSION_IDLE_SECONDS).status, 200) << "each use renews the session";
  // The last use was at start + 2 × SESSION_IDLE_SECONDS, so start + 3 × SESSION_IDLE_SECONDS + 1
  // is one second past the idle span.
  auto expired = service->account(bearer, used + 2 * SESSION_IDLE_SECONDS + 1);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(field(expired.body, "error"), "unauthorized")
      << "the client signs the learner out on 401";
}

// Keys no upload touched for the operator's days lose their rows, unless a locker holds them.
TEST_P(SessionExpiryTest, UntouchedAnonymousKeysExpireAndKeysInALockerStay) {
  // Real time, because the touch times the store records are compared with now - 10 and now + 10
  // below.
  const std::int64_t now = std::time(nullptr);
  std::string bearer = signIn("kept@example.com", now);
  ASSERT_EQ(service->putLocker("tesmel", bearer, R"({"secret":")" + std::string(KEY_A) + R"("})", now).status, 200);

  // One key hash that no locker holds, and the hash of KEY_A, which the deposit just above placed
  // in a locker.
  const std::string anonymous = hashOf('a'), deposited = serverHash(KEY_A);
  std::vector<SyncRow> rows(3);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].w = "w" + std::to_string(i);
    rows[i].e = 2.5;
    rows[i].nr = "2024-01-01";
    rows[i].u = 1;
  }
  // Both keys get the same three rows.
  for (const auto& hash : {anonymous, deposited}) ASSERT_TRUE(storage->sync(hash, rows, {}, 100, 100).ok());
  // Counts the rows an empty sync returns for a hash.
  auto stored = [&](const std::string& hash) { return storage->sync(hash, {}, {}, 100, 100)->rows.size(); };

  // Only the deposited key's hash is exempt from expiry.
  auto kept = service->depositedKeyHashes();
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(*kept, std::vector<std::string>{deposited});
  // A cut-off 10 s before now expires nothing; one 10 s after now expires only the anonymous key,
  // so the count is 1.
  ASSERT_EQ(*storage->expireKeys(now - 10, *kept), 0) << "both were touched just now";
  ASSERT_EQ(*storage->expireKeys(now + 10, *kept), 1);
  EXPECT_EQ(stored(anonymous), 0u);
  EXPECT_EQ(stored(deposited), 3u);

  // The key's counter stays: a device whose cursor is past the old rows sees the new ones.
  auto again = storage->sync(anonymous, {rows[0]}, {}, 100, 100);
  ASSERT_TRUE(again.ok()) << again.error();
  ASSERT_TRUE(again->cursor.has_value());
  // The anonymous key held three rows before expiry, so the cursor after the new upload lies past
  // 3.
  EXPECT_GT(again->cursor->since, 3);
}

TEST(AccountStorage, NeitherAddressesNorDepositedKeysAreStoredInTheClear) {
  TempDir dir;
  std::string token;
  {
    // sqlite only, because the check below reads the database files directly.
    ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()), {"--rate-account", "0"});
    auto challenge = server.request("POST", "/v1/challenges", R"({"email":"clear@example.com","purpose":"login"})");
    std::string code = server.lastCode();
    // This body has no label, unlike verify above, and the session is still created.
    auto reply = server.request("POST", "/v1/sessions",
                                R"({"challenge":")" + member(challenge, "challenge") + R"(","code":")" + code + R"("})");
    token = member(reply, "token");
    ASSERT_EQ(server.request("PUT", "/v1/locker/tesmel", std::string(R"({"secret":")") + KEY_A + "\"}", token).status, 200);
    std::string log = server.log();
    // The server log must contain none of the address, code, token, key or challenge id.
    for (const std::string& secret : {std::string("clear@example.com"), code, token, std::string(KEY_A),
                                      member(challenge, "challenge")}) {
      EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a secret";
    }
  }
  // The server has stopped by now; every file whose name starts with sync.db is read, so side
  // files sharing that prefix are searched too.
  std::string stored;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind("sync.db", 0) == 0) stored += readText(entry.path());
  }
  ASSERT_FALSE(stored.empty());
  // The database check covers the address, token and key, while the code and challenge are checked
  // only in the log.
  for (const std::string& secret : {std::string("clear@example.com"), token, std::string(KEY_A)}) {
    EXPECT_EQ(stored.find(secret), std::string::npos) << "the database holds " << secret;
  }
}

}  // namespace
}  // namespace tesmel::server::testing
