// C stdio files opened by path on every platform (Windows needs the wide-character call for names that are
// not in its code page), closed when the handle goes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace vy::os {

using CFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// `mode` as for fopen ("rb", "wb"). On failure the handle is empty and errno says why.
CFile open_c_file(const std::filesystem::path& path, const char* mode);

}  // namespace vy::os
