// File-system paths through std::filesystem: where the process is, and the
// folder and file parts of a report's path.
#include "report/paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace diag {

std::string WorkingDirectory() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return ec ? std::string() : cwd.string();
}

std::string ExecutableDirectory() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return "";
  return exe.parent_path().string();
}

std::string FolderOf(const std::string& path) {
  // lexically_normal keeps a trailing separator ("a/b/" stays so) and
  // leaves "" for an empty relative path; the folder is named without
  // either, as a shell's dirname would.
  std::string folder = fs::path(path).parent_path().lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "." : folder;
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace diag
