/*
 * Reads review states from parsed simdjson elements and writes them back through JsonWriter.
 * readState needs an object with a string wordID. It then walks every field, fills the known ones
 * into a default ReviewState and passes over unknown keys. A known field that fails to read stops
 * the read with an error naming the word and the field. readStates applies readState to each array
 * item in order and prefixes the first failure with its index.
 */
#include "engine/core/state_json.h"

#include "engine/core/day.h"
#include "engine/wire/whole_number.h"

namespace tesmel::core {

namespace {

Error fieldError(std::string_view field, std::string_view wordID) {
  return Error{"state \"" + std::string(wordID) + "\": field \"" + std::string(field) + "\" is missing or mistyped"};
}

// simdjson's get returns an error code that is false on success, hence the negation here and the
// early returns on a true code below.
bool readNumber(simdjson::dom::element value, double& out) {
  return !value.get_double().get(out);  // integers are read as doubles too
}

// wire::wholeNumber decides what counts as an integer; on failure `out` keeps the value it had.
bool readInteger(simdjson::dom::element value, std::int64_t& out) {
  const auto number = wire::wholeNumber(value);
  if (number) out = *number;
  return number.has_value();
}

// The text is copied into the DayKey because the view points into the parsed document.
bool readDay(simdjson::dom::element value, DayKey& out) {
  std::string_view text;
  if (value.get_string().get(text) || !isDayKey(text)) return false;
  out = std::string(text);
  return true;
}

}  // namespace

Result<ReviewState> readState(simdjson::dom::element object) {
  simdjson::dom::object fields;
  if (object.get_object().get(fields)) return Error{"a state is not a JSON object"};
  ReviewState state;
  std::string_view id;
  // The wordID is read before the loop so that fieldError can name the word for any field,
  // whatever order the keys come in.
  if (fields["wordID"].get_string().get(id)) return Error{"a state has no string \"wordID\""};
  state.wordID = std::string(id);
  for (auto [key, value] : fields) {
    bool ok = true;
    // A null stability or difficulty leaves 0, which marks a state not graded under FSRS; any key
    // left out keeps its default.
    if (key == "stability") ok = value.is_null() || readNumber(value, state.stability);
    else if (key == "difficulty") ok = value.is_null() || readNumber(value, state.difficulty);
    else if (key == "ease") ok = readNumber(value, state.ease);
    else if (key == "interval") ok = readInteger(value, state.interval);
    else if (key == "reps") ok = readInteger(value, state.reps);
    else if (key == "lapses") ok = readInteger(value, state.lapses);
    else if (key == "updatedAt") ok = readInteger(value, state.updatedAt);
    else if (key == "nextReview") ok = readDay(value, state.nextReview);
    else if (key == "lastReview") {
      // A null or absent lastReview stays empty; a malformed day is assigned but sets ok to false,
      // so the state is refused.
      if (!value.is_null()) {
        DayKey day;
        ok = readDay(value, day);
        state.lastReview = day;
      }
    } else if (key == "recent") {
      simdjson::dom::array grades;
      // An array that failed to read points at no document and must not be walked.
      if (value.get_array().get(grades)) {
        ok = false;
      } else {
        for (auto grade : grades) {
          std::int64_t g = 0;
          // Once one grade fails or lies outside 1..4, ok stays false for the rest; those grades
          // are still pushed, but the whole state is refused.
          ok = ok && readInteger(grade, g) && g >= 1 && g <= 4;
          state.recent.push_back(static_cast<RatingValue>(g));
        }
      }
    }
    if (!ok) return fieldError(key, state.wordID);
  }
  // readDay sets nextReview only on success, so an absent key leaves it empty and the state is
  // refused.
  if (state.nextReview.empty()) return fieldError("nextReview", state.wordID);
  return state;
}

Result<std::vector<ReviewState>> readStates(simdjson::dom::element array) {
  simdjson::dom::array items;
  if (array.get_array().get(items)) return Error{"\"states\" is not an array"};
  std::vector<ReviewState> states;
  std::size_t index = 0;
  for (auto item : items) {
    auto state = readState(item);
    // For example, a bad third item gives "states[2]: " followed by readState's message.
    if (!state) return Error{"states[" + std::to_string(index) + "]: " + state.error()};
    states.push_back(std::move(state).value());
    ++index;
  }
  return states;
}

// Fields are written in the order they are declared in ReviewState, which is the order of the
// stored and synced record.
void writeState(JsonWriter& out, const ReviewState& state) {
  out.beginObject();
  out.key("wordID").value(state.wordID);
  out.key("stability").value(state.stability);
  out.key("difficulty").value(state.difficulty);
  out.key("ease").value(state.ease);
  out.key("interval").value(state.interval);
  out.key("reps").value(state.reps);
  out.key("lapses").value(state.lapses);
  out.key("lastReview").value(state.lastReview);
  out.key("nextReview").value(state.nextReview);
  out.key("recent").beginArray();
  for (const RatingValue grade : state.recent) out.value(grade);
  out.endArray();
  out.key("updatedAt").value(state.updatedAt);
  out.endObject();
}

}  // namespace tesmel::core
