/*
 * Turns command-line flags and an optional configuration file into Settings through one table of
 * named options, each with a setter that checks and stores its own value. parseSettings collects
 * name/value pairs from the arguments, reads the --config file if one was named, then applies the
 * file's pairs first and the flags after, so a later value for the same name overwrites an earlier
 * one. Checks that involve several settings run only once every value is set. The integer setters
 * share integerIn, so each numeric option gets the same range check and error text.
 */
#include "server/settings.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>

namespace tesmel::server {
namespace {

using Setter = std::function<Status(Settings&, const std::string&)>;

// One row of the option table: the name typed after the dashes, the placeholder and help shown by
// --help, and the setter that parses and stores the value.
struct Option {
  std::string name;
  std::string value;  // what the value is, for the help text
  std::string help;
  Setter set;
};

// The bounds are inclusive, and from_chars must consume the whole text. "12x" stops at the x and
// fails, and a leading '+' or space is not accepted by from_chars at all.
Result<long long> integerIn(const std::string& name, const std::string& text, long long low, long long high) {
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return Error{"--" + name + ": expected a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high) + ", got '" + text + "'"};
  }
  return value;
}

// Name and bounds are captured by value because the returned setter is called long after this
// function has returned.
Setter integerSetter(std::string name, long long low, long long high, std::function<void(Settings&, long long)> put) {
  return [=](Settings& s, const std::string& text) -> Status {
    auto value = integerIn(name, text, low, high);
    if (!value) return Error{value.error()};
    put(s, *value);
    return success();
  };
}

// Every int member in the table has a high bound of at most 100,000,000, so the cast to int keeps
// the checked value.
Setter integerSetter(std::string name, long long low, long long high, int Settings::*member) {
  return integerSetter(std::move(name), low, high, [member](Settings& s, long long v) { s.*member = static_cast<int>(v); });
}

// Accepts any text, the empty string included. The later checks on smtp-url, mail-dir and
// secret-file happen in parseSettings once all values are set.
Setter textSetter(std::string Settings::*member) {
  return [member](Settings& s, const std::string& text) -> Status {
    s.*member = text;
    return success();
  };
}

// The order here is the order of the --help text. A new vector is built on each call, and
// parseSettings keeps pointers into it, so that vector must live while they are used.
std::vector<Option> options() {
  return {
      {"listen", "HOST:PORT", "address to listen on, plain HTTP (default 127.0.0.1:8080; port 0 picks a free one)",
       [](Settings& s, const std::string& text) -> Status {
         // Splitting at the last colon lets an IPv6 host keep its own colons: "[::1]:8080" gives
         // host "[::1]" and port 8080. A colon at position 0, as in ":8080", is refused as an
         // empty host.
         auto colon = text.rfind(':');
         if (colon == std::string::npos || colon == 0) return Error{"--listen: expected HOST:PORT, got '" + text + "'"};
         auto port = integerIn("listen", text.substr(colon + 1), 0, 65535);
         if (!port) return Error{"--listen: expected HOST:PORT with a port from 0 to 65535, got '" + text + "'"};
         s.host = text.substr(0, colon);
         // Brackets are stripped, so "[::1]" becomes "::1". "[]" is too short to match and stays
         // as typed.
         if (s.host.size() > 2 && s.host.front() == '[' && s.host.back() == ']') s.host = s.host.substr(1, s.host.size() - 2);
         s.port = static_cast<int>(*port);
         return success();
       }},
      {"database", "URL", "sqlite:PATH (default sqlite:tesmel-server.db) or postgresql://USER@HOST:PORT/DB",
       [](Settings& s, const std::string& text) -> Status {
         // rfind(prefix, 0) == 0 is a starts-with test. "sqlite:" with nothing after it is refused
         // as having no path.
         bool known = text.rfind("sqlite:", 0) == 0 || text.rfind("postgresql://", 0) == 0 ||
                      text.rfind("postgres://", 0) == 0;
         if (!known || text == "sqlite:") return Error{"--database: expected sqlite:PATH or postgresql://..., got another form"};
         s.database = text;
         return success();
       }},
      {"secret-file", "PATH",
       "file holding the server secret (64 hex digits) that seals deposited keys and hashes addresses; "
       "created with a new secret when missing (default: the SQLite path + .secret; required with PostgreSQL, "
       "and the same file for every process)",
       textSetter(&Settings::secretFile)},
      {"mail-dir", "DIR", "development delivery: write each mail as one file into DIR instead of sending it",
       textSetter(&Settings::mailDir)},
      {"mail-from", "ADDRESS", "sender address of code mails (default no-reply@localhost)", textSetter(&Settings::mailFrom)},
      {"smtp-url", "URL", "SMTP relay, smtp://HOST:PORT (STARTTLS) or smtps://HOST:PORT", textSetter(&Settings::smtpUrl)},
      {"smtp-user", "NAME", "user name at the SMTP relay", textSetter(&Settings::smtpUser)},
      {"smtp-password-file", "PATH", "file holding the SMTP password (kept off the command line)",
       textSetter(&Settings::smtpPasswordFile)},
      {"smtp-ca-file", "PATH", "certificates to trust for the relay instead of the system's (a private CA)",
       textSetter(&Settings::smtpCaFile)},
      {"smtp-starttls", "yes|no", "require TLS on smtp:// relays (default yes)",
       [](Settings& s, const std::string& text) -> Status {
         if (text != "yes" && text != "no") return Error{"--smtp-starttls: expected yes or no, got '" + text + "'"};
         s.smtpStartTls = text == "yes";
         return success();
       }},
      {"threads", "N", "threads that run request handlers; connections are read and written apart from them (default 64)",
       integerSetter("threads", 1, 1024, &Settings::threads)},
      {"database-pool", "N", "PostgreSQL connections per process (default 16)",
       integerSetter("database-pool", 1, 1024, &Settings::databasePool)},
      {"sqlite-synchronous", "full|normal",
       "full (default): every commit is synced, an acknowledged upload survives a power loss; normal: synced only "
       "when the log is copied into the file: quicker commits, but the last commits before a power loss may be lost "
       "(a crash of the server alone loses nothing)",
       [](Settings& s, const std::string& text) -> Status {
         if (text != "full" && text != "normal") return Error{"--sqlite-synchronous: expected full or normal, got '" + text + "'"};
         s.sqliteSynchronous = text == "full" ? SqliteSync::Full : SqliteSync::Normal;
         return success();
       }},
      {"max-body-bytes", "N", "largest request body accepted (default 4194304)",
       integerSetter("max-body-bytes", 1024, 1LL << 30, [](Settings& s, long long v) { s.maxBodyBytes = static_cast<std::size_t>(v); })},
      {"body-memory", "N",
       "bytes of request bodies held at once over all connections; a request that would pass it is answered 503 "
       "with Retry-After (default 268435456)",
       integerSetter("body-memory", 16384, 1LL << 40, [](Settings& s, long long v) { s.bodyMemory = static_cast<std::size_t>(v); })},
      {"read-timeout", "SECONDS",
       "time allowed to receive a whole request, header and body, from its first byte (default 15)",
       integerSetter("read-timeout", 1, 3600, &Settings::readTimeout)},
      {"write-timeout", "SECONDS", "time allowed to send a whole reply (default 15)",
       integerSetter("write-timeout", 1, 3600, &Settings::writeTimeout)},
      {"idle-timeout", "SECONDS", "time a kept-alive connection may wait for its next request (default 5)",
       integerSetter("idle-timeout", 1, 3600, &Settings::idleTimeout)},
      {"max-connections", "N", "simultaneous connections; more are answered 503 and closed (default 1000)",
       integerSetter("max-connections", 1, 1'000'000, &Settings::maxConnections)},
      {"max-connections-per-address", "N",
       "simultaneous connections from one client address, 0 for no limit (default 64; not applied with "
       "--real-ip-header, where every connection comes from the proxy)",
       integerSetter("max-connections-per-address", 0, 1'000'000, &Settings::maxConnectionsPerAddress)},
      {"max-rows-per-key", "N", "rows stored under one sync key; a sync that would store more is answered 413 "
       "(default 50000)",
       integerSetter("max-rows-per-key", 1, 100'000'000, &Settings::maxRowsPerKey)},
      {"expire-keys-after-days", "N",
       "remove the rows of sync keys that no sync has touched for N days and that no account's locker holds, "
       "0 to keep them (default 0)",
       integerSetter("expire-keys-after-days", 0, 100'000, &Settings::expireKeysAfterDays)},
      {"rate-sync", "N", "sync requests per minute per client address, 0 for no limit (default 600)",
       integerSetter("rate-sync", 0, 1'000'000, &Settings::rateSync)},
      {"rate-account", "N", "account requests per minute per client address, 0 for no limit (default 60)",
       integerSetter("rate-account", 0, 1'000'000, &Settings::rateAccount)},
      {"rate-mail", "N", "code mails per hour per e-mail address, 0 for no limit (default 5)",
       integerSetter("rate-mail", 0, 1'000'000, &Settings::rateMail)},
      {"real-ip-header", "NAME",
       "take the client address from this header (for example X-Real-IP); only behind a proxy that sets it",
       textSetter(&Settings::realIpHeader)},
  };
}

// --config and --help are written here by hand because parseSettings handles them itself rather
// than through the table.
std::string helpText(const std::vector<Option>& table) {
  std::string out =
      "Usage: tesmel-server [--config FILE] [--SETTING VALUE]...\n"
      "The Tesmel sync and account service. Plain HTTP, meant to sit behind a TLS reverse proxy.\n\n"
      "  --config FILE\n      read settings from FILE: one `name = value` per line, # starts a comment;\n"
      "      flags given on the command line win\n";
  for (const auto& option : table) out += "  --" + option.name + " " + option.value + "\n      " + option.help + "\n";
  out += "  --help\n      print this text and exit\n";
  return out;
}

// Strips spaces, tabs and carriage returns, so files with CRLF line ends read the same. A line of
// only blanks gives the empty string.
std::string trim(const std::string& text) {
  auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// name -> value from a configuration file, in file order.
Result<std::vector<std::pair<std::string, std::string>>> readConfig(const std::string& path) {
  // A '#' only starts a comment at the beginning of a trimmed line; a '#' after a value stays part
  // of the value. The split is at the first '=', so a value may itself contain '='. Names are not
  // checked here: an unknown one fails later in parseSettings.
  std::ifstream in(path);
  if (!in) return Error{"--config: cannot read " + path};
  std::vector<std::pair<std::string, std::string>> out;
  std::string line;
  int number = 0;
  // Every line is counted, blank and comment lines too, so the number in an error matches the
  // file.
  while (std::getline(in, line)) {
    ++number;
    std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    auto equals = text.find('=');
    if (equals == std::string::npos) {
      return Error{"--config: " + path + " line " + std::to_string(number) + ": expected name = value"};
    }
    out.emplace_back(trim(text.substr(0, equals)), trim(text.substr(equals + 1)));
  }
  return out;
}

}  // namespace

// The table must stay alive while byName is used, since byName holds pointers into it. Errors and
// --help are found in argument order. "--threads --help" takes "--help" as the value of threads,
// and a bad argument before --help is reported instead of the help text.
Result<std::optional<Settings>> parseSettings(const std::vector<std::string>& args, std::string& help) {
  auto table = options();
  std::map<std::string, const Option*> byName;
  for (const auto& option : table) byName[option.name] = &option;

  std::vector<std::pair<std::string, std::string>> given;
  std::string config;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      help = helpText(table);
      return std::optional<Settings>();
    }
    // Only the long form with two dashes names a setting; "-h" is the one short form, handled
    // above.
    if (arg.rfind("--", 0) != 0) return Error{"unexpected argument '" + arg + "' (see --help)"};
    std::string name = arg.substr(2), value;
    auto equals = name.find('=');
    // "--name=value" and "--name value" are both accepted. "--listen=" gives an empty value, which
    // the listen setter then refuses.
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    } else {
      if (i + 1 >= args.size()) return Error{"--" + name + ": missing value"};
      value = args[++i];
    }
    // Only the last --config counts. A "config = ..." line inside the file is not in byName, so it
    // fails as an unknown setting.
    if (name == "config") {
      config = value;
    } else {
      given.emplace_back(name, value);
    }
  }

  std::vector<std::pair<std::string, std::string>> all;
  if (!config.empty()) {
    auto fromFile = readConfig(config);
    if (!fromFile) return Error{fromFile.error()};
    all = std::move(*fromFile);
  }
  // The file's pairs come first and the flags after, so a flag is applied later and wins. Within
  // each source, a later duplicate wins over an earlier one.
  all.insert(all.end(), given.begin(), given.end());

  // Settings starts from its defaults, so names never given keep them.
  Settings settings;
  for (const auto& [name, value] : all) {
    auto it = byName.find(name);
    if (it == byName.end()) return Error{"--" + name + ": unknown setting (see --help)"};
    auto status = it->second->set(settings, value);
    if (!status) return Error{status.error()};
  }
  // The database setter admits only sqlite: and postgres forms, so any value that is not sqlite:
  // here is PostgreSQL.
  if (settings.database.rfind("sqlite:", 0) != 0 && settings.secretFile.empty()) {
    return Error{"--secret-file: required with a PostgreSQL database (every process must share it)"};
  }
  if (!settings.smtpUrl.empty() && settings.smtpUrl.rfind("smtp://", 0) != 0 &&
      settings.smtpUrl.rfind("smtps://", 0) != 0) {
    return Error{"--smtp-url: expected smtp://HOST:PORT or smtps://HOST:PORT"};
  }
  // This is checked after all values are set, so the order of the flags does not matter. For
  // example, the default body-memory of 268435456 with --max-body-bytes 1073741824 is refused.
  if (settings.bodyMemory < settings.maxBodyBytes) {
    return Error{"--body-memory: must be at least --max-body-bytes (" + std::to_string(settings.maxBodyBytes) +
                 "), or no request of the largest size could be read"};
  }
  if (!settings.mailDir.empty() && !settings.smtpUrl.empty()) {
    return Error{"--mail-dir: give either --mail-dir or --smtp-url, not both"};
  }
  return std::optional<Settings>(std::move(settings));
}

}  // namespace tesmel::server
