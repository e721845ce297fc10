// The last grades (`recent`, on the wire `rc`) as the stores keep them in one text column:
// "[3,1,4]". The device's progress store and the sync service's stores share this form.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmel::wire {

std::string recentText(std::span<const int> recent);

// The grades 1 to 4 in a stored text, in order; anything else in it is skipped.
std::vector<int> parseRecentText(std::string_view text);

}  // namespace tesmel::wire
