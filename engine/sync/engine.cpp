#include "engine/sync/engine.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/day.h"
#include "engine/store/settings.h"
#include "engine/sync/key.h"

namespace tesmel::sync {
namespace {

constexpr std::string_view FAILED_MESSAGE = "通信に失敗しました";

// Store, vault and hashing failures are shown to the learner as a failed communication.
Error failed() { return Error::learner(ErrorKind::network, std::string(FAILED_MESSAGE)); }

Result<double> numberSetting(store::ProgressStore& store, const store::SettingKey& key) {
  auto value = store::readSetting(store, key);
  if (!value) return value.failure();
  const double* number = std::get_if<double>(&*value);
  return number ? *number : std::get<double>(key.fallback);
}

}  // namespace

SyncEngine::SyncEngine(store::ProgressStore& store, const KeyVault& vault, const SyncClient& client,
                       KnownWord knownWord, Clock clock, AwaitWrites awaitWrites)
    : store_(store),
      vault_(vault),
      client_(client),
      knownWord_(std::move(knownWord)),
      clock_(std::move(clock)),
      awaitWrites_(std::move(awaitWrites)) {
  if (!knownWord_) knownWord_ = [](std::string_view) { return true; };
  if (!clock_) clock_ = [] { return core::nowSeconds(std::chrono::system_clock::now()); };
}

Result<bool> SyncEngine::isEnabled() const {
  auto key = vault_.get();
  if (!key) return key.failure();
  return key->has_value();
}

SyncPhase SyncEngine::phase() const { return phase_; }

void SyncEngine::setPhase(SyncPhase phase) { phase_ = std::move(phase); }

SyncOutcome SyncEngine::syncNow() {
  const SyncPhase noted = phase_;
  if (phase_.kind == SyncPhaseKind::syncing || !client_.isConfigured()) return SyncOutcome{noted};
  phase_ = SyncPhase{SyncPhaseKind::syncing, ""};
  // Everything from the vault read on sits inside this one guard: a failure anywhere must
  // end the syncing phase, or the screens would show it for good.
  auto fail = [this](std::string message) {
    SyncPhase failedPhase{SyncPhaseKind::failed, std::move(message)};
    setPhase(failedPhase);
    return SyncOutcome{failedPhase};
  };
  try {
    auto key = vault_.get();
    if (!key) return fail(std::string(FAILED_MESSAGE));
    if (!key->has_value()) {
      setPhase(SyncPhase{});
      return SyncOutcome{noted};
    }
    auto counts = runPass(**key);
    if (!counts) return fail(counts.error());
    if (!store_.setMeta(store::SYNC_LAST_SYNCED_AT.name, static_cast<double>(clock_()))) {
      return fail(std::string(FAILED_MESSAGE));
    }
    setPhase(SyncPhase{});
    return SyncOutcome{SyncPhase{}, counts->dropped, counts->received, counts->sent};
  } catch (const std::exception&) {
    // Out of memory, or a caller's predicate or clock that threw.
    return fail(std::string(FAILED_MESSAGE));
  }
}

Result<SyncEngine::Counts> SyncEngine::runPass(const std::string& key) {
  auto hash = serverHash(key);
  if (!hash) return failed();
  // The pass's boundary: rows changed later are the next pass's to upload.
  const std::int64_t startedAt = clock_();
  if (awaitWrites_) awaitWrites_();
  auto lastSyncAt = numberSetting(store_, store::SYNC_LAST_SYNC_AT);
  if (!lastSyncAt) return failed();
  auto stored = store_.all();
  if (!stored) return failed();

  // A grade saved in the very second a pass started may have missed that pass's read of
  // the store, so the boundary second is uploaded again (harmless: the service keeps the
  // newer state per word).
  const auto previous = static_cast<std::int64_t>(*lastSyncAt);
  const std::int64_t uploadFrom = previous > 0 ? previous : 1;
  std::vector<SyncStateRow> pending;
  std::unordered_map<std::string, core::ReviewState> working;
  working.reserve(stored->size());
  for (core::ReviewState& state : *stored) {
    if (state.updatedAt >= uploadFrom && state.updatedAt <= startedAt) pending.push_back(toRow(state));
    std::string id = state.wordID;
    working.emplace(std::move(id), std::move(state));
  }
  stored->clear();
  std::stable_sort(pending.begin(), pending.end(),
                   [](const SyncStateRow& a, const SyncStateRow& b) { return a.u < b.u; });

  auto since = numberSetting(store_, store::SYNC_CURSOR_SINCE);
  auto word = store::readSetting(store_, store::SYNC_CURSOR_WORD);
  if (!since || !word) return failed();
  SyncRequestBody request{std::move(*hash), SyncCursor{*since, ""}, {}};
  if (const auto* text = std::get_if<std::string>(&*word)) request.cursor.sinceWord = *text;

  Counts counts;
  std::size_t sent = 0;
  for (int pages = 1;; ++pages) {
    const std::size_t end = std::min(pending.size(), sent + BATCH_SIZE);
    request.changes.assign(std::make_move_iterator(pending.begin() + static_cast<std::ptrdiff_t>(sent)),
                           std::make_move_iterator(pending.begin() + static_cast<std::ptrdiff_t>(end)));
    auto posted = client_.post(request);
    if (auto* error = std::get_if<SyncError>(&posted)) return Error::learner(ErrorKind::network, error->message);
    SyncResponseBody& reply = std::get<SyncResponseBody>(posted);
    sent = end;
    counts.received += static_cast<std::int64_t>(reply.changes.size());
    counts.dropped += reply.dropped;

    // Decided again here although the service has decided: a local row still waiting for
    // a later page of this pass may be newer than what the service holds.
    std::vector<core::ReviewState> changed;
    for (const SyncStateRow& row : reply.changes) {
      auto local = working.find(row.w);
      if (local != working.end()) {
        if (row.u <= local->second.updatedAt) continue;  // on a tie the local state stays
        local->second = fromRow(row, &local->second);
        changed.push_back(local->second);
      } else if (knownWord_(row.w)) {
        changed.push_back(working.emplace(row.w, fromRow(row)).first->second);
      }
    }
    if (!store_.putNewer(changed)) return failed();
    // Only after the rows are saved may the cursor move past them: the service never
    // returns rows before the cursor again, so the other order could lose them.
    if (reply.cursor) {
      request.cursor = std::move(*reply.cursor);
      if (!store_.setMeta(store::SYNC_CURSOR_SINCE.name, request.cursor.since) ||
          !store_.setMeta(store::SYNC_CURSOR_WORD.name, request.cursor.sinceWord)) {
        return failed();
      }
    }
    if (!reply.more && sent == pending.size()) break;
    if (pages >= MAX_PAGES) break;
  }
  counts.sent = static_cast<std::int64_t>(sent);
  if (!store_.setMeta(store::SYNC_LAST_SYNC_AT.name, static_cast<double>(startedAt))) return failed();
  return counts;
}

Status SyncEngine::resetCursor() {
  for (const store::SettingKey* key : {&store::SYNC_CURSOR_SINCE, &store::SYNC_CURSOR_WORD, &store::SYNC_LAST_SYNC_AT}) {
    if (Status removed = store_.removeMeta(key->name); !removed) return removed;
  }
  return success();
}

Result<std::string> SyncEngine::enableWithNewKey() {
  auto key = generate();
  if (!key) return key;
  if (Status stored = vault_.set(*key); !stored) return stored.failure();
  if (Status reset = resetCursor(); !reset) return reset.failure();
  return key;
}

Result<bool> SyncEngine::enableWithKey(std::string_view typed) {
  auto key = normalize(typed);
  if (!key) return false;
  if (Status stored = vault_.set(*key); !stored) return stored.failure();
  if (Status reset = resetCursor(); !reset) return reset.failure();
  return true;
}

Status SyncEngine::disable() {
  if (Status removed = vault_.remove(); !removed) return removed;
  if (Status reset = resetCursor(); !reset) return reset;
  if (Status removed = store_.removeMeta(store::SYNC_LAST_SYNCED_AT.name); !removed) return removed;
  setPhase(SyncPhase{});
  return success();
}

Result<bool> SyncEngine::deleteServerDataAndDisable() {
  auto key = vault_.get();
  if (!key) return key.failure();
  if (!key->has_value()) return false;
  auto hash = serverHash(**key);
  if (!hash) return hash.failure();
  if (!client_.deleteServerData(*hash)) return false;
  if (Status disabled = disable(); !disabled) return disabled.failure();
  return true;
}

}  // namespace tesmel::sync
