// Code mails through a real SMTP relay (aiosmtpd on 127.0.0.1, STARTTLS and AUTH), through
// a minimal sink for what a real relay will not do on demand, and into a mail directory.
#include "server/mailer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/server/server_harness.h"

namespace tesmel::server::testing {
namespace {

// Accepts one SMTP session and keeps what it was told. It offers no STARTTLS.
class SmtpSink {
 public:
  // The zero port left by value-initialising the address makes bind pick a free port, which
  // getsockname then reads back. The serve thread accepts a single session.
  SmtpSink() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 1);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting down the listener makes a serve thread still blocked in accept return, so the join
  // does not hang when no client ever connected.
  ~SmtpSink() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  int port() const { return port_; }
  // Joins the session thread, so transcript_ is only read once serve has stopped writing it. This
  // blocks until the client quits or closes. The empty thread put in its place keeps the
  // destructor's join valid.
  std::string transcript() {
    thread_.join();
    thread_ = std::thread([] {});
    return transcript_;
  }

 private:
  // Splits input into CRLF lines and records every line, message text included. It answers EHLO
  // with only 8BITMIME (no STARTTLS, no AUTH), takes data until a lone ".", closes on QUIT and
  // accepts everything else with 250.
  void serve() {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    // The cast with ! discards write's result without an unused-result warning.
    auto say = [&](const std::string& line) { (void)!write(fd, line.data(), line.size()); };
    say("220 sink ESMTP\r\n");
    std::string buffer;
    bool inData = false;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) {
      buffer.append(chunk, static_cast<std::size_t>(n));
      std::size_t end;
      // A read may hold several lines or only part of one, so an unfinished tail stays in buffer
      // for the next read.
      while ((end = buffer.find("\r\n")) != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        transcript_ += line + "\n";
        if (inData) {
          if (line == ".") { inData = false; say("250 queued\r\n"); }
        } else if (line.rfind("EHLO", 0) == 0) {
          say("250-sink\r\n250 8BITMIME\r\n");
        } else if (line == "DATA") {
          inData = true;
          say("354 go on\r\n");
        } else if (line == "QUIT") {
          say("221 bye\r\n");
          close(fd);
          return;
        } else {
          say("250 ok\r\n");
        }
      }
    }
    close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string transcript_;
};

// Debian's aiosmtpd as the relay: STARTTLS with its own fresh certificate, AUTH required.
class SmtpRelay {
 public:
  // Forks a child that runs the Python relay script from TESMEL_SOURCE_DIR, or from the current
  // directory if it is unset, with its stderr sent to relay.log. The parent polls up to 600 times
  // 50 ms, 30 s in all, for the relay to write its port file.
  SmtpRelay(const fs::path& dir, const std::string& user, const std::string& password) : dir_(dir) {
    const char* source = std::getenv("TESMEL_SOURCE_DIR");
    std::string script = (fs::path(source ? source : ".") / "tests/server/smtp_relay.py").string();
    pid_ = fork();
    if (pid_ == 0) {
      FILE* log = std::freopen((dir / "relay.log").c_str(), "w", stderr);
      (void)log;
      execl("/usr/bin/python3", "python3", script.c_str(), dir.c_str(), user.c_str(), password.c_str(), nullptr);
      // Reached only if execl fails. _exit keeps the child from returning into the test runner as
      // a second copy of the tests.
      _exit(127);
    }
    for (int i = 0; i < 600 && !fs::exists(dir / "port"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // If the port file never holds a number, atoi gives 0 and started() reports false.
    port_ = std::atoi(readText(dir / "port").c_str());
  }
  // Stops the relay and reaps it, so no child process outlives the test.
  ~SmtpRelay() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  std::string certificate() const { return (dir_ / "relay.crt").string(); }
  std::vector<std::string> mails() const {
    std::vector<std::string> out;
    // Stored mails are numbered from 1, and collecting stops at the first number with no file.
    for (int i = 1; fs::exists(dir_ / ("mail-" + std::to_string(i) + ".eml")); ++i) {
      out.push_back(readText(dir_ / ("mail-" + std::to_string(i) + ".eml")));
    }
    return out;
  }
  bool started() const { return port_ > 0; }
  std::string log() const { return readText(dir_ / "relay.log"); }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST(Mailer, ARealRelayDeliversTheCodeOverTlsWithTheAccountsLogin) {
  TempDir dir;
  SmtpRelay relay(dir.path(), "tesmel", "relay password");
  ASSERT_TRUE(relay.started()) << relay.log();
  auto mailer = makeSmtpMailer({relay.url(), "tesmel", "relay password", "tesmel@example.org", true, relay.certificate()});
  auto sent = mailer->send("learner@example.com", "Tesmel のログインコード", "コード:\n\n654321\n");
  ASSERT_TRUE(sent.ok()) << sent.error() << relay.log();
  auto mails = relay.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("MAIL FROM:tesmel@example.org\nRCPT TO:learner@example.com\n"), std::string::npos) << mails[0];
  // The body's "\n" line ends must reach the relay as CRLF, with the code alone between two of
  // them.
  EXPECT_NE(mails[0].find("\r\n654321\r\n"), std::string::npos) << "the code on a line of its own: " << mails[0];
  // A Japanese subject must be sent as a base64 UTF-8 encoded word, not as raw bytes in the
  // header.
  EXPECT_NE(mails[0].find("Subject: =?UTF-8?B?"), std::string::npos) << mails[0];

  // Refused: a wrong password, and a relay certificate that nothing vouches for.
  auto wrongPassword = makeSmtpMailer({relay.url(), "tesmel", "guess", "tesmel@example.org", true, relay.certificate()});
  EXPECT_FALSE(wrongPassword->send("learner@example.com", "s", "111111\n").ok());
  auto untrusted = makeSmtpMailer({relay.url(), "tesmel", "relay password", "tesmel@example.org", true, ""});
  EXPECT_FALSE(untrusted->send("learner@example.com", "s", "222222\n").ok()) << "the relay's certificate was not checked";
  // Neither refused attempt may have left a mail at the relay.
  EXPECT_EQ(relay.mails().size(), 1u);
}

TEST(Mailer, SendsThroughTheRelayWithTheCodeOnALineOfItsOwn) {
  SmtpSink sink;
  // With no login and TLS not required, the mailer may talk to the sink, which offers no STARTTLS.
  auto mailer = makeSmtpMailer({"smtp://127.0.0.1:" + std::to_string(sink.port()), "", "", "tesmel@example.org", false, ""});
  auto sent = mailer->send("learner@example.com", "Tesmel のログインコード", "code:\n\n123456\n");
  ASSERT_TRUE(sent.ok()) << sent.error();
  std::string said = sink.transcript();
  EXPECT_NE(said.find("MAIL FROM:<tesmel@example.org>"), std::string::npos) << said;
  EXPECT_NE(said.find("RCPT TO:<learner@example.com>"), std::string::npos) << said;
  // The transcript records lines with "\n", so this checks the code on a line of its own.
  EXPECT_NE(said.find("\n123456\n"), std::string::npos) << said;
  EXPECT_NE(said.find("Subject: =?UTF-8?B?"), std::string::npos) << said;
}

TEST(Mailer, ARelayWithoutTlsIsRefusedWhenTlsIsRequired) {
  SmtpSink sink;
  // TLS is required but the sink offers no STARTTLS, so sending must fail.
  auto mailer = makeSmtpMailer({"smtp://127.0.0.1:" + std::to_string(sink.port()), "u", "p", "tesmel@example.org", true, ""});
  EXPECT_FALSE(mailer->send("learner@example.com", "s", "123456\n").ok()) << "the password would travel in the clear";
  // The transcript proves the mailer gave up before sending any AUTH command.
  EXPECT_EQ(sink.transcript().find("AUTH"), std::string::npos);
}

TEST(Mailer, DirectoryDeliveryWritesOneCompleteFilePerMail) {
  TempDir dir;
  auto mailer = makeDirectoryMailer(dir.path().string(), "tesmel@example.org");
  ASSERT_TRUE(mailer->send("a@example.com", "s", "111111\n").ok());
  ASSERT_TRUE(mailer->send("b@example.com", "s", "222222\n").ok());
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // Finding only .eml files, and exactly two of them, means no partial or temporary file is left
    // behind.
    EXPECT_EQ(entry.path().extension(), ".eml");
    ++files;
  }
  EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace tesmel::server::testing
