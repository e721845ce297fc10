// Every settings and bookkeeping key the application reads or writes, with its default.
// All are device-local: none is ever sent to the sync service.
#pragma once

#include <string_view>

#include "engine/store/progress_store.h"

namespace tesmel::store {

struct SettingKey {
  std::string_view name;
  MetaValue fallback;
};

inline constexpr double DEFAULT_RATE = 0.42;

inline const SettingKey SPEECH_RATE{"speechRate", DEFAULT_RATE};
inline const SettingKey SELECTED_LEVEL{"selectedLevel", 3.0};
inline const SettingKey SECTIONS_EXPANDED_BY_DEFAULT{"sectionsExpandedByDefault", true};
inline const SettingKey TOEIC_MODE{"toeicMode", std::string("off")};
inline const SettingKey QUIZ_ENABLED_KEY{"quizEnabled", false};
inline const SettingKey QUIZ_INTRO_SHOWN_KEY{"quizIntroShown", false};
inline const SettingKey VOCAB_RECORDS_KEY{"vocabSizeRecords", std::string("[]")};
inline const SettingKey AUTO_CHECK_KEY{"autoUpdateCheck", true};
inline const SettingKey SYNC_CURSOR_SINCE{"syncCursorSince", 0.0};
inline const SettingKey SYNC_CURSOR_WORD{"syncCursorWord", std::string()};
inline const SettingKey SYNC_LAST_SYNC_AT{"syncLastSyncAt", 0.0};
inline const SettingKey SYNC_LAST_SYNCED_AT{"syncLastSyncedAt", nullptr};

inline const SettingKey* const ALL_SETTINGS[] = {
    &SPEECH_RATE,       &SELECTED_LEVEL,    &SECTIONS_EXPANDED_BY_DEFAULT, &TOEIC_MODE,
    &QUIZ_ENABLED_KEY,  &QUIZ_INTRO_SHOWN_KEY, &VOCAB_RECORDS_KEY,         &AUTO_CHECK_KEY,
    &SYNC_CURSOR_SINCE, &SYNC_CURSOR_WORD,  &SYNC_LAST_SYNC_AT,            &SYNC_LAST_SYNCED_AT,
};

// The stored value of a setting, or its default when absent.
inline Result<MetaValue> readSetting(ProgressStore& store, const SettingKey& key) {
  return store.meta(key.name, key.fallback);
}

}  // namespace tesmel::store
