// The server's settings: command-line flags and an optional configuration file of
// `name = value` lines (the same names without the dashes). Flags win over the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "server/storage.h"

namespace tesmel::server {

struct Settings {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string database = "sqlite:tesmel-server.db";
  std::string secretFile;  // empty: beside the SQLite file (required with PostgreSQL)
  std::string mailDir;
  std::string mailFrom = "no-reply@localhost";
  std::string smtpUrl;
  std::string smtpUser;
  std::string smtpPasswordFile;
  std::string smtpCaFile;
  bool smtpStartTls = true;
  int threads = 64;
  int databasePool = 16;
  SqliteSync sqliteSynchronous = SqliteSync::Full;
  std::size_t maxBodyBytes = 4u << 20;
  // Bytes of request bodies held at once across every connection (see HttpService).
  std::size_t bodyMemory = 256u << 20;
  int readTimeout = 15;   // seconds for a whole request, header and body
  int writeTimeout = 15;  // seconds for a whole reply
  int idleTimeout = 5;    // seconds a kept-alive connection may wait for its next request
  int maxConnections = 1000;
  int maxConnectionsPerAddress = 64;  // 0: no limit; not applied behind --real-ip-header
  int maxRowsPerKey = 50'000;
  int expireKeysAfterDays = 0;  // 0: anonymous sync keys are kept
  int rateSync = 600;
  int rateAccount = 60;
  int rateMail = 5;
  std::string realIpHeader;
};

// The parsed settings, or nullopt when --help asked only for the help text (written to
// `help`). A bad setting is an error whose message is one line naming it.
Result<std::optional<Settings>> parseSettings(const std::vector<std::string>& args, std::string& help);

}  // namespace tesmel::server
