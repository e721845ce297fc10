// Runs a tesmel-tool command line in-process with a given standard input.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tesmel-tool/command.h"

namespace tesmel::testing {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

inline ToolRun runToolWith(std::initializer_list<std::string_view> argv, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const std::vector<std::string_view> args(argv);
  const int status = tool::runTool(args, in, out, err);
  return {status, out.str(), err.str()};
}

// A file in a directory of its own, removed with the object.
class TempFile {
 public:
  TempFile(std::string_view name, const std::string& content) {
    std::random_device seed;
    dir_ = std::filesystem::temp_directory_path() / ("tesmel-tool-test-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / name) << content;
    path_ = (dir_ / name).string();
  }
  ~TempFile() { std::filesystem::remove_all(dir_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

}  // namespace tesmel::testing
