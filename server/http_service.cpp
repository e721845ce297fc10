#include "server/http_service.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/core/day.h"
#include "server/crypto.h"
#include "server/rate_limiter.h"
#include "server/server_log.h"
#include "server/sync_service.h"

namespace tesmel::server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Account requests are small; anything larger is refused before it is read.
constexpr std::size_t MAX_ACCOUNT_BODY_BYTES = 16 * 1024;
// Every client sends a handful of short headers; a proxy adds a few more.
constexpr std::uint32_t MAX_HEADER_BYTES = 16 * 1024;
constexpr std::size_t MAX_HEADER_FIELDS = 100;
// After refusing a request whose body was not read, what the client still sends is read
// and dropped for a moment, so that closing does not reset the connection before the
// client has read the answer.
constexpr auto DRAIN_TIME = std::chrono::seconds(2);
constexpr std::size_t DRAIN_BYTES = 1 << 20;
// Reading, parsing and writing are cheap next to the handlers; a few threads keep every
// connection moving while the handler pool waits on storage.
constexpr unsigned MAX_IO_THREADS = 4;
// Connections over the caps being answered 503 at one time.
constexpr std::size_t MAX_REFUSING = 256;
// A request refused for --body-memory may come back soon: bodies are held for the
// length of one request.
constexpr int BODY_MEMORY_RETRY_SECONDS = 2;

std::int64_t serverNow() { return core::nowSeconds(std::chrono::system_clock::now()); }

// `{"error": code, "detail": detail}`: sync clients read `detail`, account clients `error`.
Reply framingError(int status, std::string_view code, std::string_view detail) {
  JsonWriter json;
  json.beginObject().key("error").value(code).key("detail").value(detail).endObject();
  return Reply{status, json.take(), 0};
}

// A request as the handlers see it, complete and copied out of the parser.
struct Request {
  http::verb method = http::verb::unknown;
  std::string path;
  std::string query;
  std::string authorization;
  std::string forwardedFor;  // the value of --real-ip-header, when set
  std::string peer;
  std::string body;
};

std::string queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    auto eq = pair.find('=');
    if (pair.substr(0, eq) == name) return std::string(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
  }
  return "";
}

// A request path as it may appear in a log line: bytes outside printable ASCII as %XX.
std::string loggablePath(std::string_view path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path.substr(0, 200)) {
    if (c > 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', HEX[c >> 4], HEX[c & 15]};
    }
  }
  return out;
}

enum class Kind { Sync, Account };

struct Endpoint {
  http::verb method;
  Kind kind;
  std::function<Reply(const Request&)> handle;
};

// A path (or, ending in '/', every path one segment below it) with its methods.
struct Resource {
  std::string path;
  std::vector<Endpoint> endpoints;

  bool matches(std::string_view target) const {
    if (path.back() != '/') return target == path;
    if (target.size() <= path.size() || target.substr(0, path.size()) != path) return false;
    return target.find('/', path.size()) == std::string_view::npos;
  }
  std::string allow() const {
    std::string out;
    for (const auto& e : endpoints) out += (out.empty() ? "" : ", ") + std::string(http::to_string(e.method));
    return out;
  }
};

class Listener;

// What every connection shares: limits, routes, the handler pool and the counts of open
// connections overall and per address.
struct Shared {
  Settings settings;
  std::vector<Resource> resources;
  std::function<Reply(const Endpoint&, const Request&)> dispatch;
  net::thread_pool* workers = nullptr;

  std::mutex mutex;
  std::size_t open = 0;
  std::size_t refusing = 0;
  std::map<std::string, int> perAddress;
  std::size_t bodyBytes = 0;  // reserved by requests being read or handled

  // Reserves room for a body of up to `bytes` within --body-memory, or refuses.
  bool reserveBody(std::size_t bytes) {
    std::lock_guard lock(mutex);
    if (bytes > settings.bodyMemory - bodyBytes) return false;
    bodyBytes += bytes;
    return true;
  }
  void releaseBody(std::size_t bytes) {
    std::lock_guard lock(mutex);
    bodyBytes -= bytes;
  }

  // Takes a slot for a new connection from `address`, or refuses it.
  bool admit(const std::string& address) {
    std::lock_guard lock(mutex);
    if (open >= static_cast<std::size_t>(settings.maxConnections)) return false;
    bool counted = settings.realIpHeader.empty() && settings.maxConnectionsPerAddress > 0;
    if (counted && perAddress[address] >= settings.maxConnectionsPerAddress) return false;
    ++open;
    if (counted) ++perAddress[address];
    return true;
  }
  // Refused connections are answered, briefly, up to a bound of their own; beyond it they
  // are closed at once.
  bool startRefusal() {
    std::lock_guard lock(mutex);
    if (refusing >= MAX_REFUSING) return false;
    ++refusing;
    return true;
  }
  void endRefusal() {
    std::lock_guard lock(mutex);
    --refusing;
  }
  void leave(const std::string& address) {
    std::lock_guard lock(mutex);
    --open;
    auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
  }
};

// One client connection: waits (idle limit) for a request, reads its header and body
// within one deadline, hands it to the handler pool, writes the answer in one piece.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // `admitted`: the connection holds a slot of the caps; otherwise it is only refused.
  Connection(tcp::socket socket, Shared& shared, std::string address, bool admitted)
      : stream_(std::move(socket)), shared_(shared), address_(std::move(address)), admitted_(admitted) {}
  ~Connection() {
    shared_.releaseBody(bodyReserved_);
    if (admitted_) shared_.leave(address_); else shared_.endRefusal();
  }

  void start() { awaitRequest(); }

  // Answers 503 without reading the request (not logged: a flood would fill the log), then
  // reads and drops what the client sends for a moment, so that closing does not reset
  // the connection before the client has read the answer.
  void refuseBusy() {
    keepAlive_ = false;
    draining_ = true;
    Reply busy = framingError(503, "busy", "too many connections; try again later");
    busy.retryAfter = 5;
    send(std::move(busy));
  }

 private:
  void awaitRequest() {
    if (buffer_.size() > 0) return readHeader();
    stream_.expires_after(std::chrono::seconds(shared_.settings.idleTimeout));
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return self->close();
      self->buffer_.commit(n);
      self->readHeader();
    });
  }

  void readHeader() {
    started_ = Clock::now();
    request_ = Request{};
    parser_.emplace();
    parser_->header_limit(MAX_HEADER_BYTES);
    // The largest limit of any endpoint; onHeader lowers it once the endpoint is known.
    parser_->body_limit(std::max<std::uint64_t>(shared_.settings.maxBodyBytes, MAX_ACCOUNT_BODY_BYTES));
    // One deadline for the whole request, header and body, however slowly it trickles.
    stream_.expires_at(requestDeadline());
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->onHeader(ec);
    });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return refuseUnread(ec);
    const auto& header = parser_->get();
    std::size_t fields = 0;
    for (auto it = header.begin(); it != header.end(); ++it) ++fields;
    if (fields > MAX_HEADER_FIELDS) {
      return refuse(framingError(431, "header_too_large",
                                 "at most " + std::to_string(MAX_HEADER_FIELDS) + " header fields are accepted"));
    }
    auto encoding = header[http::field::transfer_encoding];
    if (!encoding.empty() && !beast::iequals(encoding, "chunked")) {
      return refuse(framingError(400, "bad_request", "Transfer-Encoding must be chunked when it is sent"));
    }
    auto target = header.target();
    auto question = target.find('?');
    request_.method = header.method();
    request_.path = std::string(target.substr(0, question));
    if (question != beast::string_view::npos) request_.query = std::string(target.substr(question + 1));
    resource_ = nullptr;
    endpoint_ = nullptr;
    for (const auto& resource : shared_.resources) {
      if (!resource.matches(request_.path)) continue;
      resource_ = &resource;
      for (const auto& e : resource.endpoints) {
        if (e.method == request_.method) endpoint_ = &e;
      }
    }
    std::uint64_t limit = endpoint_ && endpoint_->kind == Kind::Sync ? shared_.settings.maxBodyBytes
                                                                     : MAX_ACCOUNT_BODY_BYTES;
    auto length = parser_->content_length();
    if (length && *length > limit) return refuseUnread(http::error::body_limit);
    parser_->body_limit(limit);
    // The room a body may take is reserved before it is read (a chunked one may take up to
    // the limit), so that many connections cannot together hold more than --body-memory.
    // Past it the request is refused at once rather than kept waiting: a waiting client
    // would hold its connection and deadline while its bytes pile up in socket buffers,
    // and under lasting pressure would be refused at the deadline all the same.
    std::size_t room = length ? static_cast<std::size_t>(*length) : static_cast<std::size_t>(limit);
    if (!shared_.reserveBody(room)) {
      Reply busy = framingError(503, "busy", "the server is holding too many requests; try again shortly");
      busy.retryAfter = BODY_MEMORY_RETRY_SECONDS;
      return refuse(std::move(busy));
    }
    bodyReserved_ = room;
    if (beast::iequals(header[http::field::expect], "100-continue")) {
      auto proceed = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
      stream_.expires_after(std::chrono::seconds(shared_.settings.writeTimeout));
      return http::async_write(stream_, *proceed, [self = shared_from_this(), proceed](beast::error_code failed, std::size_t) {
        if (failed) return self->close();
        self->readBody();
      });
    }
    readBody();
  }

  void readBody() {
    stream_.expires_at(requestDeadline());
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->onBody(ec);
    });
  }

  // The deadline set for the header holds for the body too.
  Clock::time_point requestDeadline() const { return started_ + std::chrono::seconds(shared_.settings.readTimeout); }

  void onBody(beast::error_code ec) {
    if (ec) return refuseUnread(ec);
    auto message = parser_->release();
    request_.authorization = std::string(message[http::field::authorization]);
    if (!shared_.settings.realIpHeader.empty()) {
      request_.forwardedFor = std::string(message[shared_.settings.realIpHeader]);
    }
    request_.peer = address_;
    request_.body = std::move(message.body());
    keepAlive_ = message.keep_alive();
    version_ = message.version();
    parser_.reset();
    if (!resource_) return answer(framingError(404, "not_found", "no such endpoint"));
    if (!endpoint_) return answer(framingError(405, "method_not_allowed", "this endpoint does not take " +
                                                                              std::string(http::to_string(request_.method))),
                                  resource_->allow());
    // The handler may wait on storage: it runs on the handler pool, never on the I/O threads.
    net::post(*shared_.workers, [self = shared_from_this()] {
      Reply reply;
      try {
        reply = self->shared_.dispatch(*self->endpoint_, self->request_);
      } catch (const std::exception&) {
        logLine("request failed with an unexpected exception");
        reply = errorReply(500, "server_error");
      }
      net::post(self->stream_.get_executor(), [self, reply = std::move(reply)]() mutable {
        self->answer(std::move(reply));
      });
    });
  }

  // A request that failed before it was read whole: answered when the failure is the
  // client's, then the connection closes.
  void refuseUnread(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      return refuse(framingError(413, "payload_too_large", "the request body is larger than this endpoint accepts"));
    }
    if (ec == http::error::header_limit) {
      return refuse(framingError(431, "header_too_large", "the request header is larger than " +
                                                              std::to_string(MAX_HEADER_BYTES) + " bytes"));
    }
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::eof ||
        ec == net::error::connection_reset || ec == net::error::operation_aborted) {
      return close();
    }
    refuse(framingError(400, "bad_request", "the request could not be read: " + ec.message()));
  }

  void refuse(Reply reply) {
    keepAlive_ = false;
    version_ = 11;
    if (parser_ && parser_->is_header_done() && request_.path.empty()) {
      request_.method = parser_->get().method();
      request_.path = std::string(parser_->get().target().substr(0, 200));
    }
    draining_ = true;
    answer(std::move(reply));
  }

  void answer(Reply reply, std::string allow = "") {
    std::string().swap(request_.body);
    shared_.releaseBody(std::exchange(bodyReserved_, 0));
    logLine((request_.path.empty() ? std::string("unreadable request")
                                   : std::string(http::to_string(request_.method)) + " " + loggablePath(request_.path)) +
            " " + std::to_string(reply.status));
    send(std::move(reply), std::move(allow));
  }

  void send(Reply reply, std::string allow = "") {
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status),
                                                                        version_ ? version_ : 11);
    response->set(http::field::content_type, "application/json");
    if (reply.retryAfter > 0) response->set(http::field::retry_after, std::to_string(reply.retryAfter));
    if (!allow.empty()) response->set(http::field::allow, allow);
    response->body() = std::move(reply.body);
    response->keep_alive(keepAlive_);
    response->prepare_payload();
    stream_.expires_after(std::chrono::seconds(shared_.settings.writeTimeout));
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      if (self->draining_) return self->drain();
      if (!response->keep_alive()) return self->close();
      self->awaitRequest();
    });
  }

  void drain() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(DRAIN_TIME);
    drainMore(0);
  }

  void drainMore(std::size_t dropped) {
    if (dropped > DRAIN_BYTES) return close();
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this(), dropped](beast::error_code ec, std::size_t n) {
      if (ec) return self->close();
      self->drainMore(dropped + n);
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  Shared& shared_;
  std::string address_;
  bool admitted_;
  beast::flat_buffer buffer_{MAX_HEADER_BYTES + 4096};
  std::optional<http::request_parser<http::string_body>> parser_;
  Request request_;
  const Resource* resource_ = nullptr;
  const Endpoint* endpoint_ = nullptr;
  Clock::time_point started_;  // when the request's first byte arrived
  std::size_t bodyReserved_ = 0;  // of Shared::bodyBytes, until the request is answered
  bool keepAlive_ = false;
  bool draining_ = false;
  unsigned version_ = 11;
};

}  // namespace

struct HttpService::Impl {
  Impl(Storage& storage_, AccountService& accounts_, const Settings& settings_, std::string addressKey_)
      : storage(storage_), accounts(accounts_), addressKey(std::move(addressKey_)),
        syncLimit(storage_.rateLimiter("sync", settings_.rateSync)),
        accountLimit(storage_.rateLimiter("account", settings_.rateAccount)),
        workers(static_cast<std::size_t>(settings_.threads)) {
    shared.settings = settings_;
    shared.workers = &workers;
    shared.resources = resources();
    shared.dispatch = [this](const Endpoint& endpoint, const Request& request) { return dispatch(endpoint, request); };
  }

  // The client's address as the rate limits count it: a keyed hash, since the counts
  // may be kept in the database.
  std::string client(const Request& request) const {
    const std::string& address = request.forwardedFor.empty() ? request.peer : request.forwardedFor;
    return hmacSha256Hex(addressKey, address);
  }

  Reply dispatch(const Endpoint& endpoint, const Request& request) {
    if (endpoint.kind == Kind::Sync) {
      if (int wait = syncLimit->admit(client(request))) {
        return Reply{429, detailBody("too many requests from this address"), wait};
      }
    } else if (int wait = accountLimit->admit(client(request))) {
      return errorReply(429, "rate_limited", wait);
    }
    return endpoint.handle(request);
  }

  std::vector<Resource> resources() {
    auto sync = [](std::function<Reply(const Request&)> handle) { return Endpoint{http::verb::post, Kind::Sync, std::move(handle)}; };
    auto account = [](http::verb method, std::function<Reply(const Request&)> handle) {
      return Endpoint{method, Kind::Account, std::move(handle)};
    };
    const std::size_t rowCap = static_cast<std::size_t>(shared.settings.maxRowsPerKey);
    return {
        {"/v1/sync", {sync([this, rowCap](const Request& r) { return handleSync(storage, r.body, serverNow(), rowCap); })}},
        {"/v1/delete", {sync([this](const Request& r) { return handleDelete(storage, r.body); })}},
        {"/v1/challenges", {account(http::verb::post, [this](const Request& r) {
           return accounts.requestCode(r.body, serverNow());
         })}},
        {"/v1/sessions", {account(http::verb::post, [this](const Request& r) { return accounts.verify(r.body, serverNow()); })}},
        {"/v1/account",
         {account(http::verb::get, [this](const Request& r) { return accounts.account(r.authorization, serverNow()); }),
          account(http::verb::delete_, [this](const Request& r) {
            return accounts.deleteAccount(r.authorization, queryValue(r.query, "scope"), serverNow());
          })}},
        {"/v1/locker", {account(http::verb::get, [this](const Request& r) { return accounts.locker(r.authorization, serverNow()); })}},
        {"/v1/locker/", {account(http::verb::put, [this](const Request& r) {
           return accounts.putLocker(std::string_view(r.path).substr(11), r.authorization, r.body, serverNow());
         })}},
        {"/v1/sessions/current", {account(http::verb::delete_, [this](const Request& r) {
           return accounts.logout(r.authorization);
         })}},
    };
  }

  void accept() {
    acceptor->async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
      if (!ec) admit(std::move(socket));
      accept();
    });
  }

  void admit(tcp::socket socket) {
    beast::error_code ec;
    auto peer = socket.remote_endpoint(ec);
    if (ec) return;
    std::string address = peer.address().to_string();
    socket.set_option(tcp::no_delay(true), ec);
    if (!shared.admit(address)) {
      if (shared.startRefusal()) {
        std::make_shared<Connection>(std::move(socket), shared, std::move(address), false)->refuseBusy();
      }
      return;  // a socket not handed on is closed here
    }
    std::make_shared<Connection>(std::move(socket), shared, std::move(address), true)->start();
  }

  Storage& storage;
  AccountService& accounts;
  std::string addressKey;
  std::unique_ptr<RateLimiter> syncLimit;
  std::unique_ptr<RateLimiter> accountLimit;
  Shared shared;
  net::io_context io;
  std::optional<tcp::acceptor> acceptor;
  // Declared after `io`: destroyed first, so handlers still queued release their
  // connections while the I/O context is alive.
  net::thread_pool workers;
};

HttpService::HttpService(Storage& storage, AccountService& accounts, const Settings& settings,
                         std::string addressKey)
    : impl_(std::make_unique<Impl>(storage, accounts, settings, std::move(addressKey))) {}

HttpService::~HttpService() {
  impl_->workers.stop();
  impl_->workers.join();
}

Result<int> HttpService::bind() {
  const auto& s = impl_->shared.settings;
  std::string where = s.host + ":" + std::to_string(s.port);
  beast::error_code ec;
  auto address = net::ip::make_address(s.host, ec);
  tcp::endpoint endpoint;
  if (ec) {
    tcp::resolver resolver(impl_->io);
    auto found = resolver.resolve(s.host, std::to_string(s.port), tcp::resolver::passive, ec);
    if (ec || found.empty()) return Error{"--listen: cannot resolve " + s.host};
    endpoint = found.begin()->endpoint();
  } else {
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(s.port));
  }
  auto& acceptor = impl_->acceptor.emplace(impl_->io);
  // SO_REUSEADDR lets a restart bind past connections in TIME_WAIT; without SO_REUSEPORT
  // a second server on a port in use fails here instead of sharing the port.
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return Error{"--listen: cannot listen on " + where + ": " + ec.message()};
  return static_cast<int>(acceptor.local_endpoint().port());
}

bool HttpService::run() {
  impl_->accept();
  unsigned count = std::max(1u, std::min(MAX_IO_THREADS, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < count; ++i) threads.emplace_back([this] { impl_->io.run(); });
  impl_->io.run();
  for (auto& thread : threads) thread.join();
  return true;
}

// Stops at once: connections still sending or receiving are closed, not waited for.
void HttpService::stop() { impl_->io.stop(); }

}  // namespace tesmel::server
