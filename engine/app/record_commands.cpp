/*
 * Answers levels_list, level_words and stats_overview from a RecordService, which supplies the
 * computed levels, words and stats view; the handlers only turn these into JSON. The reply shapes
 * and the two local writers match levels_stats_commands.cpp, but here the bad-level failure is
 * built by argumentError.
 */
#include "engine/app/record_commands.h"

#include <cstdint>

#include "engine/core/json_writer.h"

namespace tesmel::app {
namespace {

// Writes [{level, entries, studied}] with one object per row, in the vector's order; an empty
// vector gives [].
void writeLevels(JsonWriter& json, const std::vector<LevelProgress>& levels) {
  json.beginArray();
  for (const LevelProgress& row : levels) {
    json.beginObject().key("level").value(row.level).key("entries").value(row.entries);
    json.key("studied").value(row.studied).endObject();
  }
  json.endArray();
}

void writeDays(JsonWriter& json, const std::vector<core::DayCount>& days) {
  json.beginArray();
  for (const core::DayCount& day : days) json.beginObject().key("date").value(day.date).key("count").value(day.count).endObject();
  json.endArray();
}

}  // namespace

std::vector<NamedHandler> recordCommands(ServiceOf<RecordService> record) {
  using Args = const simdjson::dom::object&;
  std::vector<NamedHandler> commands;
  commands.push_back(command<RecordService>("levels_list", record, [](RecordService& r, Args, Reply reply) {
    JsonWriter json;
    writeLevels(json, r.levels());
    reply(json.take());
  }));
  commands.push_back(command<RecordService>("level_words", record, [](RecordService& r, Args args, Reply reply) {
    std::int64_t level = 0;
    // A missing, fractional or string level fails before r.words is called, and the message names
    // the argument.
    if (args["level"].get_int64().get(level)) return reply(argumentError("level", "a whole number"));
    JsonWriter json;
    json.beginArray();
    for (const LevelWord& row : r.words(static_cast<int>(level))) {
      // row.word is dereferenced without a check, so each LevelWord must point at an entry.
      json.beginObject().key("id").value(row.word->id).key("word").value(row.word->word);
      json.key("gloss").value(row.word->gloss).key("studied").value(row.studied).endObject();
    }
    reply(json.endArray().take());
  }));
  commands.push_back(command<RecordService>("stats_overview", record, [](RecordService& r, Args, Reply reply) {
    const StatsView view = r.stats();
    JsonWriter json;
    // Keys appear in the order they are written: studied, streak and waiting, then the three
    // arrays.
    json.beginObject().key("studied").value(view.studied).key("streak").value(view.streak);
    json.key("waiting").value(view.waiting).key("activity");
    writeDays(json, view.activity);
    json.key("forecast");
    writeDays(json, view.forecast);
    json.key("levels");
    writeLevels(json, view.levels);
    reply(json.endObject().take());
  }));
  return commands;
}

}  // namespace tesmel::app
