// Decodes the files a page is about to ask for on a thread of its own, while the web engine is still
// starting, so that the requests on the start-up path only hand bytes over. Each file decoded ahead is
// handed out once and then dropped: what stays in memory is only what no request has taken yet.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/catalogue.h"

namespace vy::config {

// The catalogue keys of the page and of the scripts and style sheets it names by a relative or root path
// in `src="…"` / `href="…"` (module preloads included): the page first, each once, only those the
// catalogue holds.
std::vector<std::string> page_file_keys(const Catalogue& catalogue, std::string_view page_key);

class WarmFiles {
 public:
  explicit WarmFiles(std::shared_ptr<const Catalogue> catalogue);
  ~WarmFiles();
  WarmFiles(const WarmFiles&) = delete;
  WarmFiles& operator=(const WarmFiles&) = delete;

  // Queues `keys` for decoding ahead (a key already queued or decoded is not queued twice).
  void ahead(const std::vector<std::string>& keys);
  // The decoded bytes of `key` if it was queued: waits while it is being decoded, and takes it from the
  // queue if the worker has not reached it yet (the caller decodes it then). Nothing for other keys.
  std::optional<std::string> take(const std::string& key);

 private:
  enum class State { Queued, Decoding, Done };
  struct Entry {
    State state = State::Queued;
    std::optional<std::string> body;
  };
  void work();

  std::shared_ptr<const Catalogue> catalogue_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::map<std::string, Entry, std::less<>> entries_;
  bool stopping_ = false;
  std::thread worker_;  // last: starts once the members above exist
};

}  // namespace vy::config
