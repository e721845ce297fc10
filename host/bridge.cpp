/*
 * Connects the page's window.tesmel object to the CommandTable through WebKit script messages.
 * attach injects the page script and registers two handlers. "bridge" messages are parsed into a
 * command name and arguments and passed to the table with a Reply that, however late it is called,
 * answers the page's promise; "trace" messages are only logged. emit goes the other way,
 * evaluating a call to the page's event hook.
 */
#include "host/bridge.h"

#include <memory>
#include <string>

#include "engine/core/json_writer.h"

namespace tesmel::host {
namespace {

// Runs before the page's own scripts, in the page's world, so the page's
// content-security policy does not apply to it.
constexpr const char* PAGE_SCRIPT = R"JS((() => {
  const handler = window.webkit.messageHandlers.bridge;
  let listener = null;
  const pending = [];
  Object.defineProperty(window, '__tesmelEmit', {
    value: (event) => { if (listener) listener(event); else pending.push(event); },
  });
  Object.defineProperty(window, 'tesmel', {
    value: Object.freeze({
      invoke(command, args = {}) {
        return handler.postMessage({ command, args }).then(
          (reply) => (reply.ok ? reply.value : Promise.reject(reply.error)),
          (error) => Promise.reject({ kind: 'internal', message: String((error && error.message) || error),
            forLearner: false }));
      },
      listen(fn) {
        listener = fn;
        while (listener && pending.length) listener(pending.shift());
      },
    }),
  });
  // First contentful paint, for the start-up measurements in the host's debug log.
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (entry.name === 'first-contentful-paint') {
          window.webkit.messageHandlers.trace.postMessage({ firstPaint: performance.timeOrigin + entry.startTime });
        }
      }
    }).observe({ type: 'paint', buffered: true });
  } catch (e) { /* no paint timing in this engine */ }
})();)JS";

// Holds the page's promise open until the command answers, possibly after the handler
// has returned.
struct PendingReply {
  // Takes its own references to the reply and the context, released in the destructor; copying is
  // deleted so each reference is released exactly once.
  PendingReply(WebKitScriptMessageReply* heldReply, JSCContext* heldContext)
      : reply(webkit_script_message_reply_ref(heldReply)), context(JSC_CONTEXT(g_object_ref(heldContext))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  WebKitScriptMessageReply* reply;
  JSCContext* context;  // the message's; the answer is made in it
};

void answer(const PendingReply& pending, const CommandResult& result) {
  const std::string envelope = replyEnvelope(result);
  // The envelope is parsed into a value of the message's own JavaScript context, the one the
  // page's promise belongs to.
  JSCValue* value = jsc_value_new_from_json(pending.context, envelope.c_str());
  webkit_script_message_reply_return_value(pending.reply, value);
  g_object_unref(value);
}

gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  const auto* commands = static_cast<const CommandTable*>(data);
  // Shared so the Reply can be copied or kept by a command that answers later; the reply stays
  // open until the last copy is gone.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  Reply respond = [pending](CommandResult result) { answer(*pending, result); };

  gchar* json = jsc_value_to_json(message, 0);
  std::string text = json ? json : "";
  g_free(json);
  simdjson::dom::parser parser;
  simdjson::dom::object request;
  std::string_view command;
  simdjson::dom::object args;
  // simdjson's get() returns an error code that is true on failure. Text that is not an object, or
  // has no string "command", fails here, and so does the empty string used when the message could
  // not be turned into JSON.
  if (parser.parse(text).get_object().get(request) || request["command"].get_string().get(command)) {
    respond(Error::invalidArgument("bridge: a request needs a command name"));
  } else if (request["args"].get_object().get(args)) {
    respond(Error::invalidArgument("bridge: the arguments of " + std::string(command) + " must be an object"));
  } else {
    // command and args point into parser, which lives only until this function returns, so a
    // handler that answers later must copy what it needs first.
    commands->invoke(command, args, std::move(respond));
  }
  // TRUE tells WebKit the message is handled and its reply will be given, now or later through
  // pending.
  return TRUE;
}

void onTrace(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  gchar* json = jsc_value_to_json(value, 0);
  g_debug("page: %s", json ? json : "");
  g_free(json);
}

}  // namespace

void Bridge::attach(WebKitUserContentManager* manager) {
  WebKitUserScript* script = webkit_user_script_new(PAGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  // nullptr registers the handler in the default world, where the page script runs.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bridge", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::bridge", G_CALLBACK(onMessage),
                   const_cast<CommandTable*>(&commands_));
  webkit_user_content_manager_register_script_message_handler(manager, "trace");
  g_signal_connect(manager, "script-message-received::trace", G_CALLBACK(onTrace), nullptr);
}

void Bridge::emit(WebKitWebView* view, std::string_view name, std::string_view payloadJson) {
  // The guard makes the call do nothing on a page where the script did not run. The payload is
  // inserted as raw JSON, so payloadJson must already be valid JSON.
  std::string script = "window.__tesmelEmit && window.__tesmelEmit(";
  script += JsonWriter().beginObject().key("name").value(name).key("payload").raw(payloadJson).endObject().take();
  script += ")";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace tesmel::host
