// Whether this machine has a graphics device, and what follows from it before the toolkit starts. Needs no
// toolkit: the program asks before it loads one.
#pragma once

#include <filesystem>

namespace vy::shell::instance {

// Whether there is a graphics device the web engine can render on: a DRM render node under `dri_dir`.
// Without one, the engine's accelerated compositing runs on a software GL that costs about 200 MiB per web
// process and is no faster than painting without it.
bool has_gpu_render_node(const std::filesystem::path& dri_dir = "/dev/dri");

// Without a render node under `dri_dir`, tells the toolkit to leave GL alone (GDK_GL=disable), unless the
// user has set GDK_GL. Nothing in the windows draws with GL there: the web view paints without it. Yet the
// toolkit's display start would load the software GL driver, LLVM with it, only to choose visuals for GL,
// some 50 ms before the first window. It changes the process environment, so it must run before the
// toolkit starts and while the process has a single thread. The processes started later inherit it; they
// run on the same machine, where GL is software too. Answers whether it told the toolkit so.
bool keep_toolkit_off_gl_without_gpu(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace vy::shell::instance
