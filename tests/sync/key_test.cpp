#include "engine/sync/key.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tesmel::sync {
namespace {

constexpr std::string_view KEY = "7ZQ3M8KD2VX9RT4NB6HJ5CWE1G";  // 26 symbols, last one not a generated ending

std::span<const unsigned char> bytesOf(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(SyncKey, EncodesBitsFromTheMostSignificantEnd) {
  EXPECT_EQ(encode(bytesOf("abc")), "C5H66");
  const unsigned char ff[] = {0xFF};
  EXPECT_EQ(encode(ff), "ZW");
  EXPECT_EQ(encode({}), "");
  const unsigned char zeros[16] = {};
  EXPECT_EQ(encode(zeros), std::string(26, '0'));
}

TEST(SyncKey, GeneratedKeysAreNormalizedDistinctAndEndInAPaddedSymbol) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto key = generate();
    ASSERT_TRUE(key.ok()) << key.error();
    ASSERT_EQ(key->size(), KEY_LENGTH);
    EXPECT_EQ(normalize(*key), *key);
    EXPECT_NE(std::string_view("048CGMRW").find(key->back()), std::string_view::npos) << *key;
    seen.insert(*key);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(SyncKey, FormattedCutsGroupsOfFourAndReadsBack) {
  const std::string shown = formatted(KEY);
  EXPECT_EQ(shown, "7ZQ3-M8KD-2VX9-RT4N-B6HJ-5CWE-1G");
  EXPECT_EQ(normalize(shown), std::string(KEY));
  EXPECT_EQ(formatted("ABCDE"), "ABCD-E");
  EXPECT_EQ(formatted(""), "");
}

TEST(SyncKey, NormalizeAcceptsWhatAPersonTypes) {
  const std::string key(KEY);
  const std::string lower = "7zq3m8kd2vx9rt4nb6hj5cwe1g";
  struct Case {
    std::string typed;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {lower, key},
      {"7zq3-m8kd-2vx9-rt4n-b6hj-5cwe-1g", key},
      {"7ZQ3 M8KD 2VX9 RT4N\tB6HJ 5CWE 1G", key},
      {"7ZQ3M8KD2VX9R\nT4NB6HJ5CWE1G", key},
      {"--7ZQ3M8KD2VX9RT4NB6HJ5CWE1G--", key},
      // Look-alikes: i, l, I, L read as 1 and o, O as 0.
      {"iLlI0oO" + std::string(19, 'A'), "1111000" + std::string(19, 'A')},
      // ß upper-cases to SS (full case mapping), dotless ı to I and so to 1.
      {"\u00DF" + std::string(23, 'A') + "\u0131", "SS" + std::string(23, 'A') + "1"},
      // A hand-typed key need not end in a generated key's padded symbol.
      {std::string(25, '0') + "Z", std::string(25, '0') + "Z"},
      {std::string(25, 'A') + "U", std::nullopt},
      {"u" + std::string(25, 'A'), std::nullopt},
      {key.substr(0, 25), std::nullopt},
      {key + "A", std::nullopt},
      {"", std::nullopt},
      {"7ZQ3M8KD2VX9R\r\nT4NB6HJ5CWE1G", std::nullopt},
      {"7ZQ3M8KD2VX9R\u3000T4NB6HJ5CWE1G", std::nullopt},      // full-width space
      {"\uFF17ZQ3M8KD2VX9RT4NB6HJ5CWE1G", std::nullopt},       // full-width digit
      {"7ZQ3M8KD2VX9R_T4NB6HJ5CWE1G", std::nullopt},
      {std::string("7ZQ3M8KD2VX9R\xFFT4NB6HJ5CWE1G"), std::nullopt},  // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(normalize(c.typed), c.expected) << c.typed;
}

TEST(SyncKey, ServerHashIsStableHexAndSharedWithTheService) {
  auto hash = serverHash(KEY);
  ASSERT_TRUE(hash.ok());
  ASSERT_EQ(hash->size(), 64u);
  EXPECT_EQ(hash->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(*serverHash(KEY), *hash);
  // SHA-256("7ZQ3M8KD2VX9RT4NB6HJ5CWE1G" 0x1f "tsk"), computed independently.
  EXPECT_EQ(*hash, "0a4992e037a1d48b91961153251229d516750624843d4f2f0a39f891e0b60c75");
  std::string other(KEY);
  other[0] = '8';
  auto otherHash = serverHash(other);
  int same = 0;
  for (std::size_t i = 0; i < 64; ++i) same += (*otherHash)[i] == (*hash)[i];
  EXPECT_LT(same, 16);  // unrelated digests share about 4 of 64 positions by chance
}

}  // namespace
}  // namespace tesmel::sync
