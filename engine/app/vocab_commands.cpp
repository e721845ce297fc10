/*
 * Registers the three vocabulary-size commands and turns VocabService results into JSON replies.
 * Each handler checks its arguments, calls the service and replies from the service's callback, so
 * a reply can come after the handler has returned. overviewJson, planJson and finishedJson each
 * build one JSON object with a JsonWriter. writeShown is shared by the overview's current estimate
 * and the finished outcome, so both write the same headline and breakdown shape.
 * vocab_measure_finish checks the seed's range and the answers' form itself; the service then
 * matches them against the plan under way.
 */
#include "engine/app/vocab_commands.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/json_writer.h"
#include "engine/core/short_session.h"

namespace tesmel::app {
namespace {

// The trailing return covers a value outside the three enumerators, which is written as "none".
std::string_view rangeKindName(core::VocabRangeKind kind) {
  switch (kind) {
    case core::VocabRangeKind::none: return "none";
    case core::VocabRangeKind::upTo: return "upTo";
    case core::VocabRangeKind::between: return "between";
  }
  return "none";
}

// The shown figures of an estimate: {headline: {estimate, range: {kind, low, high}},
// breakdown: {learned, unlearned}}, each rounded for display (null under 10 words).
void writeShown(JsonWriter& json, const core::VocabEstimate& estimate, std::int64_t learned) {
  // The headline is derived from the raw estimate and its bounds only. The breakdown also takes
  // `learned` from the caller, so the overview and the finished outcome split the same estimate
  // against their own learned count.
  const core::VocabHeadline headline = core::vocabHeadline(estimate.estimateRaw, estimate.lowRaw, estimate.highRaw);
  const core::VocabBreakdown breakdown = core::vocabBreakdown(estimate.estimateRaw, learned);
  // This opens the headline object and then the range object; both are closed by the two endObject
  // calls after "high", so the keys must stay in this order.
  json.key("headline").beginObject().key("estimate").value(headline.estimate).key("range").beginObject();
  json.key("kind").value(rangeKindName(headline.range.kind)).key("low").value(headline.range.low);
  json.key("high").value(headline.range.high).endObject().endObject();
  json.key("breakdown").beginObject().key("learned").value(breakdown.learned);
  json.key("unlearned").value(breakdown.unlearned).endObject();
}

std::string overviewJson(const VocabOverview& view) {
  // The service always fills `now` from its snapshot, so it is dereferenced without a check.
  const core::VocabProgress& progress = view.now->progress;
  std::int64_t unlearnedTotal = 0;
  // Sums the per-level unlearned counts, e.g. levels of 120, 80 and 0 give 200.
  for (std::int64_t n : progress.unlearned) unlearnedTotal += n;
  JsonWriter json;
  json.beginObject().key("day").value(progress.day).key("dictSize").value(progress.dictSize);
  // The raw learned count and its display form are both sent; vocabShown takes a double.
  json.key("unlearnedTotal").value(unlearnedTotal).key("learned").value(progress.learned).key("learnedShown").value(core::vocabShown(static_cast<double>(progress.learned)));
  json.key("measurable");
  // Null while the quiz index is unknown; otherwise one boolean per level, in level order.
  if (view.measurableKnown) {
    json.beginArray();
    for (bool level : view.now->measurable) json.value(level);
    json.endArray();
  } else {
    json.null();
  }
  json.key("records").beginArray();
  // Records are written in the order the service keeps them.
  for (const core::VocabRecord& record : view.records) {
    json.beginObject().key("day").value(record.day).key("estimate").value(record.estimate);
    json.key("low").value(record.low).key("high").value(record.high).endObject();
  }
  json.endArray().key("current");
  // Present only when at least one record exists. writeShown gets today's learned count, so the
  // breakdown reflects today's progress rather than the progress at the time of the record.
  if (view.current) {
    json.beginObject();
    writeShown(json, *view.current, progress.learned);
    json.key("unmeasured").beginArray();
    for (int level : view.current->unmeasured) json.value(level);
    json.endArray().endObject();
  } else {
    json.null();
  }
  return json.endObject().take();
}

std::string planJson(const core::WordStore& words, const VocabPlan& plan) {
  JsonWriter json;
  json.beginObject().key("seed").value(static_cast<std::int64_t>(plan.seed));
  // The time shown is estimated from the question count alone.
  json.key("minutes").value(core::estimatedMinutes(static_cast<std::int64_t>(plan.items.size())));
  json.key("questions").beginArray();
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    // A missing entry still sends the question with its id and level, with empty word and ipa
    // strings.
    const core::Word* word = words.word(plan.items[i].id);
    json.beginObject().key("wordID").value(plan.items[i].id).key("word").value(word ? word->word : "");
    json.key("ipa").value(word ? word->ipa : "").key("level").value(plan.items[i].level).key("options").beginArray();
    // questions[i] belongs to items[i]. Only each option's text is sent, in order, and the indices
    // sent back to vocab_measure_finish are positions in this list.
    for (const core::QuizOption& option : plan.questions[i].options) json.value(option.text);
    json.endArray().endObject();
  }
  return json.endArray().endObject().take();
}

std::string finishedJson(const VocabFinished& finished) {
  JsonWriter json;
  json.beginObject().key("outcome");
  // Null when the service could make no estimate. "saved" is still written after it in both cases.
  if (finished.outcome) {
    const VocabOutcome& outcome = *finished.outcome;
    json.beginObject();
    writeShown(json, outcome.estimate, outcome.now->progress.learned);
    json.key("tallies").beginArray();
    for (const core::VocabTally& tally : outcome.tallies) {
      json.beginObject().key("asked").value(tally.asked).key("correct").value(tally.correct);
      json.key("wrong").value(tally.wrong).endObject();
    }
    json.endArray().key("dictSize").value(outcome.now->progress.dictSize).endObject();
  } else {
    json.null();
  }
  return json.key("saved").value(finished.saved).endObject().take();
}

}  // namespace

std::vector<NamedHandler> vocabCommands(ServiceOf<VocabService> vocab) {
  using Args = const simdjson::dom::object&;
  std::vector<NamedHandler> commands;
  // The overview takes no arguments; the reply is sent once the records and the snapshot are
  // ready.
  commands.push_back(command<VocabService>("vocab_overview", vocab, [](VocabService& v, Args, Reply reply) {
    v.overview([reply](const VocabOverview& view) { reply(overviewJson(view)); });
  }));
  commands.push_back(command<VocabService>("vocab_measure_plan", vocab, [](VocabService& v, Args, Reply reply) {
    // The plan callback captures the service by reference and reads its word store to fill in each
    // question's headword and pronunciation.
    v.plan([&v, reply](const VocabPlan& plan) { reply(planJson(v.words(), plan)); });
  }));
  commands.push_back(command<VocabService>("vocab_measure_finish", vocab, [](VocabService& v, Args args, Reply reply) {
    std::int64_t seed = 0;
    // simdjson's get returns an error code that is true on failure. The range check keeps the
    // later cast to uint32 lossless: -1 and 4294967296 are rejected.
    if (args["seed"].get_int64().get(seed) || seed < 0 || seed > UINT32_MAX) {
      return reply(argumentError("seed", "a whole number from 0 to 4294967295"));
    }
    simdjson::dom::array list;
    // A missing or non-array "answers" field is rejected before any element is read.
    if (args["answers"].get_array().get(list)) return reply(argumentError("answers", "a list"));
    std::vector<std::optional<int>> answers;
    for (simdjson::dom::element element : list) {
      std::int64_t index = 0;
      // A null element becomes an empty optional, which the service scores as don't know.
      if (element.is_null()) {
        answers.emplace_back();
      } else if (!element.get_int64().get(index) && index >= 0 && index < 4) {
        answers.emplace_back(static_cast<int>(index));
      } else {
        // The first bad element ends the handler, so the service never sees a partial list.
        return reply(argumentError("answers", "a list of options 0 to 3 or null"));
      }
    }
    // A service failure such as notFound or invalidArgument is passed on as the command's failure
    // instead of JSON.
    v.finish(static_cast<std::uint32_t>(seed), answers, [reply](Result<VocabFinished> finished) {
      reply(finished ? CommandResult(finishedJson(*finished)) : CommandResult(finished.failure()));
    });
  }));
  return commands;
}

}  // namespace tesmel::app
