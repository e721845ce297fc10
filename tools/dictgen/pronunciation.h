// Pronunciations: the CMU lexicon of Festival in IPA, and the choice among FreeDict's IPA
// variants of the one closest to the American pronunciation.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace tesmel::tool {

// Word (lower case) -> IPA transcriptions with ˈ and ˌ before stressed syllables.
using CmuLexicon = std::map<std::string, std::vector<std::string>, std::less<>>;

Result<CmuLexicon> loadCmu(const std::string& path);

// One line of Festival's lexicon, ("word" pos (((l ay t) 1))), as the word and its IPA;
// nothing for a line that is not an entry.
std::optional<std::pair<std::string, std::string>> parseCmuLine(std::string_view line);

// The variant of `freeDict` closest to one of `american` (both IPA), or the first American
// transcription when FreeDict has none; fragments such as "-toʊx-" are never chosen.
std::string chooseIpa(const std::vector<std::string>& freeDict, const std::vector<std::string>& american);

// espeak-ng's American English IPA of each word, in order, from one run of `espeak` over a
// temporary file (one word a line); "" where it gives nothing.
Result<std::vector<std::string>> espeakIpa(const std::vector<std::string>& words, const std::string& espeak = "espeak-ng");

// espeak-ng's notation in the dictionary's American one: no length marks, ɜː as ɝ, oːɹ as
// ɔɹ, ɐ as ə, ᵻ as ɪ, a flap as the t or d the spelling has, a glottal stop as t; one primary stress.
std::string americanIpa(std::string_view espeak, std::string_view word);

// The dictionary's display form: ɹ as r, and stress shown by an accent on the stressed
// syllable's first vowel (ˈ acute, ˌ grave) instead of a mark before the syllable.
std::string displayIpa(std::string_view ipa);

}  // namespace tesmel::tool
