/*
 * Option and file helpers for the question commands. Each helper reports its own failure on
 * call.err, prefixed with the command name, so callers need only test the returned optional, or
 * carry on with an empty Relations.
 */
#include "tools/tesmel-tool/question_json.h"

#include <charconv>
#include <ostream>

namespace tesmel::tool {

core::Relations loadRelations(const Invocation& call, std::string_view command, std::string_view path) {
  auto relations = core::Relations::readFile(std::string(path));
  // An unreadable relations file is not fatal: the reason is printed and an empty Relations is
  // returned instead.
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
  // The parse must consume the whole text, so "12x" and an empty value fail. So does "11" when max
  // is 10, and all of these get one message.
  if (error != std::errc() || end != text->data() + text->size() || value < min || value > max) {
    call.err << command << ": " << name << " must be an integer from " << min << " to " << max << ", not '" << *text
             << "'\n";
    return std::nullopt;
  }
  return value;
}

}  // namespace tesmel::tool
