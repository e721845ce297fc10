// The inputs of the tool's question commands; questions are written by
// engine/core/question_json.h and word kin by engine/core/word_json.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/advanced_rules.h"
#include "engine/core/json_writer.h"
#include "engine/core/kin.h"
#include "engine/core/question_json.h"
#include "engine/core/word_json.h"
#include "engine/core/quiz.h"
#include "engine/core/relations.h"
#include "tools/tesmel-tool/command.h"

namespace tesmel::tool {

// The question writers are the engine's, shared with the screens.
using core::writeAdvancedQuestion;
using core::writeQuizQuestion;

// The relations file as the application reads it: an unusable file is empty, and the
// reason goes to `call.err` so that the caller knows why every answer is null.
core::Relations loadRelations(const Invocation& call, std::string_view command, std::string_view path);

// The value of `--name` as an integer within [min, max]; an error on `call.err` naming the
// command and the option when it is missing or malformed.
std::optional<std::int64_t> integerOption(const Invocation& call, std::string_view command, std::string_view name,
                                          std::int64_t min, std::int64_t max);
// The value of `--name`, or an error on `call.err` when it is missing.
std::optional<std::string_view> requiredOption(const Invocation& call, std::string_view command, std::string_view name);

}  // namespace tesmel::tool
