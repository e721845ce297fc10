// What a service operation answers: a status, a JSON body, and the seconds of a
// Retry-After header when the client must wait.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/json_writer.h"

namespace tesmel::server {

struct Reply {
  int status = 200;
  std::string body;
  int retryAfter = 0;  // seconds; 0 sends no Retry-After
};

// `{"error": code}`, the shape of every failing account reply.
inline Reply errorReply(int status, std::string_view code, int retryAfter = 0) {
  JsonWriter json;
  json.beginObject().key("error").value(code).endObject();
  return Reply{status, json.take(), retryAfter};
}

inline Reply okReply() { return Reply{200, R"({"ok":true})", 0}; }

}  // namespace tesmel::server
