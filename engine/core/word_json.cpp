/*
 * Writes dictionary entries and word families through chained JsonWriter calls, each function
 * emitting exactly one JSON value, so the caller can place it after a key or inside an array.
 * writeWord writes a full entry, writeWordSummary writes the subset a list row shows, and
 * writeKinTree writes a family or null.
 */
#include "engine/core/word_json.h"

namespace tesmel::core {

void writeWord(JsonWriter& out, const Word& word) {
  out.beginObject().key("id").value(word.id).key("word").value(word.word).key("level").value(word.level);
  out.key("ipa").value(word.ipa).key("kana").value(word.kana).key("gloss").value(word.gloss);
  out.key("sections").beginArray();
  for (const Section& section : word.sections) out.beginObject().key("h").value(section.h).key("body").value(section.body).endObject();
  // The "toeic" key is written before the branch, so exactly one value (an object or null) must
  // follow it in each case.
  out.endArray().key("example").value(word.example).key("toeic");
  if (word.toeic) {
    out.beginObject().key("band").value(word.toeic->band).key("sense").value(word.toeic->sense).endObject();
  } else {
    out.null();
  }
  out.endObject();
}

void writeWordSummary(JsonWriter& out, const Word& word) {
  out.beginObject().key("id").value(word.id).key("word").value(word.word).key("level").value(word.level);
  out.key("gloss").value(word.gloss).endObject();
}

void writeKinTree(JsonWriter& out, const std::optional<KinTree>& tree) {
  // An absent tree is still one value, null, so any key the caller wrote before this call gets its
  // value.
  if (!tree) {
    out.null();
    return;
  }
  out.beginObject().key("summary").value(tree->summary).key("chips").beginArray();
  for (const KinChip& chip : tree->chips) {
    out.beginObject().key("id").value(chip.id).key("label").value(chip.label);
    // The stage is written as the name kinStageView gives it, not as its numeric value.
    out.key("stage").value(kinStageView(chip.stage).name).key("mark").value(chip.mark);
    out.key("spoken").value(chip.spoken).endObject();
  }
  out.endArray().endObject();
}

}  // namespace tesmel::core
