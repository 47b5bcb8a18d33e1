// Loading libcurl by name, once.
#include "os/linux/curl_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace os::lnx {

namespace {

// The outcome of one load attempt, kept for each file name; ok is set only once every function
// resolved and curl_global_init succeeded, and why holds the first failure met.
struct Loaded {
  CurlLibrary library;
  bool ok = false;
  std::string why;
};

// Only the first missing symbol is named in why, because a later failure finds why already set and
// leaves it alone.
template <class Fn>
bool resolve(void* handle, const char* name, Fn& out, std::string& why) {
  out = reinterpret_cast<Fn>(::dlsym(handle, name));
  if (!out && why.empty()) why = std::string("no ") + name + " in the library";
  return out != nullptr;
}

Loaded load(const std::string& fileName) {
  Loaded l;
  void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = ::dlerror();
    l.why = e ? e : "couldn't load " + fileName;
    return l;
  }
  CurlLibrary& c = l.library;
  // The results are joined with &= rather than &&, so every symbol is still looked up after one is
  // missing, and all of the struct's pointers that exist get filled.
  bool all = resolve(handle, "curl_global_init", c.global_init, l.why);
  all &= resolve(handle, "curl_easy_init", c.easy_init, l.why);
  all &= resolve(handle, "curl_easy_setopt", c.easy_setopt, l.why);
  all &= resolve(handle, "curl_easy_perform", c.easy_perform, l.why);
  all &= resolve(handle, "curl_easy_getinfo", c.easy_getinfo, l.why);
  all &= resolve(handle, "curl_easy_cleanup", c.easy_cleanup, l.why);
  all &= resolve(handle, "curl_easy_strerror", c.easy_strerror, l.why);
  all &= resolve(handle, "curl_slist_append", c.slist_append, l.why);
  all &= resolve(handle, "curl_slist_free_all", c.slist_free_all, l.why);
  if (!all) return l;  // the handle stays: unloading a half-used library gains nothing
  if (CURLcode rc = c.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    l.why = c.easy_strerror(rc);
    return l;
  }
  l.ok = true;
  return l;
}

}  // namespace

// Failed loads are cached like good ones, so a name that failed is not tried again and the same
// reason comes back each time. The returned pointer stays valid because std::map nodes do not move
// and no entry is ever erased.
const CurlLibrary* loadCurlLibrary(const std::string& fileName, std::string& why) {
  static std::mutex mu;
  static std::map<std::string, Loaded> loaded;
  std::lock_guard lock(mu);
  auto it = loaded.find(fileName);
  if (it == loaded.end()) it = loaded.emplace(fileName, load(fileName)).first;
  if (!it->second.ok) {
    why = it->second.why;
    return nullptr;
  }
  return &it->second.library;
}

}  // namespace os::lnx
