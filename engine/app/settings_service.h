// The settings the screens show and change, kept on the main loop and written through the
// store's worker.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/app/progress_table.h"
#include "engine/core/result.h"
#include "engine/store/settings.h"

namespace tesmel::app {

inline constexpr std::string_view SETTING_SAVE_FAILED = "設定を保存できませんでした。";

// The settings the shell keeps, each at its value before anything is read.
struct ShellSettings {
  double speechRate = store::DEFAULT_RATE;
  int selectedLevel = 3;
  bool sectionsExpandedByDefault = true;
  std::string toeicMode = "off";
  bool quizEnabled = false;
  // True until read, so that the introduction card cannot flash up before it is known.
  bool quizIntroShown = true;
  bool autoUpdateCheck = true;  // look for a new version at start-up
};

// The settings a screen sets by name.
enum class SilentSetting { speechRate, selectedLevel, toeicMode, sectionsExpandedByDefault };

class SettingsService {
 public:
  SettingsService(StoreAccess store, ReportSaveError reportSaveError)
      : store_(std::move(store)), reportSaveError_(std::move(reportSaveError)) {}

  const ShellSettings& settings() const { return settings_; }

  // Reads the settings in order, each with its default, and applies them; then `done`.
  void load(std::function<void()> done);
  // Every setting takes effect at once and is written without waiting. A failed write is
  // reported with SETTING_SAVE_FAILED and, unless a later write of the same setting is
  // still on its way, the setting returns to its stored value, so that nothing shown
  // disagrees with the store. `written` hears how the write went.
  using Written = std::function<void(Status)>;
  // Sets the four-choice check; switching it on also marks the introduction as shown.
  void setQuizEnabled(bool enabled, Written written = {});
  // Sets the start-up update check.
  void setAutoUpdateCheck(bool enabled, Written written = {});
  // Marks the introduction card as shown (nothing when it already is).
  void markQuizIntroShown();
  // Fails at once, changing nothing, when the value is not one the setting can take.
  Status setSilent(SilentSetting setting, const store::MetaValue& value, Written written = {});

 private:
  void write(const store::SettingKey& key, store::MetaValue value, Written written = {});

  StoreAccess store_;
  ReportSaveError reportSaveError_;
  ShellSettings settings_;
  // The values the store holds as far as this run knows, and the writes still on their way
  // per setting name.
  ShellSettings stored_;
  std::map<std::string, int, std::less<>> writes_;
};

}  // namespace tesmel::app
