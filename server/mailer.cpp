/*
 * Builds a plain-text mail and delivers it in one of two ways behind the `Mailer` interface.
 * `message` assembles the headers, a Base64 encoded-word subject and a body with CRLF line
 * endings. `DirectoryMailer` writes that text to a `.part` file and then renames it to its final
 * `.eml` name. `SmtpMailer` streams the same text to libcurl through a read callback over a
 * `Source` cursor. The two factories return either one as a `Mailer` owned by the caller.
 */
#include "server/mailer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "server/crypto.h"

namespace tesmel::server {
namespace {

// Takes the time in UTC, so the fixed `+0000` offset is right; the 64-byte buffer holds the
// roughly 31 characters this format produces.
std::string dateHeader() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return text;
}

// The subject is UTF-8, so it travels as an RFC 2047 encoded word.
std::string message(const std::string& from, const std::string& to, const std::string& subject,
                    const std::string& text) {
  // Turns every 3 subject bytes into 4 characters and pads a short last group with `=`. For
  // example, "Hi" gives chunk 0x486900, which yields "SGk=". An empty subject gives an empty
  // encoded word.
  static constexpr char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (std::size_t i = 0; i < subject.size(); i += 3) {
    std::uint32_t chunk = static_cast<unsigned char>(subject[i]) << 16;
    if (i + 1 < subject.size()) chunk |= static_cast<unsigned char>(subject[i + 1]) << 8;
    if (i + 2 < subject.size()) chunk |= static_cast<unsigned char>(subject[i + 2]);
    encoded.push_back(B64[(chunk >> 18) & 63]);
    encoded.push_back(B64[(chunk >> 12) & 63]);
    encoded.push_back(i + 1 < subject.size() ? B64[(chunk >> 6) & 63] : '=');
    encoded.push_back(i + 2 < subject.size() ? B64[chunk & 63] : '=');
  }
  std::string out;
  out += "Date: " + dateHeader() + "\r\n";
  out += "From: " + from + "\r\n";
  out += "To: " + to + "\r\n";
  out += "Subject: =?UTF-8?B?" + encoded + "?=\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  // Each `\n` in the body becomes CRLF, the line ending mail expects.
  for (char c : text) {
    if (c == '\n') out += "\r\n"; else out.push_back(c);
  }
  return out;
}

class DirectoryMailer final : public Mailer {
 public:
  DirectoryMailer(std::string directory, std::string from)
      : directory_(std::move(directory)), from_(std::move(from)) {}

  Status send(const std::string& to, const std::string& subject, const std::string& text) override {
    // A millisecond stamp plus random hex keeps two mails sent in the same millisecond apart, and
    // `O_EXCL` below refuses to reuse an existing name.
    auto name = randomHex(8);
    if (!name) return Error{name.error()};
    auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    std::filesystem::path final = std::filesystem::path(directory_) / (std::to_string(stamp) + "-" + *name + ".eml");
    std::filesystem::path partial = final;
    partial += ".part";
    // A mail holds a sign-in code: readable by the service's user alone.
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return Error{"cannot write a mail into " + directory_};
    std::string mail = message(from_, to, subject, text);
    // A short write counts as a failure, and the partial file is then removed so no fragment stays
    // behind.
    bool written = ::write(fd, mail.data(), mail.size()) == static_cast<ssize_t>(mail.size());
    ::close(fd);
    if (!written) {
      ::unlink(partial.c_str());
      return Error{"cannot write a mail into " + directory_};
    }
    // A reader never sees a half-written mail: the file appears under its name complete.
    std::error_code error;
    // The rename stays inside one directory, so the file passes from `.part` to its final name in
    // a single step.
    std::filesystem::rename(partial, final, error);
    if (error) return Error{"cannot write a mail into " + directory_};
    return success();
  }

 private:
  std::string directory_;
  std::string from_;
};

class SmtpMailer final : public Mailer {
 public:
  explicit SmtpMailer(SmtpSettings settings) : settings_(std::move(settings)) {}

  Status send(const std::string& to, const std::string& subject, const std::string& text) override {
    struct Source {
      std::string data;
      std::size_t at = 0;
    } source{message(settings_.from, to, subject, text)};
    // The unary `+` turns the captureless lambda into a plain function pointer, which is the form
    // `CURLOPT_READFUNCTION` takes. Each call copies at most `size*count` bytes from `at`, and
    // returning 0 once all data is sent ends the upload.
    auto read = +[](char* buffer, std::size_t size, std::size_t count, void* user) -> std::size_t {
      auto* src = static_cast<Source*>(user);
      std::size_t n = std::min(size * count, src->data.size() - src->at);
      std::memcpy(buffer, src->data.data() + src->at, n);
      src->at += n;
      return n;
    };
    CURL* curl = curl_easy_init();
    if (!curl) return Error{"SMTP: cannot start a transfer"};
    // SMTP envelope addresses are wrapped in angle brackets. `from` must outlive
    // `curl_easy_perform`, because only its pointer is passed.
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + to + ">").c_str());
    std::string from = "<" + settings_.from + ">";
    curl_easy_setopt(curl, CURLOPT_URL, settings_.url.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // The time-outs are in seconds. `NOSIGNAL` keeps libcurl from using signals for time-outs,
    // which matters because the process runs several threads.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // `CURLUSESSL_ALL` makes the transfer fail when TLS cannot be set up. When TLS is not
    // required, libcurl's default applies.
    if (settings_.requireTls) curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!settings_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.caFile.c_str());
    if (!settings_.user.empty()) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
    }
    CURLcode code = curl_easy_perform(curl);
    // The recipient list is freed only after `perform`, since libcurl reads it until the transfer
    // ends.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    // curl's own message names the failure without the recipient or the body.
    if (code != CURLE_OK) return Error{std::string("SMTP: ") + curl_easy_strerror(code)};
    return success();
  }

 private:
  SmtpSettings settings_;
};

}  // namespace

std::unique_ptr<Mailer> makeDirectoryMailer(std::string directory, std::string from) {
  return std::make_unique<DirectoryMailer>(std::move(directory), std::move(from));
}

std::unique_ptr<Mailer> makeSmtpMailer(SmtpSettings settings) {
  return std::make_unique<SmtpMailer>(std::move(settings));
}

}  // namespace tesmel::server
