#include "server/http_service.h"

#include <httplib.h>

#include <chrono>

#include "engine/core/day.h"
#include "server/crypto.h"
#include "server/rate_limiter.h"
#include "server/server_log.h"
#include "server/sync_service.h"

namespace tesmel::server {
namespace {

// Account requests are small; anything larger is refused before it is parsed.
constexpr std::size_t MAX_ACCOUNT_BODY_BYTES = 16 * 1024;

std::int64_t serverNow() { return core::nowSeconds(std::chrono::system_clock::now()); }

void send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  if (reply.retryAfter > 0) res.set_header("Retry-After", std::to_string(reply.retryAfter));
  res.set_content(reply.body, "application/json");
}

}  // namespace

struct HttpService::Impl {
  Impl(Storage& storage_, AccountService& accounts_, const Settings& settings_, std::string addressKey_)
      : storage(storage_), accounts(accounts_), settings(settings_), addressKey(std::move(addressKey_)),
        syncLimit(storage_.rateLimiter("sync", settings_.rateSync)),
        accountLimit(storage_.rateLimiter("account", settings_.rateAccount)) {}

  // The client's address as the rate limits count it: a keyed hash, since the counts
  // may be kept in the database.
  std::string client(const httplib::Request& req) const {
    std::string address = req.remote_addr;
    if (!settings.realIpHeader.empty()) {
      auto forwarded = req.get_header_value(settings.realIpHeader.c_str());
      if (!forwarded.empty()) address = forwarded;
    }
    return hmacSha256Hex(addressKey, address);
  }

  // Wraps a sync handler: rate limit per address, then the handler.
  httplib::Server::Handler syncRoute(Reply (*handler)(Storage&, std::string_view, std::int64_t)) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      if (int wait = syncLimit->admit(client(req))) {
        return send(res, Reply{429, detailBody("too many requests from this address"), wait});
      }
      send(res, handler(storage, req.body, serverNow()));
    };
  }

  // Wraps an account handler: rate limit per address and the small-body limit.
  httplib::Server::Handler accountRoute(std::function<Reply(const httplib::Request&)> handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
      if (int wait = accountLimit->admit(client(req))) return send(res, errorReply(429, "rate_limited", wait));
      if (req.body.size() > MAX_ACCOUNT_BODY_BYTES) return send(res, errorReply(413, "payload_too_large"));
      send(res, handler(req));
    };
  }

  void routes() {
    server.Post("/v1/sync", syncRoute([](Storage& s, std::string_view body, std::int64_t now) {
      return handleSync(s, body, now);
    }));
    server.Post("/v1/delete", syncRoute([](Storage& s, std::string_view body, std::int64_t) {
      return handleDelete(s, body);
    }));
    server.Post("/v1/challenges", accountRoute([this](const httplib::Request& req) {
      return accounts.requestCode(req.body, serverNow());
    }));
    server.Post("/v1/sessions", accountRoute([this](const httplib::Request& req) {
      return accounts.verify(req.body, serverNow());
    }));
    server.Get("/v1/account", accountRoute([this](const httplib::Request& req) {
      return accounts.account(req.get_header_value("Authorization"), serverNow());
    }));
    server.Delete("/v1/account", accountRoute([this](const httplib::Request& req) {
      return accounts.deleteAccount(req.get_header_value("Authorization"), req.get_param_value("scope"), serverNow());
    }));
    server.Get("/v1/locker", accountRoute([this](const httplib::Request& req) {
      return accounts.locker(req.get_header_value("Authorization"), serverNow());
    }));
    server.Put(R"(/v1/locker/([A-Za-z0-9_-]{1,32}))", accountRoute([this](const httplib::Request& req) {
      return accounts.putLocker(req.matches[1].str(), req.get_header_value("Authorization"), req.body, serverNow());
    }));
    server.Delete("/v1/sessions/current", accountRoute([this](const httplib::Request& req) {
      return accounts.logout(req.get_header_value("Authorization"));
    }));

    // Every failing reply is JSON: sync clients read `detail`, account clients `error`.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      std::string code = res.status == 413 ? "payload_too_large" : res.status == 404 ? "not_found" : "bad_request";
      std::string detail = res.status == 413 ? "the request body is too large"
                           : res.status == 404 ? "no such endpoint"
                                               : "the request could not be read";
      JsonWriter json;
      json.beginObject().key("error").value(code).key("detail").value(detail).endObject();
      res.set_content(json.take(), "application/json");
      return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      logLine("request failed with an unexpected exception");
      send(res, errorReply(500, "server_error"));
    });
    // Method, path without its query, and status: nothing a client sent in its body or headers.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      logLine(req.method + " " + req.path + " " + std::to_string(res.status));
    });
  }

  Storage& storage;
  AccountService& accounts;
  Settings settings;
  std::string addressKey;
  std::unique_ptr<RateLimiter> syncLimit;
  std::unique_ptr<RateLimiter> accountLimit;
  httplib::Server server;
};

HttpService::HttpService(Storage& storage, AccountService& accounts, const Settings& settings,
                         std::string addressKey)
    : impl_(std::make_unique<Impl>(storage, accounts, settings, std::move(addressKey))) {
  auto& server = impl_->server;
  int threads = settings.threads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  server.set_payload_max_length(settings.maxBodyBytes);
  server.set_read_timeout(settings.readTimeout, 0);
  server.set_write_timeout(settings.writeTimeout, 0);
  server.set_keep_alive_timeout(5);
  server.set_keep_alive_max_count(1000);
  impl_->routes();
}

HttpService::~HttpService() = default;

Result<int> HttpService::bind() {
  const auto& s = impl_->settings;
  int port = s.port == 0 ? impl_->server.bind_to_any_port(s.host) : impl_->server.bind_to_port(s.host, s.port)
                                                                       ? s.port : -1;
  if (port <= 0) return Error{"--listen: cannot listen on " + s.host + ":" + std::to_string(s.port)};
  return port;
}

bool HttpService::run() { return impl_->server.listen_after_bind(); }

void HttpService::stop() { impl_->server.stop(); }

}  // namespace tesmel::server
