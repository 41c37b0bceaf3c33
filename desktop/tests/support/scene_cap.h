// How long a test lets a scene of the real program run before calling it hung.
#pragma once

#include <chrono>

namespace vy::test_support {

// The one cap on a scene of the real program (and on the helpers a scene waits for). It only ends a run that
// hangs: a scene ends as soon as its page reports, and on a shared machine at a load of 50 a scene runs many
// times slower than on an idle one, so a slow run that still moves must never reach it. ctest's own time-out
// for these tests (VY_SCENE_TIMEOUT in tests/CMakeLists.txt) lies above it.
inline constexpr std::chrono::seconds kSceneHangCap = std::chrono::minutes(10);

}  // namespace vy::test_support
