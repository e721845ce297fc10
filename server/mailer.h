// Delivers the one-time code mails: through an SMTP relay, or, for development and tests,
// as one file per mail in a directory.
#pragma once

#include <memory>
#include <string>

#include "engine/core/result.h"

namespace tesmel::server {

struct SmtpSettings {
  std::string url;       // smtp://host:port (STARTTLS) or smtps://host:port
  std::string user;
  std::string password;  // read from a file, never from the command line
  std::string from;
  bool requireTls = true;
  std::string caFile;    // certificates to trust for the relay; empty: the system's
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Sends a plain-text mail. `to` has been checked to hold no header-breaking characters.
  virtual Status send(const std::string& to, const std::string& subject, const std::string& text) = 0;
};

std::unique_ptr<Mailer> makeDirectoryMailer(std::string directory, std::string from);
std::unique_ptr<Mailer> makeSmtpMailer(SmtpSettings settings);

}  // namespace tesmel::server
