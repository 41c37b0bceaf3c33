#include "update/package_download.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "app/quote.h"
#include "core/utf8.h"
#include "os/file_tree.h"
#include "os/file_write.h"
#include "update/file_io.h"

namespace vy::update {
namespace fs = std::filesystem;

namespace {

constexpr int kAttempts = 2;
// Writeback of a large package starts while it still arrives, so the sync at the end is short.
constexpr std::uint64_t kWritebackEvery = std::uint64_t{4} << 20;
// Bytes already on the disk are read back for the check in chunks of this size.
constexpr std::uint64_t kReadChunk = 1 << 20;
const std::string kBadResumeOffset = "续传起点无效，将重新下载";

// One lock per cache folder: a preload and an install of the same version would otherwise append to one
// partial file at the same time, and a call for another version would delete the files under a running one.
std::shared_ptr<std::mutex> cache_lock(const fs::path& cache) {
  static std::mutex mu;
  static std::map<std::string, std::shared_ptr<std::mutex>> locks;
  std::error_code ec;
  fs::path key = fs::weakly_canonical(fs::absolute(cache, ec), ec);
  std::lock_guard lock(mu);
  auto& slot = locks[key.string()];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

// The first byte position of "bytes <first>-<last>/<size>", when the header states one.
std::optional<std::uint64_t> content_range_start(std::string_view value) {
  if (!value.starts_with("bytes ")) return std::nullopt;
  value.remove_prefix(6);
  size_t dash = value.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return header_number(value.substr(0, dash));
}

std::optional<std::uint64_t> content_range_total(std::string_view value) {
  size_t slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return header_number(value.substr(slash + 1));
}

std::string too_large(std::uint64_t limit) {
  return "更新包超过 " + std::to_string(limit) + " 字节的上限，已放弃下载";
}

// Feeds the bytes written to the partial file to the verifier on a thread of its own, reading them back
// from the file (from the page cache, where they were just written), so that the transfer only writes: the
// check keeps pace beside it and catches up while the file is synced, instead of adding its time to every
// chunk. What it checks is what the file holds.
class BackgroundCheck {
 public:
  BackgroundCheck(const CacheFile& file, std::uint64_t from, minisign::StreamVerifier& verifier)
      : file_(file), verifier_(verifier), position_(from), written_(from), thread_([this] { run(); }) {}
  // Abandons what is left unless finish() has run.
  ~BackgroundCheck() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mu_);
      abandoned_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  BackgroundCheck(const BackgroundCheck&) = delete;
  BackgroundCheck& operator=(const BackgroundCheck&) = delete;

  // The file now holds bytes up to `end`.
  void written_up_to(std::uint64_t end) {
    {
      std::lock_guard lock(mu_);
      written_ = end;
    }
    wake_.notify_one();
  }

  // Waits until every written byte has been fed to the verifier; the read's error when one failed.
  std::optional<std::string> finish() {
    {
      std::lock_guard lock(mu_);
      complete_ = true;
    }
    wake_.notify_one();
    thread_.join();
    return error_;
  }

 private:
  void run() {
    std::vector<std::uint8_t> buffer(kReadChunk);
    for (;;) {
      std::uint64_t end = 0;
      {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [&] { return abandoned_ || complete_ || written_ > position_; });
        if (abandoned_ || (complete_ && written_ <= position_)) return;
        end = written_;
      }
      while (position_ < end) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - position_));
        auto n = file_.read_at(position_, {buffer.data(), want});
        if (!n || *n == 0) {
          error_ = n ? std::string("the file is shorter than written") : n.error();
          return;
        }
        verifier_.update({buffer.data(), *n});
        position_ += *n;
      }
    }
  }

  const CacheFile& file_;
  minisign::StreamVerifier& verifier_;
  std::uint64_t position_;  // the thread's own
  std::optional<std::string> error_;  // the thread's own until it has ended
  std::mutex mu_;
  std::condition_variable wake_;
  std::uint64_t written_;
  bool complete_ = false;
  bool abandoned_ = false;
  std::thread thread_;  // last: started once the rest is in place
};

// Writes the final response's body into the partial file: after the bytes already there for a resumed
// range, from byte 0 otherwise. Every byte of the file's content goes through the verifier as well.
class PartFileWriter final : public HttpSink {
 public:
  PartFileWriter(const fs::path& part, std::optional<CacheFile> existing, std::uint64_t offset,
                 minisign::StreamVerifier* verifier, const ProgressFn& progress, const DownloadOptions& options)
      : part_(part), file_(std::move(existing)), offset_(offset), verifier_(verifier), progress_(progress),
        options_(options) {}

  bool on_head(const HttpHead& head) override {
    auto header = [&](const char* name) -> std::optional<std::string_view> {
      auto it = head.headers.find(name);
      if (it == head.headers.end()) return std::nullopt;
      return std::string_view(it->second);
    };
    if (head.status == 416) return fail(kBadResumeOffset, true);
    bool resume = false;
    if (head.status == 206 && offset_ > 0) {
      auto range = header("content-range");
      // A range that starts elsewhere would be appended out of place.
      if (range) {
        auto start = content_range_start(*range);
        if (start && *start != offset_) return fail(kBadResumeOffset, true);
        total_ = content_range_total(*range);
      }
      resume = true;
    } else if (head.status >= 200 && head.status <= 299) {
      if (auto length = header("content-length")) total_ = header_number(*length);
    } else {
      return fail("下载失败：HTTP " + status_text(head.status), false);
    }
    if (total_ && *total_ > options_.max_package_bytes) return fail(too_large(options_.max_package_bytes), false);

    if (!file_) {
      auto created = CacheFile::open_or_create(part_);
      if (!created) return fail("无法写入临时文件：" + created.error(), false);
      file_ = std::move(created).value();
    }
    check_.reset();
    if (verifier_) verifier_->restart();
    downloaded_ = 0;
    if (resume && !check_bytes_on_disk()) return fail(kBadResumeOffset, true);
    if (auto cut = file_->truncate_to(downloaded_); !cut) return fail("无法写入临时文件：" + cut.error(), false);
    if (verifier_) check_.emplace(*file_, downloaded_, *verifier_);
    head_done_ = true;
    if (progress_) progress_(downloaded_, total_);
    return true;
  }

  bool on_body(std::span<const std::uint8_t> chunk) override {
    if (downloaded_ + chunk.size() > options_.max_package_bytes)
      return fail(too_large(options_.max_package_bytes), true);
    if (auto written = file_->write_all(chunk); !written) return fail("写入临时文件失败：" + written.error(), false);
    downloaded_ += chunk.size();
    if (check_) check_->written_up_to(downloaded_);
    received_ += chunk.size();
    unsynced_ += chunk.size();
    if (unsynced_ >= kWritebackEvery) {
      file_->start_writeback();
      unsynced_ = 0;
    }
    if (progress_) progress_(downloaded_, total_);
    return true;
  }

  // After the body: sync, then the completeness test.
  TransferOutcome finish() {
    TransferOutcome out;
    out.received = received_;
    out.size = downloaded_;
    if (error_ || !file_ || !head_done_) check_.reset();
    if (error_) {
      out.error = error_;
      out.delete_part = delete_part_;
      return out;
    }
    if (!file_ || !head_done_) {  // no head ever arrived; http_get reports that itself
      out.error = "下载请求失败：no response";
      return out;
    }
    // The check catches up while the disk takes the file.
    auto synced = file_->sync();
    std::optional<std::string> unread = check_ ? check_->finish() : std::nullopt;
    check_.reset();
    if (!synced) {
      out.error = "落盘失败：" + synced.error();
      return out;
    }
    if (unread) {
      out.error = "读取临时文件失败：" + *unread;
      return out;
    }
    file_.reset();
    if (total_ && downloaded_ < *total_)
      out.error = "下载不完整（" + std::to_string(downloaded_) + "/" + std::to_string(*total_) + " 字节），下次继续";
    return out;
  }

  bool failed() const { return error_.has_value(); }
  bool knows_total() const { return total_.has_value(); }

 private:
  // The bytes of the earlier transfers, fed to the verifier in bounded chunks; false when the file holds
  // fewer than the offset the request was made from.
  bool check_bytes_on_disk() {
    std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(offset_, kReadChunk));
    while (downloaded_ < offset_) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), offset_ - downloaded_));
      auto n = file_->read_at(downloaded_, {buffer.data(), want});
      if (!n || *n == 0) return false;
      if (verifier_) verifier_->update({buffer.data(), *n});
      downloaded_ += *n;
    }
    return true;
  }

  bool fail(std::string text, bool delete_part) {
    error_ = std::move(text);
    delete_part_ = delete_part;
    check_.reset();  // it reads the file: ended before the file is closed
    file_.reset();  // what was written so far stays on disk for the next resume
    return false;
  }

  fs::path part_;
  std::optional<CacheFile> file_;
  std::optional<BackgroundCheck> check_;  // after file_, which it reads: destroyed first
  std::uint64_t offset_;
  minisign::StreamVerifier* verifier_;
  const ProgressFn& progress_;
  const DownloadOptions& options_;
  std::uint64_t downloaded_ = 0;
  std::uint64_t received_ = 0;
  std::uint64_t unsynced_ = 0;
  std::optional<std::uint64_t> total_;
  std::optional<std::string> error_;
  bool delete_part_ = false;
  bool head_done_ = false;
};

struct AttemptOutcome {
  std::optional<ReadyPackage> ready;
  std::string error;
  bool delete_part = false;
  bool cancelled = false;
};

AttemptOutcome attempt(const fs::path& cache, const PackageSpec& spec, minisign::StreamVerifier& verifier,
                       const ProgressFn& progress, const DownloadOptions& options) {
  fs::path part = part_file(cache, spec.version);
  auto transfer = transfer_to_part_file(part, spec.url, progress, options, &verifier);
  if (transfer.error) {
    AttemptOutcome out{std::nullopt, *transfer.error, transfer.delete_part, transfer.cancelled};
    return out;
  }
  auto verified = verifier.finish();
  if (!verified) {
    remove_cached_package(cache, spec.version);
    return {std::nullopt, "更新包签名校验失败：" + verified.error(), false, false};
  }
  fs::path ready = ready_file(cache, spec.version);
  // Whatever else stands under the name (a folder, a link) would refuse the rename on every try.
  if (auto kind = os::entry_kind(ready); kind && *kind != os::EntryKind::Missing && *kind != os::EntryKind::File)
    (void)os::remove_tree(ready);
  std::error_code ec;
  fs::rename(part, ready, ec);
  if (ec) {
    // The rename's own error is the one to tell, with the name it could not take.
    std::error_code ignored;
    fs::remove(part, ignored);
    return {std::nullopt, "无法保存更新包：" + ec.message() + " " + app::quote_literal(path_text(ready)), false, false};
  }
  return {ReadyPackage{ready, transfer.size}, {}, false, false};
}

}  // namespace

TransferOutcome transfer_to_part_file(const fs::path& part, const std::string& url, const ProgressFn& progress,
                                      const DownloadOptions& options, minisign::StreamVerifier* verifier) {
  // What an earlier transfer left: resumed from its size when it is a regular file; anything else under
  // that name (a link, a FIFO, a folder with its content) is of no use and goes whole.
  std::optional<CacheFile> existing;
  std::uint64_t offset = 0;
  std::error_code ec;
  if (fs::symlink_status(part, ec).type() != fs::file_type::not_found) {
    auto opened = CacheFile::open_existing(part, true);
    auto size = opened ? opened->size() : Result<std::uint64_t>(err(opened.error()));
    if (size && *size <= options.max_package_bytes) {
      offset = *size;
      existing = std::move(opened).value();
    } else {
      (void)os::remove_tree(part);
    }
  }

  std::vector<std::string> headers;
  if (offset > 0) headers.push_back("Range: bytes=" + std::to_string(offset) + "-");
  PartFileWriter writer(part, std::move(existing), offset, verifier, progress, options);
  HttpOutcome http = http_get(url, headers, options.http, writer);
  if (http.cancelled) {
    // What arrived stays for a resume at the next start; no sync, so that quitting is not held up.
    TransferOutcome out;
    out.error = "下载中断：" + *http.error;
    out.cancelled = true;
    return out;
  }
  // A body that ended before its announced size is reported by the completeness test, with both counts.
  if (writer.failed() || !http.error || (http.cut_short && writer.knows_total())) return writer.finish();

  TransferOutcome out;
  if (http.client_failed)
    out.error = "HTTP 客户端创建失败：" + *http.error;
  else if (!http.head_seen)
    out.error = "下载请求失败：" + *http.error;
  else
    out.error = "下载中断：" + *http.error;
  return out;
}

Result<ReadyPackage> download_package(const fs::path& cache, const PackageSpec& spec, const ProgressFn& progress,
                                      const DownloadOptions& options) {
  if (!is_safe_cache_version(spec.version))
    return err("更新版本号不能用作缓存文件名：" + app::quote_literal(spec.version));

  auto lock_for_cache = cache_lock(cache);
  std::lock_guard lock(*lock_for_cache);

  // The cache is the program's own: private like the rest of its state.
  if (auto made = os::create_private_dirs(cache); !made) return err("创建更新缓存目录失败：" + made.error());
  remove_stale_packages(cache, spec.version);

  if (auto ready = load_ready_package(cache, spec, options.max_package_bytes)) {
    if (progress) progress(ready->size, ready->size);
    return std::move(*ready);
  }
  // A key or signature that cannot be read, or a signature by another key, fails every transfer.
  auto verifier = package_verifier(spec);
  if (!verifier) {
    remove_cached_package(cache, spec.version);
    return err(verifier.error());
  }

  std::string last_error = "下载失败";
  std::error_code ec;
  for (int i = 0; i < kAttempts; ++i) {
    auto outcome = attempt(cache, spec, *verifier, progress, options);
    if (outcome.ready) return std::move(*outcome.ready);
    last_error = outcome.error;
    if (outcome.delete_part) fs::remove(part_file(cache, spec.version), ec);
    if (outcome.cancelled) break;
  }
  return err(last_error);
}

}  // namespace vy::update
