# What the Windows cross build links against, and how its tests run.
#
# Debian packages no Windows build of GoogleTest, but ships its sources, which are built here. nlohmann-json
# and Asio are header-only: their headers are taken from the host, through a folder that holds only them
# (the host's whole include folder would shadow the Windows C library's headers).
find_package(Threads REQUIRED)

set(host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${host_headers}")
foreach(entry nlohmann asio asio.hpp)
  if(NOT EXISTS "/usr/include/${entry}")
    message(FATAL_ERROR "/usr/include/${entry} is missing: install nlohmann-json3-dev and libasio-dev")
  endif()
  file(CREATE_LINK "/usr/include/${entry}" "${host_headers}/${entry}" SYMBOLIC)
endforeach()
add_library(vy_host_headers INTERFACE)
target_include_directories(vy_host_headers SYSTEM INTERFACE "${host_headers}")
add_library(nlohmann_json::nlohmann_json ALIAS vy_host_headers)

# Windows 10 calls and the wide (UTF-16) forms of every Windows call.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# The C++ library's semaphores on the system's own (winpthreads) rather than its atomic-wait fallback,
# which loses wake-ups here: a std::stop_callback being destroyed while another thread runs it (a stop
# request waking a waiter) then waits for ever, and a stopping program hangs.
add_compile_definitions(_GLIBCXX_USE_POSIX_SEMAPHORE=1)

if(VY_BUILD_TESTS)
  enable_testing()
  set(gtest_source /usr/src/googletest)
  if(NOT EXISTS "${gtest_source}/CMakeLists.txt")
    message(FATAL_ERROR "${gtest_source} is missing: install googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${gtest_source}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

  # The tests run under wine, in a prefix of this build folder's own, so a fresh clone needs nothing
  # prepared beforehand and no other wine user is disturbed.
  find_program(WINE_PROGRAM NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(WINE_PROGRAM NAMES wine64 wine)
  if(NOT WINE_PROGRAM)
    message(FATAL_ERROR "wine64 is missing: the Windows tests run under it")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${PROJECT_SOURCE_DIR}/cmake/wine-run;${WINE_PROGRAM};${CMAKE_BINARY_DIR}/wine-prefix")
endif()
