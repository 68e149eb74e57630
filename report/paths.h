// File-system paths the program needs to name: the working directory, the
// running executable's folder, and the folder and file parts of a path.
// All of it goes through std::filesystem; nothing here touches the disk
// except the two look-ups of where the process is.
#pragma once

#include <string>

namespace diag {

// The process's working directory; "" when it cannot be read (removed, or
// too long).
std::string WorkingDirectory();

// The folder of the running executable (/proc/self/exe); "" when unknown.
std::string ExecutableDirectory();

// The folder part of a path, cleaned lexically: repeated separators and "."
// dropped, ".." eats the element before it (kept at the front of a relative
// path, dropped above the root). "a//b/./c/../f" -> "a/b"; "." when the path
// has no separator.
std::string FolderOf(const std::string& path);

// The part after the last separator ("" for a path ending in one).
std::string FileNameOf(const std::string& path);

}  // namespace diag
