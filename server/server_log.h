// One line per event on standard error. Callers pass only what may be read by anyone with
// the log: never a key, code, token or e-mail address.
#pragma once

#include <string_view>

namespace tesmel::server {

// Control characters (and the backslash) in `text` are escaped as \xNN.
void logLine(std::string_view text);

}  // namespace tesmel::server
