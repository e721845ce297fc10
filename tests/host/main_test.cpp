/*
 * Runs a binary built with an unusable configuration and checks that it exits with status 101 and
 * writes exactly one line to standard error, prefixed with "tesmel: ".
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

TEST(Main, AConfigurationThatCannotBeBuiltIsOneLineOnStandardErrorAndStatus101) {
  // Standard output is thrown away, so only standard error comes through the pipe.
  FILE* pipe = popen(TESMEL_UNUSABLE_CONFIG_BINARY " 2>&1 >/dev/null", "r");
  ASSERT_NE(pipe, nullptr);
  std::string err;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) err.append(buffer.data(), n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 101) << err;
  EXPECT_EQ(err,
            "tesmel: configuration: \"http://sync.example.com/*\" must use https (plain http only on 127.0.0.1)\n");
}

}  // namespace
