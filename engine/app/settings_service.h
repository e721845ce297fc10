// The settings the screens show and change, kept on the main loop and written through the
// store's worker.
#pragma once

#include <functional>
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

// The settings a screen changes without hearing of a failed write.
enum class SilentSetting { speechRate, selectedLevel, toeicMode, sectionsExpandedByDefault };

class SettingsService {
 public:
  SettingsService(StoreAccess store, ReportSaveError reportSaveError)
      : store_(std::move(store)), reportSaveError_(std::move(reportSaveError)) {}

  const ShellSettings& settings() const { return settings_; }

  // Reads the settings in order, each with its default, and applies them; then `done`.
  void load(std::function<void()> done);
  // Sets the four-choice check and writes it; switching it on also marks the introduction
  // as shown. A failed write is reported with SETTING_SAVE_FAILED.
  void setQuizEnabled(bool enabled);
  // Sets the start-up update check and writes it; a failed write is reported.
  void setAutoUpdateCheck(bool enabled);
  // Marks the introduction card as shown (nothing when it already is).
  void markQuizIntroShown();
  // Sets a silent setting at once and writes it; a failed write is not reported. Fails,
  // changing nothing, when the value is not one the setting can take.
  Status setSilent(SilentSetting setting, const store::MetaValue& value);

 private:
  void write(const store::SettingKey& key, store::MetaValue value, bool reported);

  StoreAccess store_;
  ReportSaveError reportSaveError_;
  ShellSettings settings_;
};

}  // namespace tesmel::app
