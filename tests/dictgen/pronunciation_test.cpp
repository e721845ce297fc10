#include "tools/dictgen/pronunciation.h"

#include <gtest/gtest.h>

namespace tesmel::tool {
namespace {

TEST(CmuLine, ConvertsToIpaWithStress) {
  auto light = parseCmuLine(R"(("light" nil (((l ay t) 1))))");
  ASSERT_TRUE(light.has_value());
  EXPECT_EQ(light->first, "light");
  EXPECT_EQ(light->second, "laɪt");  // one syllable: no stress mark
  auto record = parseCmuLine(R"(("record" v (((r ax) 0) ((k ao r d) 1))))");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->second, "rəˈkɔrd");
  auto aaa = parseCmuLine(R"(("aaberg" nil (((aa) 1) ((b er g) 0))))");
  ASSERT_TRUE(aaa.has_value());
  EXPECT_EQ(aaa->second, "ˈɑbɚɡ");  // unstressed er is ɚ
  EXPECT_FALSE(parseCmuLine("MNCL").has_value());
  EXPECT_FALSE(parseCmuLine(R"(("odd" nil (((qq) 1))))").has_value());
}

TEST(ChooseIpa, PrefersTheVariantClosestToAmerican) {
  // FreeDict lists variants in code-point order; the optional (d) variant loses to the plain one.
  EXPECT_EQ(chooseIpa({"ɡʊ(d)", "ɡʊd"}, {"ɡʊd"}), "ɡʊd");
  EXPECT_EQ(chooseIpa({"wɒt͡ʃ", "wɑt͡ʃ"}, {"wɑtʃ"}), "wɑt͡ʃ");
  // Fragments are never chosen; a British-only transcription gives way to the American one.
  EXPECT_EQ(chooseIpa({"-toʊx-", "ˈsɪstə"}, {"ˈsɪstɚ"}), "ˈsɪstə");
  EXPECT_EQ(chooseIpa({"ˈwɛə(r)haʊs"}, {"ˈwɛrˌhaʊs"}), "ˈwɛrˌhaʊs");
  EXPECT_EQ(chooseIpa({}, {"kæt"}), "kæt");
  EXPECT_EQ(chooseIpa({"kæt"}, {}), "kæt");
  EXPECT_EQ(chooseIpa({}, {}), "");
}

TEST(DisplayIpa, StressBecomesAnAccentOnTheVowel) {
  EXPECT_EQ(displayIpa("əˈlaɪv"), "əla\u0301ɪv");
  EXPECT_EQ(displayIpa("ˌɪntɚˈnæʃənəl"), "ɪ\u0300ntɚnæ\u0301ʃənəl");
  // One vowel group needs no accent; ɹ is written r; syllable dots and tie bars go.
  EXPECT_EQ(displayIpa("ˈkæn"), "kæn");
  EXPECT_EQ(displayIpa("ɹʌn"), "rʌn");
  EXPECT_EQ(displayIpa("ˈmɝ.mɚ"), "mɝ\u0301mɚ");
  EXPECT_EQ(displayIpa("d͡ʒʌst"), "dʒʌst");
}

TEST(AmericanIpa, EspeakNotationBecomesTheDictionarys) {
  struct Case {
    const char* espeak;
    const char* word;
    const char* expected;
  };
  const Case cases[] = {
      {"wˈɜːld", "world", "wˈɝld"},          // ɜː is ɝ, no length marks
      {"kˈɜːɹɪdʒ", "courage", "kˈɝɹɪdʒ"},     // ɜːɹ before a vowel keeps its ɹ
      {"bˈɛɾɚ", "better", "bˈɛtɚ"},           // a flap is the t of the spelling
      {"lˈædɚ", "ladder", "lˈædɚ"},
      {"mˈɪɾəl", "middle", "mˈɪdəl"},          // ... or its d
      {"ɐbˈaʊt", "about", "əbˈaʊt"},           // ɐ is ə
      {"fˈoːɹ", "four", "fˈɔɹ"},               // oːɹ is ɔɹ
      {"ˈælɡᵻbɹə", "algebra", "ˈælɡɪbɹə"},      // ᵻ is ɪ
      {"bˈʌʔn̩", "button", "bˈʌtn̩"},            // a glottal stop is t
      {"ˈaɪskɹˈiːm", "icecream", "ˈaɪskɹˌim"},  // one primary stress
  };
  for (const Case& c : cases) EXPECT_EQ(americanIpa(c.espeak, c.word), c.expected) << c.word;
}

TEST(EspeakIpa, OneLinePerWordFromTheRealProgram) {
  Result<std::vector<std::string>> ipa = espeakIpa({"world", "o'clock", "re-enter", "I"});
  ASSERT_TRUE(ipa.ok()) << ipa.error();
  ASSERT_EQ(ipa->size(), 4u);
  EXPECT_EQ(displayIpa(americanIpa((*ipa)[0], "world")), "wɝld");
  for (const std::string& line : *ipa) EXPECT_FALSE(line.empty());
  Result<std::vector<std::string>> missing = espeakIpa({"world"}, "no-such-espeak");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("no-such-espeak"), std::string::npos);
}

}  // namespace
}  // namespace tesmel::tool
