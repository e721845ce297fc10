/*
 * Answers each request on the application's scheme from the asset table without blocking the
 * window's thread. onRequest picks the asset, a GTask decompresses it on a worker thread in
 * decompressInThread, and respond, called back on the main context, wraps the bytes in a response
 * carrying the content type and the content-security policy. The asset pointer travels as both the
 * task data and the callback data, so the table must stay alive until every task has answered.
 */
#include "host/asset_scheme.h"

#include <string>

namespace tesmel::host {
namespace {

void decompressInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* asset = static_cast<const EmbeddedAsset*>(data);
  auto bytes = decompress(*asset);
  if (!bytes) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", bytes.error().c_str());
    return;
  }
  // The decoded string moves to the heap so the GBytes can point at its buffer without a copy; the
  // free function deletes the string when the last reference to the bytes goes.
  auto* owned = new std::string(std::move(*bytes));
  // g_bytes_unref is the result's destroy notify, so the bytes are released even if the result is
  // never propagated.
  g_task_return_pointer(task, g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                         [](gpointer text) { delete static_cast<std::string*>(text); },
                                                         owned),
                        reinterpret_cast<GDestroyNotify>(g_bytes_unref));
}

void respond(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
  auto* asset = static_cast<const EmbeddedAsset*>(data);
  GError* error = nullptr;
  auto* bytes = static_cast<GBytes*>(g_task_propagate_pointer(G_TASK(result), &error));
  // A failed task carries the decompression message, which is logged and handed to WebKit as the
  // request's error.
  if (!bytes) {
    g_warning("%s", error->message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::string type(contentType(asset->path));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Without the header, fetch() in the page sees no content type.
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // Copied into a std::string because a string_view need not end in a null byte, and the header
  // call takes a C string.
  std::string policy(CONTENT_SECURITY_POLICY);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const AssetTable*>(data);
  const EmbeddedAsset* asset = assets->resolve(webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the asset table has no %s", INDEX_PATH.data());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The dictionary takes tens of milliseconds to decompress: not on the window's thread.
  GTask* task = g_task_new(request, nullptr, respond, const_cast<EmbeddedAsset*>(asset));
  g_task_set_task_data(task, const_cast<EmbeddedAsset*>(asset), nullptr);
  g_task_run_in_thread(task, decompressInThread);
  g_object_unref(task);
}

}  // namespace

void registerAssetScheme(WebKitWebContext* context, const AssetTable& assets) {
  // No destroy function is given, so WebKit never frees the table. Registering as secure lets
  // pages on the scheme run as a secure context, and CORS-enabled lets fetch() read from it.
  webkit_web_context_register_uri_scheme(context, ASSET_SCHEME, onRequest, const_cast<AssetTable*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, ASSET_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ASSET_SCHEME);
}

}  // namespace tesmel::host
