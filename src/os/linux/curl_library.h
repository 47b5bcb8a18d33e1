#pragma once
// libcurl, loaded when the first https:// request is made rather than with the program:
// it brings a TLS stack and a dozen libraries that an idle program has no use for.
#include <curl/curl.h>

#include <string>

namespace os::lnx {

// The few functions of libcurl the client calls.
struct CurlLibrary {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// Loads the library of that name (once per process for a given name, and it stays) and
// initialises it; nullptr with the reason in `why` when it can't be loaded or lacks a
// function.
const CurlLibrary* loadCurlLibrary(const std::string& fileName, std::string& why);

// The system's libcurl.
inline const CurlLibrary* systemCurl(std::string& why) {
  return loadCurlLibrary("libcurl.so.4", why);
}

}  // namespace os::lnx
