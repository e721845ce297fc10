// The one channel between the page and the engine. The page gets `window.tesmel`:
//   tesmel.invoke(command, args) -> Promise of the command's result; a failure rejects
//                                    with {kind, message, forLearner}
//   tesmel.listen(listener)      -> the one listener of engine events ({name, payload});
//                                    events sent before it was set are delivered to it then
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "host/commands.h"

namespace tesmel::host {

class Bridge {
 public:
  explicit Bridge(const CommandTable& commands) : commands_(commands) {}

  // Installs `window.tesmel` in every page of views using `manager`, and the handler that
  // answers it. The bridge must outlive the manager.
  void attach(WebKitUserContentManager* manager);

  // Sends an engine event to the page shown in `view`.
  static void emit(WebKitWebView* view, std::string_view name, std::string_view payloadJson);

 private:
  const CommandTable& commands_;
};

}  // namespace tesmel::host
