// Dictionary entries and word families as JSON, as the screens and the tool read them.
// Field names are those of the engine's types (Word, Section, Toeic, KinTree).
#pragma once

#include <optional>

#include "engine/core/json_writer.h"
#include "engine/core/kin.h"
#include "engine/core/types.h"

namespace tesmel::core {

// {"id","word","level","ipa","kana","gloss","sections":[{"h","body"}...],"example",
//  "toeic":{"band","sense"} or null}. The theme of a TOEIC tag is not shown, so not written.
void writeWord(JsonWriter& out, const Word& word);
// {"id","word","level","gloss"}: what a row of a word list shows.
void writeWordSummary(JsonWriter& out, const Word& word);
// {"summary":..,"chips":[{"id","label","stage","mark","spoken"},...]}, or null.
void writeKinTree(JsonWriter& out, const std::optional<KinTree>& tree);

}  // namespace tesmel::core
