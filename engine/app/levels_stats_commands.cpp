/*
 * Answers the Levels and Stats tabs from a Shell. Each handler, wrapped by shellCommand, computes
 * a view from the shell's words and states and writes it as the reply with JsonWriter. Two local
 * helpers write the arrays shared by levels_list and stats_overview, so both replies carry the
 * same level rows.
 */
#include "engine/app/levels_stats_commands.h"

#include <cstdint>
#include <string>
#include <utility>

#include "engine/app/levels_stats.h"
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

std::vector<NamedHandler> levelsStatsCommands(std::function<Shell*()> shell) {
  std::vector<NamedHandler> commands;
  commands.push_back(shellCommand(shell, "levels_list", [](Shell& s, const simdjson::dom::object&, Reply reply) {
    JsonWriter json;
    writeLevels(json, levelProgress(s.words(), s.states()));
    reply(json.take());
  }));

  commands.push_back(shellCommand(shell, "level_words", [](Shell& s, const simdjson::dom::object& args, Reply reply) {
    std::int64_t level = 0;
    // simdjson's get returns an error code, which is true when the field is missing or not an
    // integer: {"level": "3"} and {"level": 2.5} both fail here.
    if (args["level"].get_int64().get(level)) {
      return reply(Error{"level_words: the argument \"level\" must be a whole number"});
    }
    JsonWriter json;
    json.beginArray();
    // The int64 is narrowed to int for levelWords, which gets the level with no range check here.
    for (const LevelWord& row : levelWords(s.words(), s.states(), static_cast<int>(level))) {
      json.beginObject().key("id").value(row.word->id).key("word").value(row.word->word);
      json.key("gloss").value(row.word->gloss).key("studied").value(row.studied).endObject();
    }
    reply(json.endArray().take());
  }));

  commands.push_back(shellCommand(shell, "stats_overview", [](Shell& s, const simdjson::dom::object&, Reply reply) {
    // todayKey anchors the activity and forecast windows to the shell's day.
    const StatsView view = statsView(s.words(), s.states(), s.todayKey());
    JsonWriter json;
    json.beginObject().key("studied").value(view.studied).key("streak").value(view.streak);
    // key("activity") is left open, and writeDays supplies its value array; forecast and levels
    // follow the same pattern.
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
