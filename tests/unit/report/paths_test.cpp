// Path parts and the process's own places: the folder is cleaned lexically
// the way the saved-files line and "Open folder" show it.
#include "report/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace diag {
namespace {

// Checks that FolderOf and FileNameOf split a path by its text alone, and that ExecutableDirectory
// and WorkingDirectory agree with what std::filesystem reports for the running process.
TEST(Paths, FolderAndFileParts) {
  struct Case {
    std::string path, folder, file;
  };
  for (const Case& c : std::vector<Case>{
           {"/home/ana/dorvantex-hopwise-PC-20260810-143000.txt", "/home/ana",
            "dorvantex-hopwise-PC-20260810-143000.txt"},
           {"/opt//hopwise/./bin/../r.txt", "/opt/hopwise", "r.txt"},
           {"a//b/./c/../x.txt", "a/b", "x.txt"},
           {"/r.txt", "/", "r.txt"},
           {"r.txt", ".", "r.txt"},
           {"./out/r.txt", "out", "r.txt"},
           {"../x.txt", "..", "x.txt"},
           {"../a/../../r.txt", "../..", "r.txt"},
           {"a/../../x", "..", "x"},
           {"a/..//x", ".", "x"},
           {"/../r.txt", "/", "r.txt"},
           {"//a/b", "/a", "b"},
           {"a/b/", "a/b", ""},
           {"C:\\Users\\Someone\\Desktop\\r.txt", ".", "C:\\Users\\Someone\\Desktop\\r.txt"},
           {"", ".", ""}}) {
    // The folder is cleaned while the file is the text after the last slash: "a//b/./c/../x.txt"
    // gives "a/b" and "x.txt". A path with backslashes has no such slash, so it is all file and
    // its folder is ".".
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.file) << c.path;
  }
}

TEST(Paths, WhereTheProcessIs) {
  EXPECT_EQ(ExecutableDirectory(), fs::read_symlink("/proc/self/exe").parent_path().string());
  const fs::path before = fs::current_path();
  const fs::path tmp = fs::temp_directory_path();
  // The working directory belongs to the whole process, so it is put back for later tests.
  // Comparing with current_path() instead of tmp allows for a temporary path that goes through a
  // link.
  fs::current_path(tmp);
  EXPECT_EQ(WorkingDirectory(), fs::current_path().string());
  fs::current_path(before);
}

}  // namespace
}  // namespace diag
