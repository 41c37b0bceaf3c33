// Writing the program's own files so that other users cannot read them and a power cut cannot leave an
// empty one: private folders and files, data synced before a rename makes it visible, the folder synced
// after.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace vy::os {

// Creates `dir` and every missing folder above it, each new one private to this user (0700). Folders that
// already exist are left as they are. Succeeds when `dir` exists as a folder afterwards.
Result<void> create_private_dirs(const std::filesystem::path& dir);

// Takes the others' access off `dir` (0700), whatever an earlier version left there; with `whole_tree`, off
// every folder (0700) and file (0600) below it too. Links are left as they are and never followed. Where
// privacy comes from the folder's place instead (Windows), does nothing.
Result<void> make_private(const std::filesystem::path& dir, bool whole_tree);

// Creates `path`, which must not exist yet, private to this user (0600), writes `text` and syncs it to
// the disk before closing. On failure the half-written file is removed.
Result<void> write_new_file_synced(const std::filesystem::path& path, std::string_view text);

// Syncs the folder itself, so that a rename or creation in it survives a power cut.
Result<void> sync_folder(const std::filesystem::path& dir);

// Appends `text` in one write to `path`, creating it private to this user (0600) when missing and taking
// the others' permissions off an existing one. Never follows a link in its place and never blocks on a
// FIFO.
Result<void> append_to_private_file(const std::filesystem::path& path, std::string_view text);

}  // namespace vy::os
