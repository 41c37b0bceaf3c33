// Paths of this checkout and build tree, fixed when the build is configured. Each program defines only the
// ones it uses, in one small source that CMake generates for it (vy_build_paths in cmake/build_paths.cmake);
// using one the program was not given fails at link time. They are constants rather than compile
// definitions so that no other compile line names a checkout's folder, and the compiler cache serves a
// build in another checkout.
#pragma once

namespace vy::build_paths {

// The program's: its source folder (desktop/src), where the development server script is found.
extern const char kNativeSourceDir[];

// The tests' and benchmarks'.
extern const char kStandinNodeDir[];       // testing/standin-node
extern const char kStandinHubDir[];        // testing/standin-hub
extern const char kTestsDir[];             // desktop/tests
extern const char kPortalSrc[];            // portal/src
extern const char kPortalDist[];           // the built web app the program embeds
extern const char kConfigDir[];            // desktop/config
extern const char kUpdaterPubkey[];        // the updater key file the build names; empty when none
extern const char kShotsDir[];             // where a test keeps its screenshots
extern const char kVyagentBin[];           // the built program
extern const char kDragSource[];           // the tests' drag source program
extern const char kUpdateDownloadProbe[];  // the updater benchmark's download program

}  // namespace vy::build_paths
