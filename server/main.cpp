// tesmel-server: the sync service and the account service in one process.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/core/day.h"
#include "server/account_service.h"
#include "server/crypto.h"
#include "server/http_service.h"
#include "server/mailer.h"
#include "server/server_log.h"
#include "server/settings.h"
#include "server/storage.h"

namespace tesmel::server {
namespace {

constexpr auto EXPIRY_PERIOD = std::chrono::hours(1);

int fail(const std::string& message) {
  std::fprintf(stderr, "tesmel-server: %s\n", message.c_str());
  return 2;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

Result<std::string> readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path};
  std::ostringstream text;
  text << in.rdbuf();
  return trimmed(text.str());
}

// The server secret: 32 bytes kept as hex in a file only the service's user can read.
// A missing file gets a fresh secret, created exclusively so two starting processes
// cannot each write their own.
Result<std::string> loadSecret(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    auto secret = randomHex(32);
    if (!secret) { ::close(fd); return Error{"--secret-file: " + secret.error()}; }
    std::string line = *secret + "\n";
    bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) return Error{"--secret-file: cannot write " + path};
  }
  auto text = readSmallFile(path);
  if (!text) return Error{"--secret-file: " + text.error()};
  auto secret = fromHex(*text);
  if (!secret || secret->size() != 32) return Error{"--secret-file: " + path + " must hold 64 hex digits"};
  return std::move(*secret);
}

Result<std::unique_ptr<Mailer>> makeMailer(const Settings& settings) {
  if (!settings.mailDir.empty()) {
    struct stat info{};
    if (::stat(settings.mailDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return Error{"--mail-dir: " + settings.mailDir + " is not a directory"};
    }
    return makeDirectoryMailer(settings.mailDir, settings.mailFrom);
  }
  if (!settings.smtpUrl.empty()) {
    SmtpSettings smtp{settings.smtpUrl, settings.smtpUser, "", settings.mailFrom, settings.smtpStartTls,
                      settings.smtpCaFile};
    if (!settings.smtpPasswordFile.empty()) {
      auto password = readSmallFile(settings.smtpPasswordFile);
      if (!password) return Error{"--smtp-password-file: " + password.error()};
      smtp.password = *password;
    }
    return makeSmtpMailer(std::move(smtp));
  }
  return std::unique_ptr<Mailer>();
}

// Removes the rows of sync keys no upload has touched for `days` days, except keys kept in
// an account's locker (their learner signs in again and expects them).
void expireAnonymousKeys(Storage& storage, AccountService& accounts, int days, std::int64_t now) {
  auto kept = accounts.depositedKeyHashes();
  if (!kept) return logLine("expiring anonymous sync keys failed: " + kept.error());
  auto expired = storage.expireKeys(now - static_cast<std::int64_t>(days) * 86'400, *kept);
  if (!expired) return logLine("expiring anonymous sync keys failed: " + expired.error());
  if (*expired > 0) logLine("removed the rows of " + std::to_string(*expired) + " anonymous sync keys");
}

int serve(const std::vector<std::string>& args) {
  std::string help;
  auto parsed = parseSettings(args, help);
  if (!parsed) return fail(parsed.error());
  if (!*parsed) {
    std::cout << help;
    return 0;
  }
  Settings settings = std::move(**parsed);
  // Whatever the service creates (database, its journal, mails, the secret) is its user's alone.
  umask(077);
  // Each connection takes a descriptor: allow as many as the hard limit permits.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  if (settings.secretFile.empty()) settings.secretFile = settings.database.substr(7) + ".secret";

  // Signals are taken by one thread with sigwait; block them before any thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto secret = loadSecret(settings.secretFile);
  if (!secret) return fail(secret.error());
  auto mailer = makeMailer(settings);
  if (!mailer) return fail(mailer.error());
  auto storage = openStorage(settings.database, settings.databasePool, settings.sqliteSynchronous);
  if (!storage) return fail("--database: " + storage.error());

  auto keys = deriveKeys(*secret);
  AccountService accounts(**storage, mailer->get(), keys, settings.rateMail);
  HttpService http(**storage, accounts, settings, keys.address);
  auto port = http.bind();
  if (!port) return fail(port.error());
  logLine("tesmel-server listening on " + settings.host + ":" + std::to_string(*port));
  if (!*mailer) logLine("no mail delivery configured: sign-in codes cannot be sent");

  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread expiry([&] {
    std::unique_lock lock(mutex);
    while (!stopping) {
      lock.unlock();
      auto now = core::nowSeconds(std::chrono::system_clock::now());
      auto removed = (*storage)->removeIdle(now - IDLE_ACCOUNT_SECONDS, now - SESSION_IDLE_SECONDS, now);
      if (!removed) logLine("removing idle accounts failed: " + removed.error());
      else if (*removed > 0) logLine("removed " + std::to_string(*removed) + " idle accounts");
      if (settings.expireKeysAfterDays > 0) expireAnonymousKeys(**storage, accounts, settings.expireKeysAfterDays, now);
      lock.lock();
      wake.wait_for(lock, EXPIRY_PERIOD, [&] { return stopping; });
    }
  });
  std::thread signalWaiter([&] {
    int received = 0;
    sigwait(&signals, &received);
    logLine("stopping on signal " + std::to_string(received));
    http.stop();
  });

  bool served = http.run();
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  expiry.join();
  // The signal thread may still wait when serving ended on its own; wake it.
  if (!served) kill(getpid(), SIGTERM);
  signalWaiter.join();
  return served ? 0 : 1;
}

}  // namespace
}  // namespace tesmel::server

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tesmel::server::serve(args);
}
