// The debounced save of the bubble's position: moves only record the newest position, and one saver task
// writes it to desktop.json once the bubble has been still for 350 ms. Thread-safe.
#pragma once

#include <memory>

#include "bubble/bubble_state.h"

namespace vy::bubble {

// Records `position` as the one to save and makes sure a saver runs. Never touches the file itself, but
// waits while a saver is writing.
void schedule_bubble_position_save(const std::shared_ptr<BubbleState>& state, SavedPosition position);

}  // namespace vy::bubble
