// A small HTTP server on 127.0.0.1 that answers from a script, for the faults a real
// service cannot be made to give on demand (a given status, a bad body, a connection cut
// mid-reply). Every request is recorded.
#pragma once

#include <httplib.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tesmel::test {

struct ScriptedReply {
  int status = 200;
  std::string body;
  httplib::Headers headers{};
  bool cutMidBody = false;             // announce the whole body, send half, close
  std::function<void()> beforeAnswer{};  // runs on the server thread before answering
};

struct RecordedRequest {
  std::string method;
  std::string path;  // with the query
  httplib::Headers headers;
  std::string body;
};

class ScriptedHttpServer {
 public:
  ScriptedHttpServer() {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    server_.Delete(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ScriptedHttpServer() {
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Replies are used in order; once the script is used up, `fallback` answers.
  void script(std::vector<ScriptedReply> replies) {
    std::lock_guard lock(mutex_);
    replies_.assign(replies.begin(), replies.end());
  }
  void setFallback(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(reply);
  }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void answer(const httplib::Request& request, httplib::Response& response) {
    ScriptedReply reply;
    {
      std::lock_guard lock(mutex_);
      std::string path = request.path;
      if (!request.params.empty()) {
        path += "?";
        for (const auto& [name, value] : request.params) path += name + "=" + value + "&";
        path.pop_back();
      }
      requests_.push_back({request.method, path, request.headers, request.body});
      if (replies_.empty()) {
        reply = fallback_;
      } else {
        reply = std::move(replies_.front());
        replies_.pop_front();
      }
    }
    if (reply.beforeAnswer) reply.beforeAnswer();
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    if (reply.cutMidBody) {
      auto body = std::make_shared<std::string>(reply.body);
      response.set_content_provider(body->size(), "application/json",
                                    [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset > 0) return false;
                                      sink.write(body->data(), body->size() / 2);
                                      return false;
                                    });
    } else {
      response.set_content(reply.body, "application/json");
    }
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::deque<ScriptedReply> replies_;
  ScriptedReply fallback_{500, "", {}, false, {}};
  std::vector<RecordedRequest> requests_;
};

}  // namespace tesmel::test
