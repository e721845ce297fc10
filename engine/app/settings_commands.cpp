/*
 * Registers the settings commands on SettingsService, turning ShellSettings into a JSON object and
 * JSON values into store values. Commands that write hand their reply to the service's written
 * callback, so the reply comes when the store write has landed, not when the handler returns.
 * settings_current answers from memory, while settings_load replies only after reading the store.
 */
#include "engine/app/settings_commands.h"

#include <memory>
#include <optional>

#include "engine/core/json_writer.h"

namespace tesmel::app {

namespace {

// All seven ShellSettings fields are sent, under their field names.
std::string settingsJson(const ShellSettings& settings) {
  return JsonWriter()
      .beginObject()
      .key("speechRate").value(settings.speechRate)
      .key("selectedLevel").value(settings.selectedLevel)
      .key("sectionsExpandedByDefault").value(settings.sectionsExpandedByDefault)
      .key("toeicMode").value(settings.toeicMode)
      .key("quizEnabled").value(settings.quizEnabled)
      .key("quizIntroShown").value(settings.quizIntroShown)
      .key("autoUpdateCheck").value(settings.autoUpdateCheck)
      .endObject()
      .take();
}

std::optional<store::MetaValue> metaValueOf(simdjson::dom::element value) {
  double number = 0;
  bool flag = false;
  std::string_view text;
  // Order matters: a boolean is tried first, then a number, then a string; null, arrays and
  // objects give nullopt. A JSON integer is read through get_double.
  if (!value.get_bool().get(flag)) return flag;
  if (!value.get_double().get(number)) return number;
  if (!value.get_string().get(text)) return std::string(text);
  return std::nullopt;
}

// Only these four names map; the quiz, intro and update flags have their own commands, so
// settings_set rejects them.
std::optional<SilentSetting> silentSettingNamed(std::string_view name) {
  if (name == store::SPEECH_RATE.name) return SilentSetting::speechRate;
  if (name == store::SELECTED_LEVEL.name) return SilentSetting::selectedLevel;
  if (name == store::TOEIC_MODE.name) return SilentSetting::toeicMode;
  if (name == store::SECTIONS_EXPANDED_BY_DEFAULT.name) return SilentSetting::sectionsExpandedByDefault;
  return std::nullopt;
}

// Answers a setting's command once its write has landed: null, or the store's failure.
SettingsService::Written writtenReply(std::shared_ptr<Reply> reply) {
  // The reply is shared so that, in settings_set, both the write callback and the handler's own
  // failure path reach the same Reply.
  return [reply = std::move(reply)](const Status& written) { (*reply)(statusResult(written)); };
}

}  // namespace

std::vector<NamedHandler> settingsCommands(ServiceOf<SettingsService> settings) {
  using Args = const simdjson::dom::object&;
  std::vector<NamedHandler> commands;
  commands.push_back(command<SettingsService>("settings_load", settings, [](SettingsService& s, Args, Reply reply) {
    // The reply waits for the store read; s is captured by reference, so the service must still
    // exist when the read completes.
    s.load([&s, reply = std::move(reply)] { reply(settingsJson(s.settings())); });
  }));
  commands.push_back(command<SettingsService>("settings_current", settings, [](SettingsService& s, Args, Reply reply) {
    reply(settingsJson(s.settings()));
  }));
  commands.push_back(command<SettingsService>("settings_set", settings, [](SettingsService& s, Args args, Reply reply) {
    auto key = stringArgument(args, "key");
    if (!key) return reply(key.failure());
    auto setting = silentSettingNamed(*key);
    if (!setting) return reply(Error::invalidArgument("\"" + std::string(*key) + "\" is not a setting the screens set"));
    std::optional<store::MetaValue> meta;
    simdjson::dom::element value;
    // A missing value leaves meta empty and gets the same error as a value of an unusable type.
    if (!args["value"].get(value)) meta = metaValueOf(value);
    if (!meta) return reply(argumentError("value", "a number, a boolean or a string"));
    auto replied = std::make_shared<Reply>(std::move(reply));
    // setSilent checks the value first; when it fails, no write is queued and the callback never
    // runs, so the handler replies with the failure itself.
    Status set = s.setSilent(*setting, *meta, writtenReply(replied));
    if (!set) (*replied)(set.failure());
  }));
  commands.push_back(command<SettingsService>("quiz_enabled_set", settings, [](SettingsService& s, Args args, Reply reply) {
    auto enabled = boolArgument(args, "enabled");
    if (!enabled) return reply(enabled.failure());
    s.setQuizEnabled(*enabled, writtenReply(std::make_shared<Reply>(std::move(reply))));
  }));
  commands.push_back(command<SettingsService>("auto_update_check_set", settings, [](SettingsService& s, Args args, Reply reply) {
    auto enabled = boolArgument(args, "enabled");
    if (!enabled) return reply(enabled.failure());
    s.setAutoUpdateCheck(*enabled, writtenReply(std::make_shared<Reply>(std::move(reply))));
  }));
  commands.push_back(command<SettingsService>("quiz_intro_mark_shown", settings, [](SettingsService& s, Args, Reply reply) {
    s.markQuizIntroShown();
    // markQuizIntroShown takes no callback, so the reply is null at once, before the write lands;
    // a failed write is reported only through the save-error report.
    reply(nullResult());
  }));
  return commands;
}

}  // namespace tesmel::app
