/*
 * Registers the review session's five commands, each reading its JSON arguments, replying with an
 * argument error at the first one missing or malformed, calling ReviewService and writing the
 * result back as JSON. review_view stores the card that review_answer later judges, so a word must
 * be viewed before it can be answered. review_grade replies with the state before the grade, which
 * review_restore takes back.
 */
#include "engine/app/review_commands.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "engine/core/json_writer.h"
#include "engine/core/question_json.h"
#include "engine/core/word_json.h"

namespace tesmel::app {

namespace {

// An answer as the screens send it: {"kind":"choice","index":n} or {"kind":"dontKnow"}.
std::optional<core::QuizAnswer> answerOf(simdjson::dom::element value) {
  // Gives null for a missing kind, an unknown kind, or a choice without a numeric index; the index
  // is read as a double and is not range-checked here.
  std::string_view kind;
  if (value["kind"].get_string().get(kind)) return std::nullopt;
  // A dontKnow answer ignores any index field.
  if (kind == "dontKnow") return core::QuizAnswer::dontKnow();
  double index = 0;
  if (kind != "choice" || value["index"].get_double().get(index)) return std::nullopt;
  return core::QuizAnswer::choice(index);
}

}  // namespace

std::vector<NamedHandler> reviewCommands(ServiceOf<ReviewService> review) {
  using Args = const simdjson::dom::object&;
  std::vector<NamedHandler> commands;
  commands.push_back(command<ReviewService>("review_view", review, [](ReviewService& r, Args args, Reply reply) {
    auto id = stringArgument(args, "wordID");
    // Every failed check returns through reply, so the handler stops at the first bad argument and
    // replies exactly once.
    if (!id) return reply(id.failure());
    auto backSeen = boolArgument(args, "backSeen");
    if (!backSeen) return reply(backSeen.failure());
    auto view = r.view(*id, *backSeen);
    if (!view) return reply(view.failure());
    JsonWriter json;
    json.beginObject().key("word");
    // view->word is set only on success, which the check above ensures.
    core::writeWord(json, *view->word);
    json.key("intervals").beginArray();
    for (std::int64_t days : view->intervals) json.value(days);
    // The card is written together with the word's sections, which the card may refer to.
    json.endArray().key("card");
    core::writeReviewCard(json, view->card, view->word->sections);
    reply(json.endObject().take());
  }));

  commands.push_back(command<ReviewService>("review_answer", review, [](ReviewService& r, Args args, Reply reply) {
    auto id = stringArgument(args, "wordID");
    if (!id) return reply(id.failure());
    std::optional<core::QuizAnswer> answer;
    simdjson::dom::element answerValue;
    // get returns an error code, so a false value means the field is present; a missing answer
    // leaves answer empty and gets the same error as a malformed one.
    if (!args["answer"].get(answerValue)) answer = answerOf(answerValue);
    if (!answer) return reply(argumentError("answer", "{\"kind\":\"choice\",\"index\":n} or {\"kind\":\"dontKnow\"}"));
    // A time that JSON cannot carry (not finite) arrives as null and counts as unusable.
    double seconds = std::numeric_limits<double>::quiet_NaN();
    simdjson::dom::element secondsValue;
    // seconds must be present: a missing key fails, null keeps NaN, and a non-number fails. For
    // example {"seconds":null} passes NaN on, while {"seconds":"3"} is rejected.
    if (args["seconds"].get(secondsValue) || (!secondsValue.is_null() && secondsValue.get_double().get(seconds))) {
      return reply(argumentError("seconds", "a number or null"));
    }
    auto outcome = r.answer(*id, *answer, seconds);
    if (!outcome) return reply(outcome.failure());
    JsonWriter json;
    // Which outcome comes back follows the kind of question stored when the word was viewed.
    if (const auto* advanced = std::get_if<core::AdvancedOutcome>(&*outcome)) {
      core::writeAdvancedOutcome(json, *advanced);
    } else {
      core::writeQuizOutcome(json, std::get<core::QuizOutcome>(*outcome));
    }
    reply(json.take());
  }));

  commands.push_back(command<ReviewService>("review_grade", review, [](ReviewService& r, Args args, Reply reply) {
    auto id = stringArgument(args, "wordID");
    if (!id) return reply(id.failure());
    std::int64_t rating = 0;
    // Only a whole number from 1 to 4 passes; 0, 5 or 2.5 are rejected before the cast to
    // core::Rating.
    if (args["rating"].get_int64().get(rating) || rating < 1 || rating > 4) {
      return reply(argumentError("rating", "1, 2, 3 or 4"));
    }
    auto before = r.grade(*id, static_cast<core::Rating>(rating));
    reply(before ? CommandResult(stateJson(*before)) : CommandResult(before.failure()));
  }));

  commands.push_back(command<ReviewService>("review_restore", review, [](ReviewService& r, Args args, Reply reply) {
    auto state = stateArgument(args, "state");
    if (!state) return reply(state.failure());
    // restore reports no failure, so the reply is null at once.
    r.restore(std::move(*state));
    reply(nullResult());
  }));

  commands.push_back(command<ReviewService>("review_next_batch", review, [](ReviewService& r, Args args, Reply reply) {
    simdjson::dom::array served;
    std::int64_t limit = 0;
    if (args["served"].get_array().get(served)) return reply(argumentError("served", "an array of word ids"));
    // A limit of 0 is accepted.
    if (args["limit"].get_int64().get(limit) || limit < 0) return reply(argumentError("limit", "a whole number, 0 or more"));
    std::vector<std::string_view> ids;
    // One non-string item rejects the whole command. The ids are views into the parsed arguments.
    for (auto item : served) {
      std::string_view id;
      if (item.get_string().get(id)) return reply(argumentError("served", "an array of word ids"));
      ids.push_back(id);
    }
    JsonWriter json;
    json.beginArray();
    // Only the ids of the batch are sent, in the order nextBatch gives.
    for (const core::Word* word : r.nextBatch(ids, limit)) json.value(word->id);
    reply(json.endArray().take());
  }));
  return commands;
}

}  // namespace tesmel::app
