/*
 * Finds the files a page will request and decodes them on a worker thread before they are asked
 * for. page_file_keys supplies the keys, ahead queues them, work decodes them one by one, and take
 * hands a result over and forgets it. One mutex guards the queue, the entries and the stop flag,
 * and one condition variable signals every change to them.
 */
#include "config/warm_files.h"

#include <algorithm>
#include <regex>

namespace vy::config {

std::vector<std::string> page_file_keys(const Catalogue& catalogue, std::string_view page_key) {
  std::vector<std::string> keys;
  auto html = catalogue.get(page_key);
  if (!html) return keys;
  keys.emplace_back(page_key);
  const std::string dir(page_key.substr(0, page_key.rfind('/') + 1));
  // The closing quote must follow the path directly, so a reference with a query or fragment isn't
  // matched at all.
  static const std::regex reference(R"re(\b(?:src|href)="([^"?#]+)")re");
  for (std::sregex_iterator it(html->begin(), html->end(), reference), end; it != end; ++it) {
    std::string path = (*it)[1];
    std::string key;
    if (path.starts_with("//") || path.find(':') != std::string::npos) continue;  // another origin or scheme
    if (path.starts_with("/"))
      key = path;
    else
      key = dir + (path.starts_with("./") ? path.substr(2) : path);
    // Keys are compared literally, so climbing paths such as "/docs/../assets/main.js" are
    // skipped, not resolved.
    if (key.find("/../") != std::string::npos) continue;
    // Scripts and style sheets only: the engine may never ask for an icon, whose bytes would then stay.
    if (!key.ends_with(".js") && !key.ends_with(".mjs") && !key.ends_with(".css")) continue;
    if (catalogue.contains(key) && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

WarmFiles::WarmFiles(std::shared_ptr<const Catalogue> catalogue)
    : catalogue_(std::move(catalogue)), worker_([this] { work(); }) {}

WarmFiles::~WarmFiles() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void WarmFiles::ahead(const std::vector<std::string>& keys) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& key : keys) {
      // A key that already has an entry, in whatever state, is left alone.
      if (!entries_.try_emplace(key).second) continue;
      queue_.push_back(key);
    }
  }
  changed_.notify_all();
}

std::optional<std::string> WarmFiles::take(const std::string& key) {
  std::unique_lock lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  changed_.wait(lock, [&] { return it->second.state != State::Decoding; });
  std::optional<std::string> body;
  // The worker hasn't started on this key, so it's unqueued to avoid decoding it twice.
  if (it->second.state == State::Done) body = std::move(it->second.body);
  else queue_.erase(std::remove(queue_.begin(), queue_.end(), key), queue_.end());
  entries_.erase(it);
  return body;
}

void WarmFiles::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::string key = std::move(queue_.front());
    queue_.pop_front();
    entries_[key].state = State::Decoding;
    // Decoding runs unlocked, so ahead and take aren't held up by it.
    lock.unlock();
    auto body = catalogue_->get(key);
    lock.lock();
    auto& entry = entries_[key];
    entry.state = State::Done;
    entry.body = std::move(body);
    changed_.notify_all();
  }
}

}  // namespace vy::config
