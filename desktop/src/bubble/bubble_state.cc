#include "bubble/bubble_state.h"

#include "app/desktop_log.h"

namespace vy::bubble {
namespace {

// Makes "look up, else create and register" one step: the main thread and the run time's workers may
// ask for the state at the same moment.
std::mutex& creation_mutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace

BubbleServices default_bubble_services(shell::App& app) {
  return BubbleServices{
      make_runtime_clock(app.runtime()),
      [](const PrefsChange& change) { app::update_desktop_prefs(change); },
      [](std::string_view line) { app::log_line(line); },
  };
}

std::shared_ptr<BubbleState> bubble_state_ptr(shell::App& app) {
  std::lock_guard lock(creation_mutex());
  auto state = app.states().get<BubbleState>();
  if (!state) {
    state = std::make_shared<BubbleState>(default_bubble_services(app));
    app.states().manage(state);
  }
  return state;
}

BubbleState& bubble_state(shell::App& app) { return *bubble_state_ptr(app); }

BubbleState& use_bubble_services(shell::App& app, BubbleServices services) {
  std::lock_guard lock(creation_mutex());
  auto state = std::make_shared<BubbleState>(std::move(services));
  app.states().manage(state);
  return *state;
}

bool bubble_recently_laid_out(const BubbleState& state) {
  auto at = state.layout_at.get();
  return at && whole_ms_between(*at, state.now()) < 150;
}

}  // namespace vy::bubble
