// Files and a runner shared by the tests of the question commands.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/tesmel-tool/command.h"

namespace tesmel::tool::testing {

struct ToolRun {
  int status = 0;
  std::string out;
  std::string err;
};

inline ToolRun run(std::vector<std::string> args, const std::string& input = "") {
  const std::vector<std::string_view> argv(args.begin(), args.end());
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = runTool(argv, in, out, err);
  return {status, out.str(), err.str()};
}

// A folder of its own per test, removed with the fixture.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("tesmel-tool-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string write(const std::string& name, const std::string& text) const {
    const auto file = path_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

// The made-up eleven-entry dictionary of the worked meaning question.
inline const char* const ELEVEN_ENTRIES = R"([
{"id":"alpha","word":"alpha","level":3,"ipa":"","kana":"","gloss":"【名】机","sections":[],"example":""},
{"id":"bravo","word":"bravo","level":4,"ipa":"","kana":"","gloss":"【名】椅子","sections":[],"example":""},
{"id":"charlie","word":"charlie","level":3,"ipa":"","kana":"","gloss":"【名】窓","sections":[],"example":""},
{"id":"delta","word":"delta","level":2,"ipa":"","kana":"","gloss":"【名】扉、戸","sections":[],"example":""},
{"id":"echo","word":"echo","level":3,"ipa":"","kana":"","gloss":"【名】床","sections":[],"example":""},
{"id":"golf","word":"golf","level":3,"ipa":"","kana":"","gloss":"【名】机、デスク","sections":[],"example":""},
{"id":"hotel","word":"hotel","level":3,"ipa":"","kana":"","gloss":"【動】置く","sections":[],"example":""},
{"id":"india","word":"india","level":4,"ipa":"","kana":"","gloss":"【名】屋根","sections":[],"example":""},
{"id":"juliet","word":"juliet","level":2,"ipa":"","kana":"","gloss":"【名】alphaの複数形","sections":[],"example":""},
{"id":"kilo","word":"kilo","level":3,"ipa":"","kana":"","gloss":"【名】窓","sections":[],"example":""},
{"id":"lima","word":"lima","level":2,"ipa":"","kana":"","gloss":"【名】天井","sections":[],"example":""}
])";

}  // namespace tesmel::tool::testing
