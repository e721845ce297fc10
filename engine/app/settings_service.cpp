/*
 * Keeps two copies of the shell settings: settings_, which the screens see and which changes at
 * once, and stored_, what the store is known to hold. load reads all seven keys through the store
 * and fills both. Each setter changes settings_, then write posts setMeta to the store and, in its
 * completion, records success in stored_. Once no other write of that name is pending, it copies
 * stored_ back into settings_, so a failed write rolls the shown value back. writes_ counts the
 * pending writes per name.
 */
#include "engine/app/settings_service.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/scheduler.h"

namespace tesmel::app {

namespace {

std::optional<double> numberOf(const store::MetaValue& value) {
  // Only a double passes; a stored string or boolean reads as absent, and the caller's default
  // applies.
  if (const double* number = std::get_if<double>(&value)) return *number;
  return std::nullopt;
}

std::optional<bool> flagOf(const store::MetaValue& value) {
  if (const bool* flag = std::get_if<bool>(&value)) return *flag;
  return std::nullopt;
}

// A stored level that is not a whole number in int range reads as the default.
std::optional<int> levelOf(const store::MetaValue& value) {
  auto number = numberOf(value);
  // For example, 3.0 gives 3, while 2.5, NaN, infinity and 2e6 give nullopt; the 1e6 bound keeps
  // the cast within int range.
  if (!number || *number != std::floor(*number) || std::fabs(*number) > 1e6) return std::nullopt;
  return static_cast<int>(*number);
}

// Copies the one setting named `name` from `from` to `to`.
void copySetting(std::string_view name, const ShellSettings& from, ShellSettings& to) {
  // A name that matches none of these changes nothing.
  if (name == store::SPEECH_RATE.name) to.speechRate = from.speechRate;
  if (name == store::SELECTED_LEVEL.name) to.selectedLevel = from.selectedLevel;
  if (name == store::SECTIONS_EXPANDED_BY_DEFAULT.name) to.sectionsExpandedByDefault = from.sectionsExpandedByDefault;
  if (name == store::TOEIC_MODE.name) to.toeicMode = from.toeicMode;
  if (name == store::QUIZ_ENABLED_KEY.name) to.quizEnabled = from.quizEnabled;
  if (name == store::QUIZ_INTRO_SHOWN_KEY.name) to.quizIntroShown = from.quizIntroShown;
  if (name == store::AUTO_CHECK_KEY.name) to.autoUpdateCheck = from.autoUpdateCheck;
}

}  // namespace

void SettingsService::load(std::function<void()> done) {
  // ORDER fixes each value's index in the completion below: v[0] is the speech rate and v[6] the
  // update check.
  static const store::SettingKey* const ORDER[] = {&store::SPEECH_RATE, &store::SELECTED_LEVEL,
                                                   &store::SECTIONS_EXPANDED_BY_DEFAULT, &store::TOEIC_MODE,
                                                   &store::QUIZ_ENABLED_KEY, &store::QUIZ_INTRO_SHOWN_KEY,
                                                   &store::AUTO_CHECK_KEY};
  auto values = std::make_shared<std::vector<store::MetaValue>>();
  store_.post(
      [progress = store_.progress, values] {
        for (const store::SettingKey* key : ORDER) {
          auto value = store::readSetting(*progress, *key);
          // A missing key pushes its fallback, so values always holds exactly one entry per key,
          // seven in all.
          values->push_back(value ? std::move(*value) : key->fallback);
        }
      },
      [this, values, done = std::move(done)] {
        const auto& v = *values;
        const ShellSettings defaults;
        // A value of the wrong type falls back to the default, and the rate falls back to
        // DEFAULT_RATE.
        settings_.speechRate = numberOf(v[0]).value_or(store::DEFAULT_RATE);
        settings_.selectedLevel = levelOf(v[1]).value_or(defaults.selectedLevel);
        settings_.sectionsExpandedByDefault = flagOf(v[2]).value_or(defaults.sectionsExpandedByDefault);
        const std::string* mode = std::get_if<std::string>(&v[3]);
        // A string that is not a known mode name falls back to the default mode.
        settings_.toeicMode = mode && core::toeicModeNamed(*mode) ? *mode : defaults.toeicMode;
        settings_.quizEnabled = flagOf(v[4]).value_or(defaults.quizEnabled);
        settings_.quizIntroShown = flagOf(v[5]).value_or(false);  // the stored default, now that it is known
        settings_.autoUpdateCheck = flagOf(v[6]).value_or(defaults.autoUpdateCheck);
        // stored_ matches settings_ right after the load, so a later rollback returns to what was
        // read.
        stored_ = settings_;
        done();
      });
}

void SettingsService::write(const store::SettingKey& key, store::MetaValue value, Written written) {
  TESMEL_ASSERT_MAIN_LOOP();
  const std::string name(key.name);
  // Counting before posting lets the completion tell whether a later write of the same name is
  // still pending.
  ++writes_[name];
  // The settings as they are now: the store holds this one's value once the write lands.
  auto intended = std::make_shared<ShellSettings>(settings_);
  auto outcome = std::make_shared<Status>(success());
  store_.post([progress = store_.progress, name, value = std::move(value), outcome] {
                *outcome = progress->setMeta(name, value);
              },
              [this, name, intended, outcome, written = std::move(written)] {
                // A failed write leaves stored_ as it was.
                if (*outcome) copySetting(name, *intended, stored_);
                // Example: the rate is set to 1.2, then to 1.5, so the count is 2. The first write
                // succeeds: stored_ takes 1.2 and the count drops to 1, so 1.5 stays shown. The
                // second fails: the count drops to 0 and settings_ returns to 1.2.
                if (--writes_[name] == 0) copySetting(name, stored_, settings_);
                if (!*outcome) reportSaveError_(SETTING_SAVE_FAILED);
                // written may be empty, for example when a setter was called without one.
                if (written) written(*outcome);
              });
}

void SettingsService::setQuizEnabled(bool enabled, Written written) {
  settings_.quizEnabled = enabled;
  write(store::QUIZ_ENABLED_KEY, enabled, std::move(written));
  // Switching the quiz on also writes the intro flag; the caller's callback hears only the quiz
  // flag's write.
  if (enabled) markQuizIntroShown();
}

void SettingsService::setAutoUpdateCheck(bool enabled, Written written) {
  settings_.autoUpdateCheck = enabled;
  write(store::AUTO_CHECK_KEY, enabled, std::move(written));
}

void SettingsService::markQuizIntroShown() {
  // Nothing is written when the flag is already true, which includes its default before load has
  // read the store.
  if (settings_.quizIntroShown) return;
  settings_.quizIntroShown = true;
  write(store::QUIZ_INTRO_SHOWN_KEY, true);
}

Status SettingsService::setSilent(SilentSetting setting, const store::MetaValue& value, Written written) {
  switch (setting) {
    case SilentSetting::speechRate: {
      auto rate = numberOf(value);
      // 0, negative numbers, infinity and NaN are rejected with settings_ unchanged.
      if (!rate || !std::isfinite(*rate) || *rate <= 0) return Error::invalidArgument("speechRate must be a positive number");
      settings_.speechRate = *rate;
      write(store::SPEECH_RATE, *rate, std::move(written));
      return success();
    }
    case SilentSetting::selectedLevel: {
      auto level = levelOf(value);
      if (!level) return Error::invalidArgument("selectedLevel must be a whole number");
      settings_.selectedLevel = *level;
      // The level is stored as a double because numberOf reads only doubles back.
      write(store::SELECTED_LEVEL, static_cast<double>(*level), std::move(written));
      return success();
    }
    case SilentSetting::toeicMode: {
      const std::string* mode = std::get_if<std::string>(&value);
      if (!mode || !core::toeicModeNamed(*mode)) {
        return Error::invalidArgument("toeicMode must be \"off\", \"core\" or \"corePlus\"");
      }
      settings_.toeicMode = *mode;
      write(store::TOEIC_MODE, *mode, std::move(written));
      return success();
    }
    case SilentSetting::sectionsExpandedByDefault: {
      auto flag = flagOf(value);
      if (!flag) return Error::invalidArgument("sectionsExpandedByDefault must be true or false");
      settings_.sectionsExpandedByDefault = *flag;
      write(store::SECTIONS_EXPANDED_BY_DEFAULT, *flag, std::move(written));
      return success();
    }
  }
  // Reached only for a value outside the four enumerators.
  return Error::invalidArgument("unknown setting");
}

}  // namespace tesmel::app
