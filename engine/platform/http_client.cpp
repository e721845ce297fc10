/*
 * Performs one blocking HTTP or HTTPS request per send call, each on a fresh curl easy handle.
 * send checks the allow-list and the shared stop flag, then sets headers, method, body, time-outs
 * and callbacks, with redirects left unfollowed. The body goes either into response.body or, when
 * the request has a sink, to that sink piece by piece, with start called once with the status and
 * length before any piece. appendHeader gathers header lines into the response, and a progress
 * callback polls the stop flag so that a request in flight is aborted once the flag turns true.
 */
#include "engine/platform/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tesmel::platform {
namespace {

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  // Returning the full byte count tells curl that every byte was taken.
  return size * count;
}

// Collects the headers of the last response only: a "100 Continue" before it starts over.
std::size_t appendHeader(char* data, std::size_t size, std::size_t count, void* out) {
  auto* headers = static_cast<HttpHeaders*>(out);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Each status line, e.g. "HTTP/1.1 100 Continue" and then "HTTP/1.1 200 OK", clears what came
  // before, so only the final response's headers remain.
  if (line.starts_with("HTTP/")) {
    headers->clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    // ASCII names are lower-cased, e.g. "Content-Type" becomes "content-type", so lookups compare
    // in one case.
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    // Lines without a colon, such as the blank line that ends the headers, are dropped.
    headers->emplace_back(std::move(name), std::string(value));
  }
  return size * count;
}

// A response body handed to a sink piece by piece; curl is told of a refusal by a short count.
struct SinkState {
  const HttpBodySink* sink;
  CURL* handle;
  bool started = false;
};

void startSink(SinkState& state) {
  // The flag keeps start to a single call, whether it comes at the first piece or after an empty
  // body.
  if (state.started) return;
  state.started = true;
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(state.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (state.sink->start) state.sink->start(static_cast<int>(status), static_cast<std::int64_t>(length));
}

std::size_t toSink(char* data, std::size_t size, std::size_t count, void* out) {
  auto* state = static_cast<SinkState*>(out);
  startSink(*state);
  // A zero count makes curl stop the transfer with a write error.
  return state->sink->piece(std::string_view(data, size * count)) ? size * count : 0;
}

int abortWhenStopped(void* stopped, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return makes curl abort with CURLE_ABORTED_BY_CALLBACK, which send reports as
  // closing.
  return static_cast<const std::atomic<bool>*>(stopped)->load() ? 1 : 0;
}

}  // namespace

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
  if (!allowed_(request.url)) return Error{"http: " + request.url + " is not on the allow-list"};
  if (stopped_->load()) return Error{"http: " + request.method + " " + request.url + ": the application is closing"};
  static std::once_flag initialised;
  // call_once keeps curl's process-wide initialisation to a single run, even when threads send at
  // once.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, CurlEasyCleanup> curl(curl_easy_init());
  if (!curl) return Error{"http: cannot start a request"};
  HttpResponse response;
  std::unique_ptr<curl_slist, CurlListFree> headers;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    // On null, the old list stays owned by `headers` and is freed on return.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) return Error{"http: out of memory"};
    // The grown list includes the old nodes, so the old head is released rather than freed before
    // `headers` takes the new head.
    headers.release();
    headers.reset(grown);
  }
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // A 3xx comes back as the response itself; its target is never fetched, so only URLs that passed
  // the allow-list are requested.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // Without NOBODY, curl would wait for a body that a HEAD response never carries.
  if (request.method == "HEAD") curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  // POST and PUT set the body even when it is empty, so a length of zero is sent.
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  // Less than a byte a second for the whole silence time-out: nothing is coming.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(silenceTimeout_.count()));
  SinkState sinkState{request.sink, handle};
  if (request.sink) {
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, toSink);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sinkState);
  } else {
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);
  }
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, appendHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &response.headers);
  char detail[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
  // Progress reporting must be on, or the stop-flag callback is never called.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, abortWhenStopped);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, stopped_.get());

  CURLcode code = curl_easy_perform(handle);
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    return Error{"http: " + request.method + " " + request.url + ": the application is closing"};
  }
  // With an empty body, toSink never ran, so start is called here to let the sink still see the
  // status.
  if (code == CURLE_OK && request.sink) startSink(sinkState);  // an empty body
  if (code != CURLE_OK) {
    return Error{"http: " + request.method + " " + request.url + ": " + (detail[0] ? detail : curl_easy_strerror(code))};
  }
  long status = 0;
  // The status is read from the final response, after any interim ones.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return response;
}

}  // namespace tesmel::platform
