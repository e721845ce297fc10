// The runner, folders and data shared by the tests of the question commands.
#pragma once

#include "tests/support/paths.h"
#include "tests/tool/tool_run.h"

namespace tesmel::tool::testing {

using tesmel::testing::run;
using tesmel::testing::ToolRun;
using TempDir = test::TempDir;

// The made-up eleven-entry dictionary of the worked meaning question.
inline const char* const ELEVEN_ENTRIES = R"([
{"id":"alpha","word":"alpha","level":3,"ipa":"","kana":"","gloss":"【名】机","sections":[],"example":""},
{"id":"bravo","word":"bravo","level":4,"ipa":"","kana":"","gloss":"【名】椅子","sections":[],"example":""},
{"id":"charlie","word":"charlie","level":3,"ipa":"","kana":"","gloss":"【名】窓","sections":[],"example":""},
{"id":"delta","word":"delta","level":2,"ipa":"","kana":"","gloss":"【名】扉、戸","sections":[],"example":""},
{"id":"echo","word":"echo","level":3,"ipa":"","kana":"","gloss":"【名】床","sections":[],"example":""},
{"id":"golf","word":"golf","level":3,"ipa":"","kana":"","gloss":"【名】机、デスク","sections":[],"example":""},
{"id":"hotel","word":"hotel","level":3,"ipa":"","kana":"","gloss":"【動】置く","sections":[],"example":""},
{"id":"india","word":"india","level":4,"ipa":"","kana":"","gloss":"【名】屋根","sections":[],"example":""},
{"id":"juliet","word":"juliet","level":2,"ipa":"","kana":"","gloss":"【名】alphaの複数形","sections":[],"example":""},
{"id":"kilo","word":"kilo","level":3,"ipa":"","kana":"","gloss":"【名】窓","sections":[],"example":""},
{"id":"lima","word":"lima","level":2,"ipa":"","kana":"","gloss":"【名】天井","sections":[],"example":""}
])";

}  // namespace tesmel::tool::testing
