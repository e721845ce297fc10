/*
 * Runs sync and account work on a worker and keeps, on the main loop, the status the screens show.
 * Each queued operation reserves a slot when it is called and then posts its job. The job's result
 * comes back to the loop but runs from its slot only after every earlier slot has run, so answers
 * keep the order of the calls. Account operations also read back the session's flags and the
 * stored key and apply them to the status. Setting a key starts a sync, and changed_ is told after
 * each update.
 */
#include "engine/app/sync_account.h"

#include <utility>

#include "engine/store/settings.h"
#include "engine/sync/client.h"
#include "engine/sync/key_vault.h"

namespace tesmel::app {

// Builds the phase text shown after a pass, with the received count put into it.
std::string syncedText(std::int64_t received) { return "同期しました（受信 " + std::to_string(received) + " 件）"; }

namespace {

// The learner-facing error for operations that need a sync endpoint when none was given.
Error notConfigured() { return Error::learner(ErrorKind::notConfigured, std::string(SYNC_NOT_CONFIGURED)); }

}  // namespace

// Everything that blocks. Built on the loop (no I/O), then touched only by the worker's
// jobs, one at a time: the engine's phase and cursors and the session's token never meet
// two threads.
struct SyncAccount::Worker {
  // Builds only clients and vaults, with no I/O. The word check and the wait for the table's
  // writes are lambdas holding references to words and table, which the engine calls from the
  // worker.
  Worker(SyncServices services, const core::WordStore& words, const ProgressTable& table)
      : progress(std::move(services.progress)),
        credentials(std::move(services.credentialService)),
        syncKey(credentials, sync::SYNC_KEY_ACCOUNT),
        token(credentials, sync::ACCOUNT_TOKEN_ACCOUNT),
        http(std::move(services.http)),
        syncClient(std::move(services.syncEndpoint), http),
        accountClient(std::move(services.accountBase), http),
        engine(
            progress, syncKey, syncClient,
            [&words](std::string_view id) { return words.word(id) != nullptr; }, std::move(services.clock),
            [&table] { table.awaitWrites(); }),
        session(accountClient, engine, syncKey, token) {}

  // syncLastSyncedAt, or nullopt when absent or unreadable.
  std::optional<std::int64_t> lastSyncedAt() {
    // The setting is kept as a number, and any other stored type counts as absent. The cast cuts
    // fractions toward zero.
    auto value = store::readSetting(progress, store::SYNC_LAST_SYNCED_AT);
    const double* seconds = value ? std::get_if<double>(&*value) : nullptr;
    if (!seconds) return std::nullopt;
    return static_cast<std::int64_t>(*seconds);
  }

  // Members are built in this order, and each later one is built from earlier ones. The vaults use
  // credentials, both clients use http, the engine uses progress, syncKey and syncClient, and the
  // session uses the account client, the engine and both vaults. Reordering the members would
  // build them from members not yet constructed.
  store::ProgressStore progress;
  platform::CredentialStore credentials;
  sync::KeyVault syncKey;
  sync::KeyVault token;
  platform::HttpClient http;
  sync::SyncClient syncClient;
  account::AccountClient accountClient;
  sync::SyncEngine engine;
  account::AccountSession session;
};

// signedIn and mergePending are the session's flags right after the operation. When key was not
// read, apply leaves the held key alone.
struct SyncAccount::AccountAfter {
  bool signedIn = false;
  bool mergePending = false;
  // The stored key read back, or nullopt when the credential store could not be read.
  std::optional<std::optional<std::string>> key;
};

SyncAccount::SyncAccount(const core::WordStore& words, ProgressTable& table, SyncServices services,
                         platform::Post post, Changed changed)
    : table_(table), post_(std::move(post)), changed_(std::move(changed)) {
  // Read before services is moved into the worker below; an empty endpoint means not configured.
  status_.configured = !services.syncEndpoint.empty();
  status_.mailRecipient = services.mailRecipient;
  worker_ = std::make_shared<Worker>(std::move(services), words, table);
}

SyncAccount::~SyncAccount() = default;

// An empty function marks a slot whose result has not come back yet.
SyncAccount::Slot SyncAccount::reserve() {
  waiting_.push_back(std::make_shared<std::function<void()>>());
  return waiting_.back();
}

void SyncAccount::complete(const Slot& slot, std::function<void()> completion) {
  TESMEL_ASSERT_MAIN_LOOP();
  *slot = std::move(completion);
  if (completing_) return;  // the loop below, further up the stack, runs it in its turn
  completing_ = true;
  // Example: slots A then B are reserved, and B completes first. B is stored, but the front slot A
  // is still empty, so nothing runs. When A completes, the loop runs A and then B.
  while (!waiting_.empty() && *waiting_.front()) {
    // The slot leaves the queue before it runs, so a completion that reserves or completes other
    // slots finds the queue already advanced.
    Slot next = std::move(waiting_.front());
    waiting_.pop_front();
    (*next)();
  }
  completing_ = false;
}

template <class T>
void SyncAccount::run(std::function<T(Worker&)> job, std::function<void(T)> then) {
  // The result is shared between the worker job that fills it and the loop callback that reads it.
  // The slot is reserved here, at call time, which fixes this operation's place in the order.
  auto result = std::make_shared<std::optional<T>>();
  post_([worker = worker_, job = std::move(job), result] { result->emplace(job(*worker)); },
        [this, slot = reserve(), result, then = std::move(then)] {
          complete(slot, [result, then] { then(std::move(**result)); });
        });
}

// An account operation, followed on the worker by what the screens must now show: a
// failed step may already have stored a key (a created key whose deposit then failed).
template <class T>
void SyncAccount::runAccount(std::function<T(Worker&)> job, std::function<void(T)> then) {
  using Step = std::pair<T, AccountAfter>;
  run<Step>(
      [job = std::move(job)](Worker& w) {
        T result = job(w);
        // Read on the worker after the job, so the status follows whatever the job left, even when
        // it failed. A key read that fails leaves key empty.
        AccountAfter after{w.session.signedIn(), w.session.mergePending(), std::nullopt};
        if (auto key = w.syncKey.get()) after.key = std::move(*key);
        return Step{std::move(result), std::move(after)};
      },
      [this, then = std::move(then)](Step step) {
        // The status is applied before the caller's callback, so that callback already sees it.
        apply(step.second);
        then(std::move(step.first));
      });
}

void SyncAccount::changed() {
  if (changed_) changed_(status_);
}

void SyncAccount::apply(const AccountAfter& after) {
  status_.signedIn = after.signedIn;
  status_.mergePending = after.mergePending;
  // The key is touched only when it was read and differs from the one held. A stored key turns
  // sync on; no key switches it off.
  if (after.key && *after.key != status_.key) {
    if (*after.key) {
      rememberKey(*after.key);
    } else {
      switchedOff();
    }
  }
  changed();
}

void SyncAccount::rememberKey(std::optional<std::string> key) {
  status_.enabled = key.has_value();
  status_.key = std::move(key);
  // A key that arrived without a pass (a sign-in that failed after creating it) is on.
  if (status_.enabled && status_.phaseText == SYNC_NOT_SET_UP) status_.phaseText = SYNC_ON;
}

void SyncAccount::switchedOff() {
  // The key is cleared first, and then the phase and the last sync time are reset whatever they
  // were.
  rememberKey(std::nullopt);
  status_.phaseText = SYNC_NOT_SET_UP;
  status_.lastSyncedAt.reset();
}

void SyncAccount::startUp(std::function<void()> done) {
  struct Found {
    Result<std::optional<std::string>> key;
    bool signedIn;
    std::optional<std::int64_t> lastSyncedAt;
  };
  run<Found>(
      [](Worker& w) {
        // The key, the session's start-up and the last sync time are all read in one worker job.
        auto key = w.syncKey.get();
        const bool signedIn = w.session.startUp();
        return Found{std::move(key), signedIn, w.lastSyncedAt()};
      },
      [this, done = std::move(done)](Found found) {
        // A failed key read marks the store unreadable and leaves the held key and enabled flag as
        // they were.
        if (found.key) {
          rememberKey(*found.key);
          status_.phaseText = status_.enabled ? SYNC_ON : SYNC_NOT_SET_UP;
        } else {
          status_.phaseText = SYNC_STORE_UNREADABLE;
        }
        status_.signedIn = found.signedIn;
        status_.lastSyncedAt = found.lastSyncedAt;
        changed();
        done();
      });
}

void SyncAccount::syncNow(std::function<void(sync::SyncOutcome)> done) {
  if (!status_.configured) {
    return done(sync::SyncOutcome{sync::SyncPhase{sync::SyncPhaseKind::failed, std::string(SYNC_NOT_CONFIGURED)}});
  }
  // Changes nothing, so it need not wait its turn.
  if (status_.syncing) return done(sync::SyncOutcome{sync::SyncPhase{sync::SyncPhaseKind::syncing, ""}});
  // The slot is reserved before the post, so this sync's completion keeps its place among other
  // operations. Syncing and the running phase are shown at once.
  Slot slot = reserve();
  status_.syncing = true;
  status_.phaseText = SYNC_RUNNING;
  changed();
  using Passed = std::pair<sync::SyncOutcome, std::optional<std::int64_t>>;
  auto passed = std::make_shared<std::optional<Passed>>();
  post_(
      [worker = worker_, passed] {
        sync::SyncOutcome outcome = worker->engine.syncNow();
        passed->emplace(std::move(outcome), worker->lastSyncedAt());  // read after the pass wrote it
      },
        [this, slot, passed, done = std::move(done)] {
          // The pass wrote to the store behind the shell's back: the table follows it.
          table_.reloadProgress([this, slot, passed, done](Status) {
            // The reload's status is not looked at. The completion takes its turn only after the
            // table has been reloaded.
            complete(slot, [this, passed, done] {
              const auto& [outcome, lastSyncedAt] = **passed;
              status_.syncing = false;
              // Example: a pass that received 3 while a key is still held shows the synced text
              // with 3; a failed pass shows the engine's message.
              if (outcome.phase.kind == sync::SyncPhaseKind::failed) {
                status_.phaseText = outcome.phase.message;
              } else {
                // Switched off by something asked before the pass: the pass found no key.
                status_.phaseText = status_.enabled ? syncedText(outcome.received) : std::string(SYNC_NOT_SET_UP);
              }
              status_.lastSyncedAt = lastSyncedAt;
              changed();
              done(outcome);
            });
          });
        });
}

void SyncAccount::afterKeyChanged() {
  // A sync already running makes this return at once with the syncing outcome, so no second pass
  // starts.
  syncNow([](sync::SyncOutcome) {});
}

void SyncAccount::createKey(std::function<void(Result<std::string>)> done) {
  if (!status_.configured) return done(notConfigured());
  run<Result<std::string>>([](Worker& w) { return w.engine.enableWithNewKey(); },
                           [this, done = std::move(done)](Result<std::string> key) {
                             // Only a created key is remembered and followed by a sync; the caller
                             // gets the key or the error either way.
                             if (key) {
                               rememberKey(*key);
                               changed();
                               afterKeyChanged();
                             }
                             done(std::move(key));
                           });
}

void SyncAccount::enterKey(std::string typed, std::function<void(Result<bool>)> done) {
  if (!status_.configured) return done(notConfigured());
  using Entered = std::pair<Result<bool>, Result<std::optional<std::string>>>;
  run<Entered>(
      [typed = std::move(typed)](Worker& w) {
        auto entered = w.engine.enableWithKey(typed);
        // The key as stored, which is the normalized form of what was typed.
        Result<std::optional<std::string>> stored = std::optional<std::string>();
        // The stored key is read only when the engine accepted the typed one.
        if (entered && *entered) stored = w.syncKey.get();
        return Entered{std::move(entered), std::move(stored)};
      },
      [this, done = std::move(done)](Entered entered) {
        // An engine error or a rejected key (false) goes straight to the caller, with no status
        // change.
        if (!entered.first || !*entered.first) return done(std::move(entered.first));
        // The key was accepted but could not be read back, which is reported as an error.
        if (!entered.second) return done(Error{entered.second.error()});
        rememberKey(*entered.second);
        changed();
        afterKeyChanged();
        done(true);
      });
}

void SyncAccount::switchOff(std::function<void(Status)> done) {
  // There is no endpoint check here; the status changes only when disabling succeeds.
  run<Status>([](Worker& w) { return w.engine.disable(); },
              [this, done = std::move(done)](Status disabled) {
                if (disabled) {
                  switchedOff();
                  changed();
                }
                done(std::move(disabled));
              });
}

void SyncAccount::deleteServerData(std::function<void(Result<bool>)> done) {
  if (!status_.configured) return done(notConfigured());
  run<Result<bool>>([](Worker& w) { return w.engine.deleteServerDataAndDisable(); },
                    [this, done = std::move(done)](Result<bool> deleted) {
                      // Only a true result switches sync off; false or an error leaves the status
                      // as it was.
                      if (deleted && *deleted) {
                        switchedOff();
                        changed();
                      }
                      done(std::move(deleted));
                    });
}

void SyncAccount::requestCode(std::string email, std::function<void(Result<std::string>)> done) {
  // Changes no status, so plain run is used rather than runAccount.
  run<Result<std::string>>([email = std::move(email)](Worker& w) { return w.session.requestCode(email); },
                           std::move(done));
}

void SyncAccount::signIn(std::string challenge, std::string code,
                         std::function<void(Result<account::SignInStep>)> done) {
  runAccount<Result<account::SignInStep>>(
      [challenge = std::move(challenge), code = std::move(code)](Worker& w) { return w.session.signIn(challenge, code); },
      [this, done = std::move(done)](Result<account::SignInStep> step) {
        // Only a finished sign-in starts a sync; runAccount has already applied the session's
        // flags and key.
        if (step && *step == account::SignInStep::done) afterKeyChanged();
        done(std::move(step));
      });
}

void SyncAccount::confirmMerge(std::function<void(Result<bool>)> done) {
  runAccount<Result<bool>>([](Worker& w) { return w.session.confirmMerge(); },
                           [this, done = std::move(done)](Result<bool> confirmed) {
                             if (confirmed && *confirmed) afterKeyChanged();
                             done(std::move(confirmed));
                           });
}

void SyncAccount::cancelMerge(std::function<void()> done) {
  // The job returns true only because run needs a value to carry back.
  runAccount<bool>(
      [](Worker& w) {
        w.session.cancelMerge();
        return true;
      },
      [done = std::move(done)](bool) { done(); });
}

void SyncAccount::signOut(std::function<void(Status)> done) {
  // The status after signing out comes from runAccount's read of the session and key.
  runAccount<Status>([](Worker& w) { return w.session.signOut(); }, std::move(done));
}

void SyncAccount::deleteAccount(account::DeleteScope scope, std::function<void(Status)> done) {
  runAccount<Status>([scope](Worker& w) { return w.session.deleteAccount(scope); }, std::move(done));
}

}  // namespace tesmel::app
