#include "bubble/bubble_saver.h"

namespace vy::bubble {
namespace {

constexpr milliseconds kSaverTick{120};
constexpr long long kQuietMs = 350;

void persist_bubble_position(std::shared_ptr<BubbleState> s);

void tick_later(const std::shared_ptr<BubbleState>& s) {
  s->services.clock->after(kSaverTick, [s] { persist_bubble_position(s); });
}

// One pass of the saver task; each pass runs one tick after the previous one.
void persist_bubble_position(std::shared_ptr<BubbleState> s) {
  auto moved = s->moved_at.get();
  if (!moved || whole_ms_between(*moved, s->now()) < kQuietMs) return tick_later(s);
  {
    // Held through the write, so that a position recorded meanwhile waits and is written by the next pass
    // rather than overtaken by this older one.
    std::lock_guard lock(s->save_mu);
    if (auto p = std::exchange(s->pending_save, std::nullopt)) {
      try {
        s->services.update_prefs([p](app::DesktopPrefs& prefs) {
          prefs.bubble_x = p->x;
          prefs.bubble_y = p->y;
        });
      } catch (...) {
        // A failed save is dropped: the next move saves again.
      }
    }
  }
  s->saver_running.store(false);
  bool more;
  {
    std::lock_guard lock(s->save_mu);
    more = s->pending_save.has_value();
  }
  // A position that arrived after the write: keep going, unless a new saver has already taken over.
  if (more && !s->saver_running.exchange(true)) tick_later(s);
}

}  // namespace

void schedule_bubble_position_save(const std::shared_ptr<BubbleState>& s, SavedPosition position) {
  {
    std::lock_guard lock(s->save_mu);
    s->pending_save = position;
  }
  s->moved_at.set(s->now());
  if (!s->saver_running.exchange(true)) tick_later(s);
}

}  // namespace vy::bubble
