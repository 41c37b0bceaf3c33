/*
 * Loads libcurl at run time and hands out a table of its functions, so a missing library becomes
 * an error message instead of a program that cannot start. The first curl_library call opens the
 * library, resolves each symbol and runs the global initialisation. Success or failure is stored
 * once and shared by later callers.
 */
#include "update/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace vy::update {
namespace {

// The ABI's major version, unchanged since libcurl 7.16.
constexpr const char* kLibraryName = "libcurl.so.4";

// The table may be partly filled when ok is false, so it is handed out only when ok is true.
struct Loaded {
  CurlLibrary api{};
  std::string error;
  bool ok = false;
};

// The pointer type is deduced from the table's field, so that field's declaration must match the
// library's function. Only the first missing name is recorded.
template <typename Fn>
bool resolve(void* handle, const char* name, Fn& fn, std::string& error) {
  fn = reinterpret_cast<Fn>(::dlsym(handle, name));
  if (!fn && error.empty()) error = std::string("the HTTP library has no ") + name;
  return fn != nullptr;
}

Loaded load() {
  Loaded l;
  void* handle = ::dlopen(kLibraryName, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    // dlerror may return null, which must not be appended to a std::string.
    const char* why = ::dlerror();
    l.error = std::string("cannot load the HTTP library (") + kLibraryName + "): " + (why ? why : "unknown");
    return l;
  }
  CurlLibrary& a = l.api;
  bool ok = resolve(handle, "curl_global_init", a.global_init, l.error);
  // Unlike &&, &= still makes the remaining lookups after one fails.
  ok &= resolve(handle, "curl_easy_init", a.easy_init, l.error);
  ok &= resolve(handle, "curl_easy_setopt", a.easy_setopt, l.error);
  ok &= resolve(handle, "curl_easy_getinfo", a.easy_getinfo, l.error);
  ok &= resolve(handle, "curl_easy_perform", a.easy_perform, l.error);
  ok &= resolve(handle, "curl_easy_cleanup", a.easy_cleanup, l.error);
  ok &= resolve(handle, "curl_easy_strerror", a.easy_strerror, l.error);
  ok &= resolve(handle, "curl_slist_append", a.slist_append, l.error);
  ok &= resolve(handle, "curl_slist_free_all", a.slist_free_all, l.error);
  ok &= resolve(handle, "curl_multi_init", a.multi_init, l.error);
  ok &= resolve(handle, "curl_multi_add_handle", a.multi_add_handle, l.error);
  ok &= resolve(handle, "curl_multi_remove_handle", a.multi_remove_handle, l.error);
  ok &= resolve(handle, "curl_multi_perform", a.multi_perform, l.error);
  ok &= resolve(handle, "curl_multi_poll", a.multi_poll, l.error);
  ok &= resolve(handle, "curl_multi_wakeup", a.multi_wakeup, l.error);
  ok &= resolve(handle, "curl_multi_info_read", a.multi_info_read, l.error);
  ok &= resolve(handle, "curl_multi_cleanup", a.multi_cleanup, l.error);
  if (!ok) return l;  // the handle stays open: unloading a library that started threads is not safe
  // Runs after all lookups succeed, so easy_strerror can be called for the message.
  if (CURLcode init = a.global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK) {
    l.error = std::string("the HTTP library failed to start: ") + a.easy_strerror(init);
    return l;
  }
  l.ok = true;
  return l;
}

}  // namespace

const CurlLibrary* curl_library(std::string& error) {
  static std::once_flag once;
  static Loaded loaded;
  // Concurrent first callers wait here until loading ends. A failure is not retried: later calls
  // get the same message until the process restarts.
  std::call_once(once, [] { loaded = load(); });
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  // Points into static storage, so callers must not free it; error is left untouched on success.
  return &loaded.api;
}

}  // namespace vy::update
