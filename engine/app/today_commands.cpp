/*
 * Answers today_overview with one JSON object built from a single TodayService::today() view plus
 * the word store. The queues go out as id arrays with minute estimates. Around them go the due
 * count, comeback and short-session figures with their fixed sizes, the studied and total counts,
 * the level list, the TOEIC figures and the weak words as summaries.
 */
#include "engine/app/today_commands.h"

#include "engine/core/comeback.h"
#include "engine/core/json_writer.h"
#include "engine/core/short_session.h"
#include "engine/core/word_json.h"

namespace tesmel::app {

std::vector<NamedHandler> todayCommands(ServiceOf<TodayService> today) {
  using Args = const simdjson::dom::object&;
  std::vector<NamedHandler> commands;
  commands.push_back(command<TodayService>("today_overview", today, [](TodayService& t, Args, Reply reply) {
    const TodayService::View view = t.today();
    // Writes the words' ids as an array and returns the writer, so the caller can chain the next
    // key straight on.
    auto ids = [](JsonWriter& json, const std::vector<const core::Word*>& words) -> JsonWriter& {
      json.beginArray();
      for (const core::Word* word : words) json.value(word->id);
      return json.endArray();
    };
    const auto queued = static_cast<std::int64_t>(view.queue.size());
    const auto shortQueued = static_cast<std::int64_t>(view.shortQueue.size());
    JsonWriter json;
    json.beginObject().key("queue");
    // An empty queue reports 0 minutes, and estimatedMinutes is not called with zero.
    ids(json, view.queue).key("queueMinutes").value(queued ? core::estimatedMinutes(queued) : 0);
    json.key("dueCount").value(view.dueCount);
    json.key("comeback").value(view.comeback).key("comebackBatchSize").value(core::COMEBACK_BATCH_SIZE);
    json.key("shortQueue");
    // shortQueue is empty unless the view offered a short session, so shortMinutes is then 0.
    ids(json, view.shortQueue).key("shortMinutes").value(shortQueued ? core::estimatedMinutes(shortQueued) : 0);
    json.key("shortSessionSize").value(core::SHORT_SESSION_SIZE);
    // studied is the number of progress rows in the table, not a count taken from the view.
    json.key("studied").value(static_cast<std::int64_t>(t.studied()));
    json.key("total").value(static_cast<std::int64_t>(t.words().all().size()));
    json.key("levels").beginArray();
    for (int level : t.words().levels()) json.value(level);
    json.endArray().key("hasToeicTags").value(t.words().hasToeicTags());
    json.key("toeicCandidates").value(static_cast<std::int64_t>(view.toeicCandidates));
    json.key("weak").beginArray();
    // Each weak word is written as a summary object rather than an id.
    for (const core::Word* word : view.weak) core::writeWordSummary(json, *word);
    json.endArray().key("showsQuizIntro").value(view.showsQuizIntro);
    reply(json.endObject().take());
  }));
  return commands;
}

}  // namespace tesmel::app
