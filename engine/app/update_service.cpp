/*
 * Runs update checks and installs with the blocking work posted to the worker, while the phase
 * changes on the main loop only, each through set, which tells `changed`. A check fetches the
 * manifest on the worker. Back on the loop, the check updates available_ and the phase, unless a
 * newer check was asked or an install is under way. install takes available_ by value into a
 * worker job that downloads, verifies and installs. Progress percentages reach the loop through
 * toMainLoop, and relaunch runs on the loop afterwards.
 */
#include "engine/app/update_service.h"

#include <cmath>
#include <fstream>

#include "engine/core/json_writer.h"
#include "engine/update/install.h"
#include "engine/update/signature.h"

namespace tesmel::app {
namespace {

namespace fs = std::filesystem;

std::string_view kindName(UpdatePhase::Kind kind) {
  switch (kind) {
    case UpdatePhase::Kind::idle: return "idle";
    case UpdatePhase::Kind::checking: return "checking";
    case UpdatePhase::Kind::latest: return "latest";
    case UpdatePhase::Kind::available: return "available";
    case UpdatePhase::Kind::installing: return "installing";
    case UpdatePhase::Kind::failed: return "failed";
  }
  // Reached only with a value outside the six enumerators.
  return "idle";
}

}  // namespace

UpdateService::UpdateService(UpdateSettings settings, platform::Post post, Changed changed, Relaunch relaunch)
    : settings_(std::move(settings)), post_(std::move(post)), changed_(std::move(changed)), relaunch_(std::move(relaunch)) {}

// Takes the part after "://" up to the first "/", drops everything up to the last "@", then cuts
// at the first ":". A bracketed IPv6 host is kept with its brackets. An endpoint without "://"
// gives an empty host.
std::string UpdateService::endpointHost() const {
  std::string_view url = settings_.endpoint;
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find('/'));
  if (auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  if (url.starts_with('[')) return std::string(url.substr(0, url.find(']') + 1));
  return std::string(url.substr(0, url.find(':')));
}

// Every call notifies, even when the new phase equals the old one.
void UpdateService::set(UpdatePhase phase) {
  TESMEL_ASSERT_MAIN_LOOP();
  phase_ = std::move(phase);
  changed_(phase_);
}

void UpdateService::check(bool asked, std::function<void()> done) {
  TESMEL_ASSERT_MAIN_LOOP();
  // With no endpoint, the check fails at once: nothing is posted and done runs before check
  // returns.
  if (settings_.endpoint.empty()) {
    set(UpdatePhase::failed("更新の確認先が設定されていません"));
    return done();
  }
  // A check the learner did not ask for leaves the current phase showing until its answer arrives.
  if (asked) set(UpdatePhase::of(UpdatePhase::Kind::checking));
  std::uint64_t number = ++checks_;
  // Shared by the worker job and the completion. It starts as an empty Error and is always
  // overwritten by the job before the completion reads it.
  auto found = std::make_shared<Result<std::optional<update::Update>>>(Error{});
  post_(
      [this, found] {
        platform::HttpRequest request;
        request.url = settings_.endpoint;
        request.headers = {{"User-Agent", "Tesmel/" + settings_.running + " (Linux)"}, {"Accept", "application/json"}};
        auto reply = settings_.http.send(request);
        // Only a transport failure is reported here. An HTTP status is judged by readManifestReply
        // together with the body.
        if (!reply) {
          *found = Error::learner(ErrorKind::network, "更新サーバーに接続できません");
          return;
        }
        *found = update::readManifestReply(reply->status, reply->body, settings_.running);
      },
      [this, found, number, done = std::move(done)] {
        // Overlapping checks: the one asked last decides, whichever answers last.
        if (number == checks_ && phase_.kind != UpdatePhase::Kind::installing) {
          // Three outcomes: an error becomes failed; no newer version clears available_ and shows
          // latest; a newer one is kept for install and shown as available.
          if (!*found) {
            set(UpdatePhase::failed(found->error()));
          } else if (!**found) {
            available_.reset();
            set(UpdatePhase::of(UpdatePhase::Kind::latest));
          } else {
            available_ = ***found;
            set(UpdatePhase::available(available_->version));
          }
        }
        // done runs even when this answer was discarded, so a waiting reply is always answered.
        done();
      });
}

void UpdateService::install() {
  TESMEL_ASSERT_MAIN_LOOP();
  if (phase_.kind != UpdatePhase::Kind::available || !available_) return;
  set(UpdatePhase::installing(std::nullopt));
  auto installed = std::make_shared<Result<fs::path>>(Error{});
  // The update is captured by value, because available_ can change on the loop while the job runs.
  post_([this, installed, update = *available_] { *installed = downloadAndInstall(update); },
        [this, installed] {
          if (!*installed) return set(UpdatePhase::failed(installed->error()));
          // Relaunch returns only when the process was not replaced, so the phase always ends
          // failed: a success status shows the generic text, and a failure shows its own error.
          Status relaunched = relaunch_(**installed);
          set(UpdatePhase::failed(relaunched ? "再起動できませんでした" : relaunched.error()));
        });
}

// Checks in order that a per-user install exists and that a public key is present and parses. It
// then downloads into a fresh path inside the install, verifies the signature and installs,
// returning the executable to relaunch.
Result<fs::path> UpdateService::downloadAndInstall(const update::Update& update) {
  auto install = update::findInstall(settings_.executable);
  if (!install) {
    return Error::learner(ErrorKind::internal,
                          "この Tesmel は自分では更新できません（パッケージで入れた版は、パッケージマネージャーで更新してください）");
  }
  if (settings_.publicKey.empty()) {
    return Error::learner(ErrorKind::internal, "この版は更新の署名を確かめる鍵を持っていません");
  }
  auto key = update::parsePublicKey(settings_.publicKey);
  if (!key) return key.failure();

  fs::path file = update::freshDownloadPath(*install);
  // The destructor removes the downloaded file on every return, success included. It uses the
  // error_code overload, so a failed removal is ignored and nothing is thrown.
  struct Removal {
    fs::path file;
    ~Removal() {
      std::error_code error;
      fs::remove(file, error);
    }
  } removal{file};
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return Error::learner(ErrorKind::storage, "更新を保存できません（" + file.string() + "）");

  int status = 0;
  std::int64_t total = 0, received = 0;
  std::optional<int> shown;
  platform::HttpBodySink sink;
  sink.start = [&](int replyStatus, std::int64_t length) {
    status = replyStatus;
    // A missing or non-positive length is stored as 0, which turns percent reporting off for this
    // download.
    total = length > 0 ? length : 0;
  };
  sink.piece = [&](std::string_view piece) {
    // An error page's body is read and thrown away, and true keeps the transfer going.
    if (status < 200 || status > 299) return true;  // an error page: read and thrown away
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    received += static_cast<std::int64_t>(piece.size());
    if (total > 0) {
      // Rounded and capped at 100. For example, 512 of 2048 bytes gives 25, and bytes beyond the
      // declared length still give 100.
      int percent = static_cast<int>(std::min<double>(100, std::round(100.0 * static_cast<double>(received) /
                                                                      static_cast<double>(total))));
      // A percent goes to the loop only when the rounded value changes. shown starts empty, so the
      // first value, even 0, is sent.
      if (percent != shown) {
        shown = percent;
        platform::toMainLoop([this, percent] {
          // Applied only while the phase is still installing, so a progress note that arrives late
          // leaves a later phase in place.
          if (phase_.kind == UpdatePhase::Kind::installing) set(UpdatePhase::installing(percent));
        });
      }
    }
    return static_cast<bool>(out);
  };
  platform::HttpRequest request;
  request.url = update.url;
  request.headers = {{"User-Agent", "Tesmel/" + settings_.running + " (Linux)"}};
  request.sink = &sink;
  auto reply = settings_.http.send(request);
  // The file is closed before the checks below, so a failed final write shows up in the stream
  // state and verification reads the complete file.
  out.close();
  if (!reply) return Error::learner(ErrorKind::network, "更新をダウンロードできません");
  // A transport failure is reported first, then a non-2xx status with its number.
  if (status < 200 || status > 299) {
    return Error::learner(ErrorKind::network, "更新をダウンロードできません（HTTP " + std::to_string(status) + "）");
  }
  if (!out) return Error::learner(ErrorKind::storage, "更新を保存できません（" + file.string() + "）");

  // The signature is checked before installArchive, so an unverified file is never installed.
  if (Status verified = update::verifySignature(*key, file, update.signature); !verified) return verified.failure();
  if (Status installed = update::installArchive(*install, file, update.version); !installed) {
    return installed.failure();
  }
  return update::currentExecutable(*install);
}

// kind is always written. version is written only when available, percent (null while unknown)
// only when installing, and message only when failed.
std::string updatePhaseJson(const UpdatePhase& phase) {
  JsonWriter json;
  json.beginObject().key("kind").value(kindName(phase.kind));
  if (phase.kind == UpdatePhase::Kind::available) json.key("version").value(phase.version);
  if (phase.kind == UpdatePhase::Kind::installing) {
    json.key("percent");
    if (phase.percent) {
      json.value(static_cast<std::int64_t>(*phase.percent));
    } else {
      json.null();
    }
  }
  if (phase.kind == UpdatePhase::Kind::failed) json.key("message").value(phase.message);
  return json.endObject().take();
}

}  // namespace tesmel::app
