/*
 * Writes grades as a bracketed, comma-separated list and reads such text back, keeping in order
 * only the numbers 1 to 4.
 */
#include "engine/wire/recent_text.h"

#include <charconv>

namespace tesmel::wire {

std::string recentText(std::span<const int> recent) {
  std::string text = "[";
  for (std::size_t i = 0; i < recent.size(); ++i) {
    if (i > 0) text.push_back(',');
    text += std::to_string(recent[i]);
  }
  text.push_back(']');
  return text;
}

std::vector<int> parseRecentText(std::string_view text) {
  std::vector<int> recent;
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    int grade = 0;
    const auto [next, failure] = std::from_chars(at, end, grade);
    // Brackets and commas fail to parse and are stepped over one character at a time; "[3,12,-1]"
    // yields only 3, as 12 and -1 parse but fall outside 1 to 4.
    if (failure != std::errc()) {
      ++at;  // brackets and commas
      continue;
    }
    if (grade >= 1 && grade <= 4) recent.push_back(grade);
    at = next;
  }
  return recent;
}

}  // namespace tesmel::wire
