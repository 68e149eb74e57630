// The report files: names, folder choice and fallback, permissions, errors.
// "Unwritable" must hold for root too (CI runs as root), so the folders used
// are /sys (creating a file there is refused to everyone), /proc (no such
// file can exist there) and a path below a regular file.
#include "report/report_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>
#include <string>

#include "report/json.h"
#include "report/render.h"
#include "text/i18n.h"

namespace diag {
namespace {

namespace fs = std::filesystem;

// Saves reports with WriteReports into scratch folders and checks names, contents, modes, the
// fallback to the working directory and the reported errors, along with the naming and folder
// helpers. The file name below is what the machine name and start time of sampleReport must
// produce, and file contents are compared with RenderText and EncodeReportJSON run on the same
// report. The ReportFilesTest fixture owns the scratch folder and restores the working directory,
// which tests move to steer the fallback. Tests that need mounts run their body in a child process
// through inPrivateMounts and get its complaints back as text.
const char* kBase = "dorvantex-hopwise-Front_Desk_2-20260810-143000";

Report sampleReport() {
  Report r;
  r.Version = "1.1";
  r.Language = "en";
  r.Customer = "Acme <ops> & co";
  // This and StartLocal decide kBase: the space and the dot each become an underscore, and
  // 14:30:00 becomes 143000. Changing either one means changing kBase too.
  r.Machine = "Front Desk.2";
  r.System = "linux/amd64";
  r.StartUTC = "2026-08-10 17:30:00 UTC";
  r.StartLocal = "2026-08-10 14:30:00";
  r.LocalZone = "-03";
  r.DurationS = 12.5;
  r.OverallState = "OK";
  return r;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// An encoding error fails the calling test, since the text returned would then be no use as an
// expected value. It therefore suits only reports whose numbers can all be encoded.
std::string expectedJSON(const Report& r) {
  std::string json;
  EXPECT_FALSE(EncodeReportJSON(r, json));
  return json;
}

// std::tm counts years from 1900 and months from 0, so August 2026 is stored as 126 and 7. The
// weekday and day of the year stay zero.
std::tm tmOf(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

// Takes the stamp from DefaultBasename itself, so it has the same form as in the file names. The
// prefix removed is the one for a machine called "m".
std::string stampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return DefaultBasename("m", t).substr(std::string("dorvantex-hopwise-m-").size());
}

// Lists bare names of one level, links included and not followed. A set makes comparisons
// independent of the order in which the folder is read.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A scratch folder, and the working directory put back afterwards.
class ReportFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLang("en");
    char tmpl[] = "/tmp/hopwise-files-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array and not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    oldCwd_ = fs::current_path();
  }
  void TearDown() override {
    // Leaves the scratch folder before deleting it, since a test may have made it the working
    // directory. The error code below keeps a failed clean-up from throwing.
    fs::current_path(oldCwd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A folder whose files cannot be created by anyone, root included: /sys
  // refuses new files (permission denied, or read-only file system where it
  // is mounted read-only). Sets lockedReason_ to the reason the error shows.
  std::string lockedDir() {
    const std::string probe = "/sys/hopwise-probe";
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    // The folder took the file, so it is not locked for this user. The probe is removed and an
    // empty name tells the caller to skip its test.
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      return "";
    }
    // errno still holds the reason of the failed open, as no other call has run since. For a
    // reason not listed here the text stays empty, and the caller then checks only the start of
    // the message.
    switch (errno) {
      case EACCES: lockedReason_ = "permission denied"; break;
      case EROFS: lockedReason_ = "read-only file system"; break;
      case ENOENT: lockedReason_ = "no such file or directory"; break;
      default: lockedReason_ = ""; break;
    }
    return "/sys";
  }

  std::string dir_;
  std::string lockedReason_;
  fs::path oldCwd_;
};

// ASCII letters, digits, hyphen and underscore stay; a dot does not. A valid character becomes one
// underscore however many bytes it has, while bytes that form none become one each: the two bytes
// of an accented letter give "_", but a three-byte sign cut after two gives "__". An empty name
// becomes "machine".
TEST(SanitizeTest, OneUnderscorePerCharacter) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Front Desk.2", "Front_Desk_2"},
      {"", "machine"},
      {"host-01", "host-01"},
      {"a_b", "a_b"},
      {"caf\xC3\xA9", "caf_"},                  // two-byte letter
      {"\xE2\x82\xAC" "x", "_x"},               // three-byte sign
      {"\xF0\x9F\x98\x80", "_"},                // four-byte character
      {"\xff\xfe", "__"},                       // bytes that start nothing
      {"\xE2\x82", "__"},                       // cut-off sequence: one per byte
      {"\xC0\xAF", "__"},                       // overlong slash
      {"../etc/passwd", "___etc_passwd"},       // no path parts survive
      {"a\nb\tc\x7f", "a_b_c_"},
  };
  for (const Case& tc : cases) EXPECT_EQ(Sanitize(tc.in), tc.want) << tc.in;
}

// The machine name is sanitised inside the call, and date and time parts are padded with zeros: 2
// January 2027, 3:04:05 gives 20270102-030405.
TEST(DefaultBasenameTest, MachineAndStamp) {
  EXPECT_EQ(DefaultBasename("Front Desk.2", tmOf(2026, 8, 10, 14, 30, 0)), kBase);
  EXPECT_EQ(DefaultBasename("", tmOf(2027, 1, 2, 3, 4, 5)),
            "dorvantex-hopwise-machine-20270102-030405");
  EXPECT_EQ(DefaultBasename("x", tmOf(2026, 12, 31, 23, 59, 59)),
            "dorvantex-hopwise-x-20261231-235959");
}

TEST_F(ReportFilesTest, WritesBothFilesWholeWith0644) {
  // The mask belongs to the process. It is fixed so that the expected mode does not depend on the
  // caller's setting, and put back before the first assertion that could leave the test.
  const mode_t old = umask(022);
  const Report r = sampleReport();
  const SavedReports s = WriteReports(dir_, r);
  umask(old);
  ASSERT_FALSE(s.err) << s.err->message;
  EXPECT_EQ(s.TxtPath, dir_ + "/" + kBase + ".txt");
  EXPECT_EQ(s.JSONPath, dir_ + "/" + kBase + ".json");
  EXPECT_EQ(readFile(s.TxtPath), RenderText(r));
  EXPECT_EQ(readFile(s.JSONPath), expectedJSON(r));
  for (const std::string& p : {s.TxtPath, s.JSONPath}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << p;
  }
}

// A name that anything has is never replaced: the next export of the same
// run takes the next suffix, for all its files at once, also when only one
// of them (the picture, say) is left from an earlier export.
TEST_F(ReportFilesTest, TakenNamesAreNeverReplaced) {
  const Report r = sampleReport();
  const std::string base = dir_ + "/" + kBase;
  const SavedReports first = WriteReports(dir_, r);
  ASSERT_FALSE(first.err) << first.err->message;
  std::ofstream(first.TxtPath, std::ios::binary) << "earlier txt";
  std::ofstream(first.JSONPath, std::ios::binary) << "earlier json";

  const SavedReports second = WriteReports(dir_ + "/", r);  // a trailing slash joins the same
  ASSERT_FALSE(second.err) << second.err->message;
  EXPECT_EQ(second.TxtPath, base + "-2.txt");
  EXPECT_EQ(second.JSONPath, base + "-2.json");
  EXPECT_EQ(readFile(first.TxtPath), "earlier txt");
  EXPECT_EQ(readFile(first.JSONPath), "earlier json");
  EXPECT_EQ(readFile(second.TxtPath), RenderText(r));
  EXPECT_EQ(readFile(second.JSONPath), expectedJSON(r));

  // -3 holds only a picture, -4 only a folder at the .json name: both skipped.
  std::ofstream(base + "-3.png") << "a picture";
  fs::create_directory(base + "-4.json");
  const SavedReports fifth = WriteReports(dir_, r);
  ASSERT_FALSE(fifth.err) << fifth.err->message;
  EXPECT_EQ(fifth.TxtPath, base + "-5.txt");
  EXPECT_EQ(fifth.JSONPath, base + "-5.json");
  EXPECT_EQ(readFile(base + "-3.png"), "a picture");
  EXPECT_EQ(entries(dir_).size(), 8u) << "nothing but the files named here";

  // The picture of an export is a new file too.
  EXPECT_FALSE(WriteNewFile(base + "-5.png", "png"));
  const MaybeError again = WriteNewFile(base + "-5.png", "other");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->message, "open " + base + "-5.png: file exists");
  EXPECT_EQ(readFile(base + "-5.png"), "png");
}

// Two copies of the program exporting the same run in the same second, many
// times over: every export gets names of its own, no file is replaced, and
// a .txt and a .json that share a name come from the same export. Threads
// and processes both: the claim must hold between processes, not only
// through anything the process shares.
TEST_F(ReportFilesTest, TwoCopiesExportingAtOnceNeverShareOrReplace) {
  constexpr int kRounds = 40;
  const auto exportAs = [](const std::string& dir, const std::string& who) {
    Report r = sampleReport();
    r.Customer = who;  // tells the two copies' documents apart
    return WriteReports(dir, r);
  };
  const auto check = [&](const std::string& dir, const std::vector<std::string>& whos,
                         const std::vector<SavedReports>& saved) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < saved.size(); ++i) {
      ASSERT_FALSE(saved[i].err) << saved[i].err->message;
      names.insert(saved[i].TxtPath);
      Report r = sampleReport();
      r.Customer = whos[i];
      EXPECT_EQ(readFile(saved[i].TxtPath), RenderText(r)) << saved[i].TxtPath;
      EXPECT_EQ(readFile(saved[i].JSONPath), expectedJSON(r)) << saved[i].JSONPath;
    }
    EXPECT_EQ(names.size(), saved.size()) << "two exports under one name";
    EXPECT_EQ(entries(dir).size(), 2 * saved.size()) << "a temporary file left behind";
  };

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string dir = dir_ + "/threads-" + std::to_string(round);
    fs::create_directory(dir);
    std::vector<SavedReports> saved(2);
    std::thread a([&] { saved[0] = exportAs(dir, "copy A"); });
    std::thread b([&] { saved[1] = exportAs(dir, "copy B"); });
    a.join();
    b.join();
    check(dir, {"copy A", "copy B"}, saved);
  }

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("process round " + std::to_string(round));
    const std::string dir = dir_ + "/procs-" + std::to_string(round);
    fs::create_directory(dir);
    // Each child writes the paths it got to a pipe: "<txt>\n<json>\n".
    std::vector<SavedReports> saved(2);
    pid_t pids[2];
    int reads[2];
    for (int i = 0; i < 2; ++i) {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      pids[i] = ::fork();
      ASSERT_GE(pids[i], 0);
      if (pids[i] == 0) {
        ::close(fds[0]);
        const SavedReports s = exportAs(dir, i == 0 ? "copy A" : "copy B");
        const std::string line = s.err ? "error: " + s.err->message + "\n\n" : s.TxtPath + "\n" + s.JSONPath + "\n";
        (void)!::write(fds[1], line.data(), line.size());
        ::_exit(0);
      }
      ::close(fds[1]);
      reads[i] = fds[0];
    }
    for (int i = 0; i < 2; ++i) {
      std::string got;
      char buf[4096];
      for (ssize_t n; (n = ::read(reads[i], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
      ::close(reads[i]);
      int status = 0;
      ::waitpid(pids[i], &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      const std::size_t nl = got.find('\n');
      ASSERT_NE(nl, std::string::npos) << got;
      ASSERT_NE(got.rfind("error: ", 0), 0u) << got;
      saved[i].TxtPath = got.substr(0, nl);
      saved[i].JSONPath = got.substr(nl + 1, got.size() - nl - 2);
    }
    check(dir, {"copy A", "copy B"}, saved);
  }
}

TEST_F(ReportFilesTest, StampComesFromStartLocalElseNow) {
  struct Case {
    const char* startLocal;
    const char* stamp;  // nullptr: the current local time
  } cases[] = {
      {"2026-08-10 14:30:00", "20260810-143000"},
      {"2024-02-29 23:59:59", "20240229-235959"},
      {"", nullptr},
      {"2026-02-29 10:00:00", nullptr},
      {"2026-13-01 10:00:00", nullptr},
      {"2026-08-10 24:00:00", nullptr},
      {"2026-08-10T14:30:00", nullptr},
      {"2026-08-10 14:30:00 UTC", nullptr},
      {"2026-8-10 14:30:00", nullptr},
      {"yesterday", nullptr},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.startLocal);
    Report r = sampleReport();
    r.Machine = "m";
    r.StartLocal = tc.startLocal;
    const std::string before = stampNow();
    const SavedReports s = WriteReports(dir_, r);
    const std::string after = stampNow();
    ASSERT_FALSE(s.err);
    fs::remove(s.TxtPath);  // the next case's name is free again, without a suffix
    fs::remove(s.JSONPath);
    const std::string name = fs::path(s.TxtPath).stem().string();
    const std::string stamp = name.substr(std::string("dorvantex-hopwise-m-").size());
    if (tc.stamp) {
      EXPECT_EQ(stamp, tc.stamp);
    } else {
      EXPECT_TRUE(stamp == before || stamp == after) << stamp << " not in [" << before << ", " << after << "]";
    }
  }
}

TEST_F(ReportFilesTest, UnwritableFolderFallsBackToWorkingDirectory) {
  const std::string locked = lockedDir();
  if (locked.empty()) GTEST_SKIP() << "/sys accepts new files here";
  // The fallback goes to the working directory, so that is pointed at the scratch folder, where
  // the files can be checked and are cleaned up.
  fs::current_path(dir_);
  const Report r = sampleReport();
  const SavedReports s = WriteReports(locked, r);
  ASSERT_FALSE(s.err) << s.err->message;
  EXPECT_EQ(s.TxtPath, dir_ + "/" + kBase + ".txt");
  EXPECT_EQ(s.JSONPath, dir_ + "/" + kBase + ".json");
  EXPECT_EQ(readFile(s.TxtPath), RenderText(r));
  EXPECT_EQ(readFile(s.JSONPath), expectedJSON(r));
}

TEST_F(ReportFilesTest, FolderBelowARegularFileFallsBackToo) {
  // A path below a regular file can never be a folder, not even for root, so this case needs no
  // probing of /sys and is not skipped.
  const std::string file = dir_ + "/plain";
  std::ofstream(file) << "x";
  const std::string cwd = dir_ + "/cwd";
  fs::create_directory(cwd);
  fs::current_path(cwd);
  const SavedReports s = WriteReports(file + "/sub", sampleReport());
  ASSERT_FALSE(s.err) << s.err->message;
  EXPECT_EQ(s.TxtPath, cwd + "/" + kBase + ".txt");
  EXPECT_TRUE(fs::exists(s.JSONPath));
}

TEST_F(ReportFilesTest, BothUnwritableReportsTheSecondError) {
  const std::string locked = lockedDir();
  if (locked.empty()) GTEST_SKIP() << "/sys accepts new files here";
  // The second attempt fails too, because no file can be created here. Both paths and the message
  // then name this folder and not the one first asked for.
  fs::current_path("/proc");
  const SavedReports s = WriteReports(locked, sampleReport());
  ASSERT_TRUE(s.err);
  EXPECT_EQ(s.TxtPath, std::string("/proc/") + kBase + ".txt");
  EXPECT_EQ(s.JSONPath, std::string("/proc/") + kBase + ".json");
  EXPECT_EQ(s.err->message, "open /proc/" + std::string(kBase) + ".txt: no such file or directory");
}

TEST_F(ReportFilesTest, WithoutAWorkingDirectoryTheFirstErrorStands) {
  const std::string locked = lockedDir();
  if (locked.empty()) GTEST_SKIP() << "/sys accepts new files here";
  const std::string gone = dir_ + "/gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);  // getcwd now fails
  const SavedReports s = WriteReports(locked, sampleReport());
  ASSERT_TRUE(s.err);
  // With no folder to fall back to, the paths and the message keep naming the folder that was
  // asked for.
  EXPECT_EQ(s.TxtPath, "/sys/" + std::string(kBase) + ".txt");
  const std::string prefix = "open /sys/" + std::string(kBase) + ".txt: ";
  EXPECT_EQ(s.err->message.substr(0, prefix.size()), prefix);
  if (!lockedReason_.empty()) {
    EXPECT_EQ(s.err->message, prefix + lockedReason_);
  }
}

TEST_F(ReportFilesTest, NumberThatCannotBeEncodedSkipsOnlyTheJson) {
  Report r = sampleReport();
  // JSON has no number for NaN, so the encoding fails and no .json file appears, while the text
  // report has no such limit and is saved whole.
  r.DurationS = std::nan("");
  const SavedReports s = WriteReports(dir_, r);
  ASSERT_TRUE(s.err);
  EXPECT_EQ(readFile(s.TxtPath), RenderText(r));
  EXPECT_FALSE(fs::exists(s.JSONPath));
}

TEST_F(ReportFilesTest, EmptyFolderMeansTheExecutablesFolder) {
  const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
  Report r = sampleReport();
  // The process id keeps test runs side by side from sharing a file name in the build folder,
  // where they would overwrite and delete each other's reports.
  r.Machine = "hopwise-files-test-" + std::to_string(::getpid());
  fs::current_path(dir_);
  const SavedReports s = WriteReports("", r);
  const bool wroteNextToExe = fs::path(s.TxtPath).parent_path() == exeDir;
  std::error_code ec;
  // Removed before any assertion, since a failing one would leave the test with the files still
  // next to the executable, outside the folder TearDown clears.
  fs::remove(s.TxtPath, ec);
  fs::remove(s.JSONPath, ec);
  ASSERT_FALSE(s.err) << s.err->message;
  // A read-only build folder would send the files to the working directory instead.
  if (!wroteNextToExe) GTEST_SKIP() << "executable folder not writable: " << s.TxtPath;
  EXPECT_EQ(fs::path(s.JSONPath).parent_path(), exeDir);
}

TEST_F(ReportFilesTest, HostileTextsSaveInsideTheFolder) {
  Report r = sampleReport();
  // Host names stop at 64 bytes, so the name stays within a file name's limit.
  r.Machine = "../../" + std::string(54, '\xC3') + "\n\x01/x";
  // The length is given because the text starts with a zero byte; without it the string would end
  // there and be empty.
  r.Customer = std::string("\0\x1b[2J", 5) + std::string(20000, 'c');
  // Not a valid time, so the file name takes the current one. That is why only the folder is
  // checked below and not the full name.
  r.StartLocal = "\xff\xfe";
  const SavedReports s = WriteReports(dir_, r);
  ASSERT_FALSE(s.err) << s.err->message;
  // Had a slash from the machine name survived, the parent folder would be a different one.
  EXPECT_EQ(fs::path(s.TxtPath).parent_path(), fs::path(dir_));
  EXPECT_EQ(fs::path(s.JSONPath).parent_path(), fs::path(dir_));
  EXPECT_EQ(readFile(s.TxtPath), RenderText(r));
}



// Runs `body` in a child process with a mount namespace of its own, so the
// mounts it makes vanish with it. Returns what the child found wrong ("" for
// nothing), or why it could not run.
std::string inPrivateMounts(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::string problems;
    // A new mount namespace alone is not enough: mounts copied into it may still be shared with
    // the original, so all of them are made private first. Otherwise a mount made by the body
    // could appear outside as well.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      problems = std::string("no private mount namespace: ") + std::strerror(errno);
    } else {
      // Problems come back as text because a failed assertion in the child would not be seen by
      // the parent. The child then leaves through _exit, so it does not run the remaining tests a
      // second time.
      problems = body();
    }
    (void)!::write(pipeFds[1], problems.data(), problems.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string out;
  char buf[4096];
  // The loop ends once no process holds the write end, which is why the parent has closed its own
  // copy. Reading before waiting also matters: a child with more text than the pipe holds would
  // block in write while the parent waited for it.
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that crashed may have written nothing, and an empty result means success, so the
  // failure is added to the text.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += " (child failed)";
  return out;
}

TEST_F(ReportFilesTest, ModeFollowsTheUmaskAsBefore) {
  // The mode is 0644 less the bits of the mask: with 027 that is 0640. Masks 002 and 0 both leave
  // 0644, so write permission for others is never given. Each round saves over the files of the
  // one before, so a rewrite takes on the new mode: 0600 becomes 0640 in the second round.
  struct Case {
    mode_t mask, mode;
  } cases[] = {{077, 0600}, {027, 0640}, {002, 0644}, {0, 0644}};
  for (const Case& tc : cases) {
    const mode_t old = umask(tc.mask);
    const SavedReports s = WriteReports(dir_, sampleReport());
    umask(old);
    ASSERT_FALSE(s.err) << s.err->message;
    for (const std::string& p : {s.TxtPath, s.JSONPath}) {
      struct stat st {};
      ASSERT_EQ(::stat(p.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, tc.mode) << "umask " << std::oct << tc.mask << " " << p;
    }
  }
}

// A full disk in the middle of a save: the earlier report of the same name is
// still whole afterwards, and no partial or temporary file is left.
TEST_F(ReportFilesTest, FullFileSystemKeepsTheEarlierReportWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string dir = dir_;
  const std::string problems = inPrivateMounts([dir]() -> std::string {
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
      return std::string("tmpfs: ") + std::strerror(errno);
    if (::chdir(dir.c_str()) != 0) return "chdir failed";  // the fallback is full too
    const Report earlier = sampleReport();
    const SavedReports first = WriteReports(dir, earlier);
    if (first.err) return "earlier save failed: " + first.err->message;
    const std::string txt = readFile(first.TxtPath), json = readFile(first.JSONPath);

    Report bigger = sampleReport();
    bigger.Customer = std::string(200000, 'c');  // more than the file system holds
    const SavedReports second = WriteReports(dir, bigger);
    std::string out;
    if (!second.err) out += "no error reported; ";
    else if (second.err->message.find("no space left on device") == std::string::npos)
      out += "unexpected error: " + second.err->message + "; ";
    if (readFile(first.TxtPath) != txt) out += ".txt changed; ";
    if (readFile(first.JSONPath) != json) out += ".json changed; ";
    const std::set<std::string> want = {fs::path(first.TxtPath).filename().string(),
                                        fs::path(first.JSONPath).filename().string()};
    if (entries(dir) != want) out += "other files left behind; ";
    return out;
  });
  EXPECT_EQ(problems, "");
}

// A link planted at a report's own name is neither followed nor replaced,
// whether its target exists or not: the name counts as taken and the export
// goes to the next one.
TEST_F(ReportFilesTest, LinkAtTheFinalNameIsNotWrittenThrough) {
  for (const char* ext : {".txt", ".json", ".png"}) {
    for (bool targetExists : {true, false}) {
      SCOPED_TRACE(std::string(ext) + (targetExists ? " existing target" : " dangling"));
      for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
      const std::string victim = dir_ + "/victim";
      if (targetExists) std::ofstream(victim) << "precious";
      const std::string link = dir_ + "/" + kBase + ext;
      fs::create_symlink(victim, link);

      const SavedReports s = WriteReports(dir_, sampleReport());
      ASSERT_FALSE(s.err) << s.err->message;
      EXPECT_EQ(s.TxtPath, dir_ + "/" + kBase + "-2.txt");
      EXPECT_EQ(s.JSONPath, dir_ + "/" + kBase + "-2.json");
      EXPECT_TRUE(fs::is_symlink(link));
      if (targetExists) {
        EXPECT_EQ(readFile(victim), "precious");
      } else {
        EXPECT_FALSE(fs::exists(victim));
      }
      EXPECT_EQ(entries(dir_).size(), targetExists ? 4u : 3u);
    }
  }
}

TEST_F(ReportFilesTest, LinksAtGuessableTemporaryNamesAreLeftAlone) {
  const std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "precious";
  std::set<std::string> planted;
  for (const char* ext : {".txt", ".json"}) {
    const std::string name = std::string(kBase) + ext;
    for (const std::string& guess :
         {name + ".tmp", "." + name + ".tmp", name + "~", "." + name, name + ".new", "." + name + ".swp"}) {
      fs::create_symlink(victim, dir_ + "/" + guess);
      planted.insert(guess);
    }
  }
  const Report r = sampleReport();
  const SavedReports s = WriteReports(dir_, r);
  ASSERT_FALSE(s.err) << s.err->message;
  EXPECT_EQ(readFile(victim), "precious");
  EXPECT_EQ(readFile(s.TxtPath), RenderText(r));
  EXPECT_EQ(readFile(s.JSONPath), expectedJSON(r));
  // The planted links, their target and the two reports are all that may remain. A temporary file
  // left behind under a name not guessed here would also fail the comparison.
  std::set<std::string> want = planted;
  want.insert({"victim", std::string(kBase) + ".txt", std::string(kBase) + ".json"});
  EXPECT_EQ(entries(dir_), want);
  for (const std::string& guess : planted) EXPECT_TRUE(fs::is_symlink(dir_ + "/" + guess)) << guess;
}

TEST_F(ReportFilesTest, SystemFolders) {
  struct Case {
    std::string dir;
    bool system;
  } cases[] = {
      {"/usr/bin", true},         {"/usr/local/bin", true}, {"/usr", true},
      {"/bin", true},             {"/sbin", true},          {"/opt/hopwise/bin", true},
      {"/usrx-not-there", false}, {"/optimum-not-there", false}, {dir_, false},
  };
  // A listed folder covers what lies below it, but only at a whole path part: /usr covers
  // /usr/local/bin, and not a folder whose name merely starts with "usr".
  for (const Case& tc : cases) EXPECT_EQ(IsSystemFolder(tc.dir), tc.system) << tc.dir;
  if (::geteuid() == 0) {
    const std::string foreign = dir_ + "/foreign";
    fs::create_directory(foreign);
    // Giving a folder away needs root, hence the check above. The new owner differs from the user
    // running the test, and that alone makes it a system folder.
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(IsSystemFolder(foreign)) << "a folder owned by another user";
  }
}

// Installed under /opt and run by root from a working directory: the reports
// land in the working directory, not next to the program. The test program
// copies itself onto a small file system mounted over /opt in a private
// mount namespace and runs the check below from there.
TEST_F(ReportFilesTest, RootRunFromAnInstallFolderSavesInTheWorkingDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting over /opt needs root";
  const std::string cwd = dir_;
  const std::string problems = inPrivateMounts([cwd]() -> std::string {
    // Hides the real /opt for the child only, so the copy never reaches the machine's own folder.
    if (::mount("tmpfs", "/opt", "tmpfs", 0, "size=64m") != 0)
      return std::string("tmpfs on /opt: ") + std::strerror(errno);
    std::error_code ec;
    fs::copy_file("/proc/self/exe", "/opt/hopwise-report-files-test", ec);
    if (ec) return "copy: " + ec.message();
    fs::permissions("/opt/hopwise-report-files-test", fs::perms::owner_all);
    if (::chdir(cwd.c_str()) != 0) return "chdir failed";
    // The program's folder follows from the executable being run, so a new process has to start
    // from the copy. The filter limits it to one test, and the variable set in the child keeps
    // that test from skipping itself.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("HOPWISE_INSTALLED_COPY", "1", 1);
      const char* argv[] = {"/opt/hopwise-report-files-test",
                            "--gtest_filter=InstalledCopy.SavesInTheWorkingDirectory", nullptr};
      ::execv(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Also covers a copy that could not be started, since the child then exits with 127.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the installed copy failed its check";
    if (entries("/opt") != std::set<std::string>{"hopwise-report-files-test"})
      return "a file landed next to the program";
    return "";
  });
  EXPECT_EQ(problems, "");
  // The scratch folder lies outside the mounted /opt, so files the copy saved there remain after
  // the child's mounts are gone.
  EXPECT_TRUE(fs::exists(dir_ + "/" + kBase + ".txt"));
  EXPECT_TRUE(fs::exists(dir_ + "/" + kBase + ".json"));
}

// Runs only inside the copy started by the test above.
TEST(InstalledCopy, SavesInTheWorkingDirectory) {
  if (!std::getenv("HOPWISE_INSTALLED_COPY")) GTEST_SKIP() << "runs inside the installed copy only";
  const std::string cwd = fs::current_path().string();
  // The copy lies below /opt, which counts as a system folder, so the working directory is chosen.
  // The save below passes an empty folder name and must arrive at the same choice.
  EXPECT_EQ(ReportFolder(), cwd);
  const SavedReports s = WriteReports("", sampleReport());
  ASSERT_FALSE(s.err) << s.err->message;
  EXPECT_EQ(s.TxtPath, cwd + "/" + kBase + ".txt");
  EXPECT_EQ(s.JSONPath, cwd + "/" + kBase + ".json");
}

}  // namespace
}  // namespace diag
