// Temporary files removed when the process is killed while they are written.
#include "report/temp_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>


namespace diag {
namespace {

namespace fs = std::filesystem;

// In a child: a tracked temporary file (and one that is released), then the
// signal. The child must die of that signal, and only the tracked file go.
TEST(TempFileGuard, SIGINTSIGTERMSIGHUPRemoveTheTrackedFileAndStillEndTheProcess) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    char tmpl[] = "/tmp/hopwise-tempfiles-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
      for (const char* name : {".tracked.1234", ".released.1234"}) ::close(::openat(dirFd, name, O_CREAT | O_WRONLY, 0644));
      TempFileGuard tracked(dirFd, ".tracked.1234");
      {
        TempFileGuard released(dirFd, ".released.1234");
      }
      ::raise(sig);
      ::_exit(0);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(fs::exists(dir + "/.tracked.1234"));
    EXPECT_TRUE(fs::exists(dir + "/.released.1234"));
    fs::remove_all(dir);
  }
}

// A signal the program ignores (nohup) is left ignored: the save goes on.
TEST(TempFileGuard, AnIgnoredSignalIsLeftAlone) {
  char tmpl[] = "/tmp/hopwise-tempfiles-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGHUP, SIG_IGN);
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(::openat(dirFd, ".tracked", O_CREAT | O_WRONLY, 0644));
    TempFileGuard tracked(dirFd, ".tracked");
    ::raise(SIGHUP);
    ::_exit(fs::exists(dir + "/.tracked") ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace diag
