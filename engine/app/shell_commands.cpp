/*
 * Exposes the shell to the bridge as named handlers. shellCommand wraps each body so that it is
 * refused while the shell is still loading; the body then reads and checks its JSON arguments,
 * calls the shell, and replies with JSON text or one error string that starts with the command's
 * name. Some bodies reply at once. Others hand the reply to a shell callback that answers later:
 * settings loads and writes, the relations, the quiz index and the reset. review_view and
 * review_answer share a map of the card last shown for each word, so an answer is judged against
 * that card.
 */
#include "engine/app/shell_commands.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/core/json_writer.h"
#include "engine/core/question_json.h"
#include "engine/core/short_session.h"
#include "engine/core/state_json.h"
#include "engine/core/word_json.h"

namespace tesmel::app {

namespace {

// Writes the six settings in a fixed key order. settings_load and settings_current both answer
// through it, so the page gets one shape whichever it asks.
std::string settingsJson(const ShellSettings& settings) {
  return JsonWriter()
      .beginObject()
      .key("speechRate").value(settings.speechRate)
      .key("selectedLevel").value(settings.selectedLevel)
      .key("sectionsExpandedByDefault").value(settings.sectionsExpandedByDefault)
      .key("toeicMode").value(settings.toeicMode)
      .key("quizEnabled").value(settings.quizEnabled)
      .key("quizIntroShown").value(settings.quizIntroShown)
      .endObject()
      .take();
}

// Gives one review state as standalone JSON text, for the commands that answer with a single
// state.
std::string stateJson(const core::ReviewState& state) {
  JsonWriter json;
  core::writeState(json, state);
  return json.take();
}

// Builds the message every argument check uses. For example, ("word_get", "wordID", "a string")
// gives: word_get: the argument "wordID" must be a string.
Error argumentError(std::string_view command, std::string_view argument, std::string_view wanted) {
  return Error{std::string(command) + ": the argument \"" + std::string(argument) + "\" must be " + std::string(wanted)};
}

// Tries a boolean, then a number, then a string, and keeps the first that reads. simdjson's get
// returns an error code, so a false result means success. A JSON 3 reads as the double 3.0, while
// null, arrays and objects give nullopt, which settings_set refuses.
std::optional<store::MetaValue> metaValueOf(simdjson::dom::element value) {
  double number = 0;
  bool flag = false;
  std::string_view text;
  if (!value.get_bool().get(flag)) return flag;
  if (!value.get_double().get(number)) return number;
  if (!value.get_string().get(text)) return std::string(text);
  return std::nullopt;
}

// Maps a stored setting's name to one of the four settings that settings_set may write.
// quizEnabled and quizIntroShown go through their own commands instead, and any other name gives
// nullopt.
std::optional<SilentSetting> silentSettingNamed(std::string_view name) {
  if (name == store::SPEECH_RATE.name) return SilentSetting::speechRate;
  if (name == store::SELECTED_LEVEL.name) return SilentSetting::selectedLevel;
  if (name == store::TOEIC_MODE.name) return SilentSetting::toeicMode;
  if (name == store::SECTIONS_EXPANDED_BY_DEFAULT.name) return SilentSetting::sectionsExpandedByDefault;
  return std::nullopt;
}

// The argument "state", a review state; the error names the command.
Result<core::ReviewState> stateArgument(const simdjson::dom::object& args, std::string_view command) {
  simdjson::dom::element object;
  // A missing key fails here. A value that readState cannot read fails below with readState's own
  // message, prefixed by the command.
  if (args["state"].get(object)) return argumentError(command, "state", "a review state");
  auto state = core::readState(object);
  if (!state) return Error{std::string(command) + ": " + state.error()};
  return state;
}

// Answers a setting's command once its write has landed: null, or the store's failure.
Shell::Written writtenReply(std::string command, std::shared_ptr<Reply> reply) {
  // A success answers null; a failure answers the store's error prefixed with the command's name.
  return [command = std::move(command), reply = std::move(reply)](Status written) {
    (*reply)(written ? CommandResult("null") : CommandResult(Error{command + ": " + written.error()}));
  };
}

// An answer as the screens send it: {"kind":"choice","index":n} or {"kind":"dontKnow"}.
std::optional<core::QuizAnswer> answerOf(simdjson::dom::element value) {
  // Example: {"kind":"choice","index":2} gives choice(2), with the index read as a double. A
  // missing kind, any kind but these two, or a choice without a numeric index gives nullopt.
  std::string_view kind;
  if (value["kind"].get_string().get(kind)) return std::nullopt;
  if (kind == "dontKnow") return core::QuizAnswer::dontKnow();
  double index = 0;
  if (kind != "choice" || value["index"].get_double().get(index)) return std::nullopt;
  return core::QuizAnswer::choice(index);
}

}  // namespace

// shell() is asked on every call rather than once, so the same handler refuses while loading and
// serves once the shell exists. The name is captured again for the refusal message.
NamedHandler shellCommand(std::function<Shell*()> shell, std::string name, ShellHandler body) {
  return NamedHandler{name, [shell = std::move(shell), name, body = std::move(body)](const simdjson::dom::object& args,
                                                                                     Reply reply) {
                        Shell* current = shell();
                        if (!current) return reply(Error{name + ": the dictionary and the progress are still loading"});
                        body(*current, args, std::move(reply));
                      }};
}

std::vector<NamedHandler> shellCommands(std::function<Shell*()> shell) {
  // Each handler gets its own copy of the shell getter.
  auto bind = [shell](std::string name, ShellHandler body) { return shellCommand(shell, std::move(name), std::move(body)); };

  std::vector<NamedHandler> commands;
  commands.push_back(bind("shell_states", [](Shell& s, const simdjson::dom::object&, Reply reply) {
    JsonWriter json;
    json.beginArray();
    for (const auto& state : s.states()) core::writeState(json, state);
    reply(json.endArray().take());
  }));

  commands.push_back(bind("settings_load", [](Shell& s, const simdjson::dom::object&, Reply reply) {
    // Answers only after the store read finishes. s is captured by reference, so the reply reads
    // the settings as the shell holds them when the load ends.
    s.loadSettings([&s, reply = std::move(reply)] { reply(settingsJson(s.settings())); });
  }));

  commands.push_back(bind("settings_current", [](Shell& s, const simdjson::dom::object&, Reply reply) {
    reply(settingsJson(s.settings()));
  }));

  commands.push_back(bind("settings_set", [](Shell& s, const simdjson::dom::object& args, Reply reply) {
    std::string_view key;
    simdjson::dom::element value;
    if (args["key"].get_string().get(key)) return reply(argumentError("settings_set", "key", "a string"));
    auto setting = silentSettingNamed(key);
    if (!setting) return reply(Error{"settings_set: \"" + std::string(key) + "\" is not a setting the screens set"});
    std::optional<store::MetaValue> meta;
    // An absent value leaves meta empty and so gets the same refusal as a value of the wrong type.
    if (!args["value"].get(value)) meta = metaValueOf(value);
    if (!meta) return reply(argumentError("settings_set", "value", "a number, a boolean or a string"));
    // The reply is shared because the answer may come from either of two places: the write's
    // completion, or the refusal just below.
    auto replied = std::make_shared<Reply>(std::move(reply));
    Status set = s.setSilent(*setting, *meta, writtenReply("settings_set", replied));
    // A refusal from setSilent is answered here, with the command's name in front.
    if (!set) (*replied)(Error{"settings_set: " + set.error()});
  }));

  commands.push_back(bind("quiz_enabled_set", [](Shell& s, const simdjson::dom::object& args, Reply reply) {
    bool enabled = false;
    if (args["enabled"].get_bool().get(enabled)) return reply(argumentError("quiz_enabled_set", "enabled", "a boolean"));
    // Only the write's completion answers; unlike settings_set, there is no immediate status to
    // check.
    s.setQuizEnabled(enabled, writtenReply("quiz_enabled_set", std::make_shared<Reply>(std::move(reply))));
  }));

  commands.push_back(bind("quiz_intro_mark_shown", [](Shell& s, const simdjson::dom::object&, Reply reply) {
    // Answers null at once without waiting for any write.
    s.markQuizIntroShown();
    reply(std::string("null"));
  }));

  commands.push_back(bind("review_state_for", [](Shell& s, const simdjson::dom::object& args, Reply reply) {
    std::string_view id;
    if (args["wordID"].get_string().get(id)) return reply(argumentError("review_state_for", "wordID", "a string"));
    // Any string is accepted; the id is not looked up in the dictionary first.
    reply(stateJson(s.stateFor(id)));
  }));

  commands.push_back(bind("review_has_studied", [](Shell& s, const simdjson::dom::object& args, Reply reply) {
    std::string_view id;
    if (args["wordID"].get_string().get(id)) return reply(argumentError("review_has_studied", "wordID", "a string"));
    reply(JsonWriter().value(s.hasStudied(id)).take());
  }));

  commands.push_back(bind("review_graded", [](Shell& s, const simdjson::dom::object& args, Reply reply) {
    auto state = stateArgument(args, "review_graded");
    if (!state) return reply(Error{state.error()});
    // The state is handed to the shell, and the reply does not wait for its write.
    s.onGraded(std::move(*state));
    reply(std::string("null"));
  }));

  commands.push_back(bind("review_next_batch", [](Shell& s, const simdjson::dom::object& args, Reply reply) {
    simdjson::dom::array served;
    std::int64_t limit = 0;
    if (args["served"].get_array().get(served)) {
      return reply(argumentError("review_next_batch", "served", "an array of word ids"));
    }
    // get_int64 refuses a fractional number such as 2.5, and a negative limit is refused here as
    // well.
    if (args["limit"].get_int64().get(limit) || limit < 0) {
      return reply(argumentError("review_next_batch", "limit", "a whole number, 0 or more"));
    }
    // The ids view strings inside the argument document, so they are used only within this call. A
    // single non-string item refuses the whole array.
    std::vector<std::string_view> ids;
    for (auto item : served) {
      std::string_view id;
      if (item.get_string().get(id)) return reply(argumentError("review_next_batch", "served", "an array of word ids"));
      ids.push_back(id);
    }
    JsonWriter json;
    json.beginArray();
    for (const core::Word* word : s.nextBatch(ids, limit)) json.value(word->id);
    reply(json.endArray().take());
  }));

  commands.push_back(bind("today_overview", [](Shell& s, const simdjson::dom::object&, Reply reply) {
    // The queues, due count, candidates and weak list below all come from this one value.
    const Shell::TodayView view = s.today();
    // Writes a word list as an array of ids and returns the writer, so the next key can be
    // chained.
    auto ids = [](JsonWriter& json, const std::vector<const core::Word*>& words) -> JsonWriter& {
      json.beginArray();
      for (const core::Word* word : words) json.value(word->id);
      return json.endArray();
    };
    const auto queued = static_cast<std::int64_t>(view.queue.size());
    const auto shortQueued = static_cast<std::int64_t>(view.shortQueue.size());
    JsonWriter json;
    json.beginObject().key("queue");
    // An empty queue answers 0 minutes without calling estimatedMinutes; otherwise the count is
    // converted to minutes there.
    ids(json, view.queue).key("queueMinutes").value(queued ? core::estimatedMinutes(queued) : 0);
    json.key("dueCount").value(view.dueCount).key("shortQueue");
    ids(json, view.shortQueue).key("shortMinutes").value(shortQueued ? core::estimatedMinutes(shortQueued) : 0);
    // studied counts the review states held and total counts every dictionary entry.
    json.key("studied").value(static_cast<std::int64_t>(s.states().size()));
    json.key("total").value(static_cast<std::int64_t>(s.words().all().size()));
    json.key("levels").beginArray();
    for (int level : s.words().levels()) json.value(level);
    json.endArray().key("hasToeicTags").value(s.words().hasToeicTags());
    json.key("toeicCandidates").value(static_cast<std::int64_t>(view.toeicCandidates));
    json.key("weak").beginArray();
    for (const core::Word* word : view.weak) core::writeWordSummary(json, *word);
    json.endArray().key("showsQuizIntro").value(view.showsQuizIntro);
    reply(json.endObject().take());
  }));

  commands.push_back(bind("word_get", [](Shell& s, const simdjson::dom::object& args, Reply reply) {
    std::string_view id;
    if (args["wordID"].get_string().get(id)) return reply(argumentError("word_get", "wordID", "a string"));
    const core::Word* word = s.words().word(id);
    if (!word) return reply(Error{"word_get: the dictionary has no word \"" + std::string(id) + "\""});
    JsonWriter json;
    core::writeWord(json, *word);
    reply(json.take());
  }));

  commands.push_back(bind("word_kin", [](Shell& s, const simdjson::dom::object& args, Reply reply) {
    std::string_view id;
    if (args["wordID"].get_string().get(id)) return reply(argumentError("word_kin", "wordID", "a string"));
    // The id is copied into a string because this callback may run after the handler has returned.
    s.withRelations([&s, id = std::string(id), reply = std::move(reply)] {
      JsonWriter json;
      core::writeKinTree(json, s.kinFor(id));
      reply(json.take());
    });
  }));

  commands.push_back(bind("relations_prepare", [](Shell& s, const simdjson::dom::object&, Reply reply) {
    // Answers null once the relations are available and does nothing else with them.
    s.withRelations([reply = std::move(reply)] { reply(std::string("null")); });
  }));

  commands.push_back(bind("quiz_index_prepare", [](Shell& s, const simdjson::dom::object&, Reply reply) {
    s.prepareQuizIndex([reply = std::move(reply)] { reply(std::string("null")); });
  }));

  // The card each word was last shown with, so that its answer is judged against the
  // question the learner saw.
  auto asked = std::make_shared<std::map<std::string, core::ReviewCard, std::less<>>>();

  // Both arguments are required. The word must be in the dictionary before the card map is
  // touched.
  commands.push_back(bind("review_view", [asked](Shell& s, const simdjson::dom::object& args, Reply reply) {
    std::string_view id;
    bool backSeen = false;
    if (args["wordID"].get_string().get(id)) return reply(argumentError("review_view", "wordID", "a string"));
    if (args["backSeen"].get_bool().get(backSeen)) return reply(argumentError("review_view", "backSeen", "a boolean"));
    const core::Word* word = s.words().word(id);
    if (!word) return reply(Error{"review_view: the dictionary has no word \"" + std::string(id) + "\""});
    auto card = s.reviewCard(id, backSeen);
    // A word with no card loses its old entry, so review_answer refuses it rather than judging
    // against a question no longer shown.
    if (card) {
      asked->insert_or_assign(std::string(id), *card);
    } else {
      asked->erase(std::string(id));
    }
    JsonWriter json;
    json.beginObject().key("word");
    core::writeWord(json, *word);
    json.key("intervals").beginArray();
    for (std::int64_t days : s.previewIntervals(id)) json.value(days);
    json.endArray().key("card");
    core::writeReviewCard(json, card, word->sections);
    reply(json.endObject().take());
  }));

  // Works from the card map alone and does not call the shell. The entry stays after answering, so
  // a second answer is judged against the same card.
  commands.push_back(bind("review_answer", [asked](Shell&, const simdjson::dom::object& args, Reply reply) {
    std::string_view id;
    simdjson::dom::element answerValue;
    if (args["wordID"].get_string().get(id)) return reply(argumentError("review_answer", "wordID", "a string"));
    std::optional<core::QuizAnswer> answer;
    if (!args["answer"].get(answerValue)) answer = answerOf(answerValue);
    if (!answer) {
      return reply(argumentError("review_answer", "answer", "{\"kind\":\"choice\",\"index\":n} or {\"kind\":\"dontKnow\"}"));
    }
    // A time that JSON cannot carry (not finite) arrives as null and counts as unusable.
    double seconds = std::numeric_limits<double>::quiet_NaN();
    simdjson::dom::element secondsValue;
    // Three cases: an absent or null seconds keeps NaN, a number replaces it, and anything else,
    // such as a string, is refused.
    if (!args["seconds"].get(secondsValue) && !secondsValue.is_null() && secondsValue.get_double().get(seconds)) {
      return reply(argumentError("review_answer", "seconds", "a number or null"));
    }
    // The transparent comparator lets the map be searched with the string_view without building a
    // string.
    auto found = asked->find(id);
    if (found == asked->end()) return reply(Error{"review_answer: \"" + std::string(id) + "\" was not asked a question"});
    JsonWriter json;
    // An advanced question is judged without the time; only a quiz question takes seconds.
    if (const auto* advanced = std::get_if<core::AdvancedQuestion>(&found->second)) {
      core::writeAdvancedOutcome(json, core::advancedOutcome(*advanced, *answer));
    } else {
      core::writeQuizOutcome(json, core::quizOutcome(std::get<core::QuizQuestion>(found->second), *answer, seconds));
    }
    reply(json.take());
  }));

  commands.push_back(bind("review_grade", [](Shell& s, const simdjson::dom::object& args, Reply reply) {
    std::string_view id;
    std::int64_t rating = 0;
    if (args["wordID"].get_string().get(id)) return reply(argumentError("review_grade", "wordID", "a string"));
    // The range is checked before the cast, so only 1 to 4 reaches core::Rating.
    if (args["rating"].get_int64().get(rating) || rating < 1 || rating > 4) {
      return reply(argumentError("review_grade", "rating", "1, 2, 3 or 4"));
    }
    // An unknown word is refused before the shell is asked to grade it.
    if (!s.words().word(id)) return reply(Error{"review_grade: the dictionary has no word \"" + std::string(id) + "\""});
    reply(stateJson(s.grade(id, static_cast<core::Rating>(rating))));
  }));

  commands.push_back(bind("review_restore", [](Shell& s, const simdjson::dom::object& args, Reply reply) {
    auto state = stateArgument(args, "review_restore");
    if (!state) return reply(Error{state.error()});
    s.restore(std::move(*state));
    reply(std::string("null"));
  }));

  commands.push_back(bind("progress_reset", [](Shell& s, const simdjson::dom::object&, Reply reply) {
    // Answers after the shell's callback, with any failure prefixed by the command's name.
    s.resetProgress([reply = std::move(reply)](Status done) {
      reply(done ? CommandResult("null") : CommandResult(Error{"progress_reset: " + done.error()}));
    });
  }));
  return commands;
}

}  // namespace tesmel::app
