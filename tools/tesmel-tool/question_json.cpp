#include "tools/tesmel-tool/question_json.h"

#include <charconv>
#include <ostream>

namespace tesmel::tool {

void writeQuizQuestion(JsonWriter& out, const std::optional<core::QuizQuestion>& question) {
  if (!question) {
    out.null();
    return;
  }
  out.beginObject().key("options").beginArray();
  for (const core::QuizOption& option : question->options) {
    out.beginObject().key("id").value(option.id).key("text").value(option.text).endObject();
  }
  out.endArray().key("correctIndex").value(static_cast<std::int64_t>(question->correctIndex)).endObject();
}

void writeAdvancedQuestion(JsonWriter& out, const std::optional<core::AdvancedQuestion>& question) {
  if (!question) {
    out.null();
    return;
  }
  out.beginObject().key("kind").value(core::advancedKindName(question->kind));
  out.key("prompt").value(question->prompt).key("options").beginArray();
  for (const std::string& option : question->options) out.value(option);
  out.endArray().key("correctIndex").value(static_cast<std::int64_t>(question->correctIndex));
  out.key("translation").value(question->translation).endObject();
}

void writeKinTree(JsonWriter& out, const std::optional<core::KinTree>& tree) {
  if (!tree) {
    out.null();
    return;
  }
  out.beginObject().key("summary").value(tree->summary).key("chips").beginArray();
  for (const core::KinChip& chip : tree->chips) {
    out.beginObject().key("id").value(chip.id).key("label").value(chip.label);
    out.key("stage").value(core::kinStageView(chip.stage).name).key("mark").value(chip.mark);
    out.key("spoken").value(chip.spoken).endObject();
  }
  out.endArray().endObject();
}

core::Relations loadRelations(const Invocation& call, std::string_view command, std::string_view path) {
  auto relations = core::Relations::readFile(std::string(path));
  if (relations) return std::move(relations).value();
  call.err << command << ": " << relations.error() << " (read as empty)\n";
  return core::Relations();
}

std::optional<std::string_view> requiredOption(const Invocation& call, std::string_view command, std::string_view name) {
  const auto value = call.option(name);
  if (!value) call.err << command << ": " << name << " is required\n";
  return value;
}

std::optional<std::int64_t> integerOption(const Invocation& call, std::string_view command, std::string_view name,
                                          std::int64_t min, std::int64_t max) {
  const auto text = requiredOption(call, command, name);
  if (!text) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || value < min || value > max) {
    call.err << command << ": " << name << " must be an integer from " << min << " to " << max << ", not '" << *text
             << "'\n";
    return std::nullopt;
  }
  return value;
}

}  // namespace tesmel::tool
