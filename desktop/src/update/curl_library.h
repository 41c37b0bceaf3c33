// libcurl, loaded on the first request instead of with the program: the libraries it brings (TLS, LDAP,
// Kerberos, SSH and more) cost some 20 ms of every start, long before the first request is made.
#pragma once

#include <curl/curl.h>

#include <string>

namespace vy::update {

struct CurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_cleanup) multi_cleanup;
};

// The library, loaded and globally initialised once, on the first call from any thread. Nothing (with
// `error` saying why) when it or one of its calls cannot be found; every later call answers the same.
const CurlLibrary* curl_library(std::string& error);

}  // namespace vy::update
