// What the bubble remembers between events, commands and timed tasks, and the services it reaches the
// outside world through. One BubbleState per application, kept among the app's managed states. Each field
// has its own lock (or is atomic) and is held only for one read or update; the one exception is the
// pending save, whose lock is held while desktop.json is written (it is always taken before the
// preferences lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "app/prefs.h"
#include "bubble/bubble_clock.h"
#include "bubble/bubble_geometry.h"
#include "shell/shell.h"

namespace vy::bubble {

// A value behind its own mutex.
template <class T>
class Guarded {
 public:
  T get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void set(T v) {
    std::lock_guard lock(mu_);
    value_ = std::move(v);
  }
  // Answers the value and leaves a default one behind.
  T take() {
    std::lock_guard lock(mu_);
    return std::exchange(value_, T{});
  }
  template <class F>
  auto update(F&& f) {
    std::lock_guard lock(mu_);
    return f(value_);
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

// One native drag, from bubble_drag to its end.
struct DragRecord {
  Instant started;
  shell::Point from, last;
  double max_step = 0;  // largest distance between two consecutive positions
  uint32_t frames = 0;
  uint32_t corrections = 0;  // times the bubble was put back into a work area
};

struct SavedPosition {
  int32_t x = 0, y = 0;
  bool operator==(const SavedPosition&) const = default;
};

using PrefsChange = std::function<void(app::DesktopPrefs&)>;

struct BubbleServices {
  std::shared_ptr<BubbleClock> clock;
  // The read-modify-write of desktop.json (app::update_desktop_prefs).
  std::function<void(const PrefsChange&)> update_prefs;
  std::function<void(std::string_view)> log;
};

// The real services: the steady clock on the app's run time, desktop.json in the state folder, the
// desktop log.
BubbleServices default_bubble_services(shell::App& app);

struct BubbleState {
  explicit BubbleState(BubbleServices s) : services(std::move(s)) {}

  BubbleServices services;

  // Last known geometry of the bubble window.
  Guarded<std::optional<BubbleRect>> rect;
  // When a layout last resized the bubble; cleared when a drag starts.
  Guarded<std::optional<Instant>> layout_at;

  Guarded<std::optional<DragRecord>> drag;
  Guarded<std::optional<Instant>> drag_last_move;
  std::atomic<uint64_t> drag_generation{0};
  std::atomic<bool> dragging{false};

  // The position waiting to be written; its lock is held during the write.
  std::mutex save_mu;
  std::optional<SavedPosition> pending_save;
  Guarded<std::optional<Instant>> moved_at;
  std::atomic<bool> saver_running{false};

  Instant now() const { return services.clock->now(); }
};

// The app's bubble state, created with the real services on first use. Thread-safe.
BubbleState& bubble_state(shell::App& app);
std::shared_ptr<BubbleState> bubble_state_ptr(shell::App& app);

// Gives the app a fresh bubble state with these services (tests: a fake clock, a counted preference
// writer). Call before anything else touches the bubble.
BubbleState& use_bubble_services(shell::App& app, BubbleServices services);

// Whether a layout resized the bubble less than 150 whole milliseconds ago.
bool bubble_recently_laid_out(const BubbleState& state);

}  // namespace vy::bubble
