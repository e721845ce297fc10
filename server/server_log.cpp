#include "server/server_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace tesmel::server {

void logLine(std::string_view text) {
  static std::mutex mutex;
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // Control characters are written as \xNN, so nothing logged can end the line, forge
  // another one or reach the terminal that shows the log.
  std::string line = std::string(stamp) + " ";
  line.reserve(line.size() + text.size() + 1);
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '\\') {
      static constexpr char HEX[] = "0123456789abcdef";
      line += {'\\', 'x', HEX[c >> 4], HEX[c & 15]};
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  line.push_back('\n');
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tesmel::server
