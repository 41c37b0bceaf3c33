// The native drag of the bubble: starting it, following its move events, noticing its end from the
// events alone (the toolkit reports no end of a move-drag), putting the bubble back into a work area and
// telling the pages. Window operations run on the main thread; the watchdog only posts to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "bubble/bubble_state.h"
#include "shell/shell.h"

namespace vy::bubble {

// The event every page hears when a drag has ended.
inline constexpr const char* kDragEndEvent = "vy://bubble-drag-end";

// Starts a native drag of the collapsed bubble; answers whether one started. A bubble that is not
// collapsed is collapsed instead, and one that is not where it was last put is moved back: the page asks
// again on its next pointer move.
bool begin_bubble_drag(shell::App& app, shell::Window& bubble);

// A move event of the bubble, with the new outer position in physical pixels.
void handle_bubble_moved(shell::App& app, shell::Window& bubble, shell::Point physical);

// Ends drag `generation` once: clamps the bubble into the work area under the pointer, schedules the
// save, logs "bubble drag: …" and sends kDragEndEvent. A stale generation or a drag already ended: nothing.
void finish_bubble_drag(shell::App& app, shell::Window& bubble, uint64_t generation);

// What the watchdog posts to the main thread: finish_bubble_drag on the bubble, then `done` is set (also
// when there is no bubble window).
void finish_bubble_drag_on_main(shell::App& app, uint64_t generation, std::atomic<bool>* done);

// One move during a drag: last-move time, frame count, largest step. Thread-safe.
void track_bubble_drag(BubbleState& state, shell::Point logical);
void count_bubble_drag_correction(BubbleState& state);

}  // namespace vy::bubble
