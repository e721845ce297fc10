// The bridge against its declaration (engine/app/commands.schema.json): every command is
// called, as the running application registers it, with the arguments the declaration
// gives as examples and with arguments derived to break it (each required one missing,
// each one of the wrong type), and every reply is checked against the declared result and
// failure kinds by a JSON Schema validator (ui/scripts/check-replies.mjs, ajv). Real parts
// throughout: a progress file, a tesmel-server on loopback, a gnome-keyring.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/core/json_writer.h"
#include "engine/app/update_service.h"
#include "host/commands.h"
#include "tests/app_sync/running_app.h"
#include "tests/server/server_harness.h"

namespace tesmel::app {
namespace {

using server::testing::ServerProcess;

// An object's members as raw JSON text, in order.
using Members = std::vector<std::pair<std::string, std::string>>;

// Joins members into a JSON object: each key is quoted and escaped by JsonWriter, each value is
// pasted in as raw JSON. For example, {("a","1"),("b","\"x\"")} gives {"a":1,"b":"x"}, and no
// members give {}. A comma goes in only once the text holds more than the opening brace.
std::string objectText(const Members& members) {
  std::string text = "{";
  for (const auto& [key, value] : members) {
    if (text.size() > 1) text += ",";
    text += JsonWriter().value(key).take() + ":" + value;
  }
  return text + "}";
}

// Each test gets a fresh fixture. It holds the parsed declaration, a temporary directory, the
// credential stores and the update service that the command tables are built over.
class BridgeContract : public ::testing::Test {
 protected:
  BridgeContract() {
    // A failed load is reported but does not stop construction, so every later lookup into
    // declaration_ depends on this parse having succeeded.
    auto declaration = parser_.load((test::sourceDir() / "engine" / "app" / "commands.schema.json").string());
    EXPECT_FALSE(declaration.error()) << "the declaration does not parse";
    declaration_ = declaration.value_unsafe();
  }

  simdjson::dom::object commands() { return declaration_["commands"].get_object().value(); }

  // The schema `node` points at, with a $ref into $defs followed and a oneOf's first form.
  simdjson::dom::element resolved(simdjson::dom::element node) {
    // Loops because a $ref target may itself be another $ref or a oneOf. It stops only at a node
    // that has neither.
    for (;;) {
      std::string_view ref;
      simdjson::dom::array forms;
      if (!node["$ref"].get_string().get(ref)) {
        // Dropping the leading '#' turns a reference such as "#/$defs/Word" into the JSON pointer
        // "/$defs/Word".
        node = declaration_.at_pointer(std::string(ref.substr(1))).value();
      } else if (!node["oneOf"].get_array().get(forms)) {
        node = forms.at(0).value();
      } else {
        return node;
      }
    }
  }

  // A value of another type than any `schema` accepts.
  std::string wrongValueFor(simdjson::dom::element schema) {
    // The whole resolved schema is searched as minified text. A "string" type, a string enum or a
    // string const anywhere in it counts as accepting strings.
    const std::string text = simdjson::minify(resolved(schema));
    const bool takesStrings = text.find("\"string\"") != std::string::npos ||
                              (text.find("\"enum\"") != std::string::npos && text.find("[\"") != std::string::npos) ||
                              text.find("\"const\":\"") != std::string::npos;
    // A schema that takes strings gets the number 12345; any other schema gets the string "wrong".
    return takesStrings ? "12345" : "\"wrong\"";
  }

  struct Call {
    std::string command;
    std::string args;
    // True when the args come from a declared example; false when they were derived to be
    // rejected.
    bool valid;
  };

  // The calls that exercise `name`: its examples, then the first broken in each way.
  std::vector<Call> callsFor(std::string_view name, simdjson::dom::element command) {
    std::vector<Members> examples;
    simdjson::dom::array listed;
    if (!command["examples"].get_array().get(listed)) {
      for (auto example : listed) {
        Members members;
        const simdjson::dom::object fields = example.get_object().value();
        for (auto [key, value] : fields) members.emplace_back(std::string(key), simdjson::minify(value));
        examples.push_back(std::move(members));
      }
    } else {
      // A command without examples is still called once, with empty args. That empty example also
      // becomes the base for the derived calls.
      examples.emplace_back();
    }
    std::vector<Call> calls;
    for (const auto& example : examples) calls.push_back({std::string(name), objectText(example), true});
    simdjson::dom::element args = resolved(command["args"].value());
    simdjson::dom::object properties;
    // Commands whose args declare no properties get only their example calls.
    if (args["properties"].get_object().get(properties)) return calls;
    // Every derived call starts from the first example.
    const Members& base = examples.front();
    simdjson::dom::array required;
    if (!args["required"].get_array().get(required)) {
      for (auto key : required) {
        Members missing;
        for (const auto& member : base) {
          // One call per required key, each with only that member removed from the base.
          if (member.first != key.get_string().value()) missing.push_back(member);
        }
        calls.push_back({std::string(name), objectText(missing), false});
      }
    }
    // One call per declared property: a copy of the base where that member's value is replaced by
    // a value of the wrong type.
    for (auto [key, schema] : properties) {
      Members wrong = base;
      for (auto& member : wrong) {
        if (member.first == key) member.second = wrongValueFor(schema);
      }
      calls.push_back({std::string(name), objectText(wrong), false});
    }
    return calls;
  }

  CommandResult call(const host::CommandTable& table, const std::string& name, const std::string& argsJson) {
    simdjson::dom::parser parser;
    // args points into this local parser, so it is only usable while this call runs.
    simdjson::dom::object args = parser.parse(argsJson).get_object().value();
    return await<CommandResult>([&](auto reply) { table.invoke(name, args, reply); });
  }

  // The application's table over `app` (null: still loading), with or without the commands
  // for automation.
  std::unique_ptr<host::CommandTable> tableFor(App* app, bool automation) {
    // The flag decides whether the automation commands are registered in the table.
    auto table = std::make_unique<host::CommandTable>(automation);
    // A table without an app uses a fixed service name. The stores live in a deque, so elements
    // already added stay in place when another table is made.
    credentials_.emplace_back(app ? app->service : std::string("com.quillmarsh.tesmel.test.unused"));
    // The status getter always answers ready; the shell and sync getters answer null while there
    // is no app.
    host::addApplicationCommands(
        *table, "0.0.0", credentials_.back(), credentialWorker_, [] { return std::string(R"({"state":"ready"})"); },
        // The store opened: a retry answers the status, and there is nothing to move aside.
        host::StoreRecovery{[](host::Reply reply) { reply(std::string(R"({"state":"ready"})")); },
                            [](host::Reply reply) {
                              reply(Error{"progress_store_move_aside: the progress store opened", ErrorKind::conflict});
                            }},
        [app] { return app ? &app->shell : nullptr; }, [app] { return app ? &app->sync : nullptr; },
        [this] { return &updates_; });
    return table;
  }

  // Declared before declaration_ because declaration_ views the parser's document and must not
  // outlive it.
  simdjson::dom::parser parser_;
  simdjson::dom::element declaration_;
  test::TempDir dir_;
  std::deque<platform::CredentialStore> credentials_;
  platform::Worker credentialWorker_;
  // Without an endpoint: a check fails at once and nothing is ever installed.
  platform::Worker updateWorker_;
  // Declared after updateWorker_ so that the worker exists when its poster is taken here, and is
  // destroyed after this service.
  app::UpdateService updates_{app::UpdateSettings{"0.0.0", "", "", "", platform::HttpClient(test::loopbackOnly)},
                              updateWorker_.poster(), [](const app::UpdatePhase&) {},
                              [](const std::filesystem::path&) { return Status(Error{"no relaunch in tests"}); }};
};

TEST_F(BridgeContract, EveryCommandAnswersAsDeclared) {
  ServerProcess server(dir_.path(), "sqlite:" + (dir_.path() / "sync.db").string());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  std::atomic<std::int64_t> clock{1'710'000'000};
  App app(dir_.path(), "contract", base + "/v1/sync", base, clock);
  // Has no app, to stand for the application while it is still loading; both tables register the
  // automation commands.
  auto loading = tableFor(nullptr, true);
  auto table = tableFor(&app, true);

  std::string calls = "[";
  // Appends one entry per call to a JSON array: the command, its args, whether it should be
  // accepted, and the reply in the bridge's envelope form.
  auto record = [&calls](const Call& c, const CommandResult& reply) {
    if (calls.size() > 1) calls += ",";
    calls += R"({"command":)" + JsonWriter().value(c.command).take() + R"(,"args":)" + c.args + R"(,"expect":)" +
             (c.valid ? "\"valid\"" : "\"invalid\"") + R"(,"reply":)" + host::replyEnvelope(reply) + "}";
  };
  for (auto [name, command] : commands()) {
    for (const Call& c : callsFor(name, command)) {
      record(c, call(*table, c.command, c.args));
      // Before the dictionary and the progress are in, every command answers too.
      if (c.valid) record(c, call(*loading, c.command, c.args));
    }
  }
  calls += "]";
  // Calls may have started a sync, so the test waits until it ends before writing the results and
  // tearing down the server.
  ASSERT_TRUE(turnUntil([&] { return !app.sync.status().syncing; }));

  std::string names = "[";
  for (const auto& name : table->names()) names += (names.size() > 1 ? "," : "") + JsonWriter().value(name).take();
  const auto replies = dir_.path() / "replies.json";
  // The checker receives both the registered names and every recorded call, so it can compare them
  // with the declaration.
  std::ofstream(replies) << R"({"registered":)" << names << R"(],"calls":)" << calls << "}";
  const auto report = dir_.path() / "report.txt";
  const std::string command = "node '" + (test::sourceDir() / "ui" / "scripts" / "check-replies.mjs").string() + "' '" +
                              replies.string() + "' > '" + report.string() + "' 2>&1";
  // The script's standard output and errors both go into the report, so a failing exit status is
  // shown together with its explanation.
  const int status = std::system(command.c_str());
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << text;
  // A zero exit alone is not enough; the report must also say that no reply broke the declaration.
  EXPECT_NE(text.find(" replies checked, 0 problems"), std::string::npos) << text;
}

TEST_F(BridgeContract, ALearnersStartHasNoCommandForAutomation) {
  auto learner = tableFor(nullptr, false);
  auto automation = tableFor(nullptr, true);
  const auto learnerNames = learner->names();
  const auto automationNames = automation->names();
  const std::set<std::string> registered(learnerNames.begin(), learnerNames.end());
  std::set<std::string> forLearner;
  std::set<std::string> all;
  for (auto [name, command] : commands()) {
    bool automationOnly = false;
    // A missing or non-boolean "automation" field reads as false, so the command is expected in
    // the learner's table.
    if (command["automation"].get_bool().get(automationOnly)) automationOnly = false;  // absent: for everyone
    all.emplace(name);
    if (!automationOnly) forLearner.emplace(name);
  }
  EXPECT_EQ(registered, forLearner);
  EXPECT_EQ(std::set<std::string>(automationNames.begin(), automationNames.end()), all);
  // Without the automation table, these names must fail as unknown commands, with the kind
  // notFound and the exact message.
  for (const char* name : {"review_graded", "review_state_for", "review_has_studied", "automation_fault"}) {
    auto refused = call(*learner, name, "{}");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().kind, ErrorKind::notFound);
    EXPECT_EQ(refused.error(), std::string("unknown command: ") + name);
  }
}

TEST_F(BridgeContract, AnInjectedFaultFailsTheChosenCallsOnly) {
  ServerProcess server(dir_.path(), "sqlite:" + (dir_.path() / "sync.db").string());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  std::atomic<std::int64_t> clock{1'710'000'000};
  App app(dir_.path(), "fault", base + "/v1/sync", base, clock);
  auto table = tableFor(&app, true);
  // skip 1 and count 1: the next review_view call passes, the one after it fails with a storage
  // error, and later calls pass again.
  ASSERT_TRUE(call(*table, "automation_fault", R"({"command":"review_view","kind":"storage","skip":1,"count":1})"));
  const std::string view = R"({"wordID":"go","backSeen":false})";
  EXPECT_TRUE(call(*table, "review_view", view));
  auto failed = call(*table, "review_view", view);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure().kind, ErrorKind::storage);
  EXPECT_EQ(failed.error(), "review_view: injected failure");
  EXPECT_TRUE(call(*table, "review_view", view));
  // An unrecognised fault kind is refused as invalidArgument.
  EXPECT_EQ(call(*table, "automation_fault", R"({"command":"review_view","kind":"sideways","skip":0,"count":1})")
                .failure()
                .kind,
            ErrorKind::invalidArgument);
}

}  // namespace
}  // namespace tesmel::app
