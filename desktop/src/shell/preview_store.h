// Previewed HTML pages waiting for their frame. A previewed page is project content that must run its own
// scripts but never inside the app's origin or under the app's policy: the page hands the document over,
// gets a one-time address of the preview origin for it, and the file server answers that address once,
// with the preview's own policy, which also sandboxes the document whatever frame loads it.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "config/content_policy.h"
#include "core/result.h"

namespace vy::shell {

// An origin of its own on the app's scheme: the app's top-frame scripts and bridge never go there.
inline constexpr std::string_view kPreviewOrigin = config::kPreviewFrameOrigin;

// The page command that hands a document over: {html} -> {url}.
inline constexpr std::string_view kStorePreviewCommand = "store_html_preview";

// What a previewed document may do: scripts and styles of its own text only, media as data: or blob:
// URLs, no network, no frames, no forms, and a sandbox of scripts only (an opaque origin, no popups). Only
// directives the web engine knows: one it does not is warned about in the console at every preview.
inline constexpr std::string_view kPreviewPolicy =
    "default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval' data: blob:; style-src 'unsafe-inline' data:; "
    "img-src data: blob:; font-src data:; media-src data: blob:; object-src 'none'; connect-src 'none'; "
    "frame-src 'none'; worker-src 'none'; form-action 'none'; base-uri 'none'; "
    "sandbox allow-scripts";

class PreviewStore {
 public:
  // A document of at most this size is kept; the inliner's pages with their data: URLs fit well inside.
  static constexpr std::size_t kMaxDocument = 32u << 20;
  // Documents not yet fetched, at most this many and this many bytes together; the oldest go first.
  static constexpr std::size_t kMaxKept = 8;
  static constexpr std::size_t kMaxKeptBytes = 64u << 20;

  // Keeps `html` and answers its address (kPreviewOrigin + "/" + 32 random hex digits).
  Result<std::string> put(std::string html);
  // The document of `url` (its address from put, with any query or fragment), handed out once.
  std::optional<std::string> take(std::string_view url);

  std::size_t kept() const;

 private:
  struct Entry {
    std::string id;
    std::string html;
  };
  mutable std::mutex mu_;
  std::deque<Entry> entries_;  // oldest first
  std::size_t bytes_ = 0;
};

}  // namespace vy::shell
