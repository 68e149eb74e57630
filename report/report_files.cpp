// The two report files side by side: the .txt document and the .json record,
// named after the machine and the run's local start time, written next to the
// executable with the working directory as the fallback folder.
#include "report/report_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "report/json.h"
#include "report/paths.h"
#include "report/render.h"
#include "text/format.h"
#include "text/strings.h"
#include "text/utf8.h"

namespace fs = std::filesystem;

namespace diag {
namespace {

Error fileError(const char* op, const std::string& path, int err) {
  return Error(std::string(op) + " " + path + ": " + ErrnoText(err));
}

// A name nobody can guess ahead of time, so nothing can be planted there:
// ".<final name>.<16 random hex digits>" in the same folder as the final
// file, which keeps the rename on one file system.
std::string temporaryName(const std::string& finalName) {
  static constexpr char kHex[] = "0123456789abcdef";
  unsigned char random[8] = {};
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  std::string out = "." + finalName + ".";
  for (unsigned char b : random) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

// Why the final name cannot be replaced, or "" when it can: it is missing
// or a regular file. A link is never followed and never replaced, so a link
// planted in a shared folder cannot turn the save into a write elsewhere.
std::string refusal(int dirFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? std::string() : ErrnoText(errno);
  }
  if (S_ISREG(st.st_mode)) return "";
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (S_ISDIR(st.st_mode)) return ErrnoText(EISDIR);
  return "not a regular file";
}

MaybeError writeAll(int fd, std::string_view data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fileError("write", path, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& value) {
  value = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads "YYYY-MM-DD HH:MM:SS" (the form the run writes StartLocal in) into a
// broken-down local time; rejects any other text and impossible dates.
bool parseLocal(std::string_view s, std::tm& out) {
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' ||
      s[16] != ':')
    return false;
  int y, mo, d, h, mi, se;
  if (!digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) ||
      !digits(s, 11, 2, h) || !digits(s, 14, 2, mi) || !digits(s, 17, 2, se))
    return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12) return false;
  const int monthDays = kDays[mo - 1] + (mo == 2 && leapYear(y) ? 1 : 0);
  if (d < 1 || d > monthDays || h > 23 || mi > 59 || se > 59) return false;
  out = std::tm{};
  out.tm_year = y - 1900;
  out.tm_mon = mo - 1;
  out.tm_mday = d;
  out.tm_hour = h;
  out.tm_min = mi;
  out.tm_sec = se;
  out.tm_isdst = -1;
  return true;
}

std::tm nowLocal() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

}  // namespace

// Into a fresh temporary file of the same folder (0644 before the umask),
// flushed to disk, then renamed over the final name and the folder flushed
// too. Until the rename an earlier file of that name stays as it was; on any
// failure the temporary file is removed, so no partial or empty file is left.
// Errors name the final path, the one the user knows.
MaybeError WriteWholeFile(const std::string& path, std::string_view data) {
  // Split as written, not cleaned: "link/.." must mean what the file
  // system says it means.
  const fs::path split(path);
  const std::string folder = split.has_parent_path() ? split.parent_path().string() : ".";
  const std::string name = split.filename().string();
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return fileError("open", path, errno);

  MaybeError err;
  if (const std::string why = refusal(dirFd, name); !why.empty()) {
    ::close(dirFd);
    return Error("open " + path + ": " + why);
  }

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    tmp = temporaryName(name);
    fd = ::openat(dirFd, tmp.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    err = fileError("open", path, errno);
    ::close(dirFd);
    return err;
  }

  err = writeAll(fd, data, path);
  if (!err && ::fsync(fd) != 0) err = fileError("write", path, errno);
  // A failed close can be the first sign of lost data (NFS, quotas).
  if (::close(fd) != 0 && !err) err = fileError("close", path, errno);
  if (!err) {
    // Checked again just before the rename: a link planted meanwhile stays.
    if (const std::string why = refusal(dirFd, name); !why.empty()) {
      err = Error("open " + path + ": " + why);
    } else if (::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) {
      err = fileError("rename", path, errno);
    }
  }
  if (err) {
    ::unlinkat(dirFd, tmp.c_str(), 0);
  } else {
    (void)::fsync(dirFd);  // the new name itself reaches the disk
  }
  ::close(dirFd);
  return err;
}

std::string Sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // One "_" per character: a whole valid UTF-8 sequence, or a single byte
    // that does not start one.
    out += '_';
    i += DecodeUtf8(text, i).size;
  }
  if (out.empty()) return "machine";
  return out;
}

std::string DefaultBasename(const std::string& machine, const std::tm& t) {
  return Sprintf("dorvantex-hopwise-%s-%04d%02d%02d-%02d%02d%02d", Sanitize(machine),
                 t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

bool IsSystemFolder(const std::string& dir) {
  for (std::string_view root : {"/usr", "/bin", "/sbin", "/opt"}) {
    if (dir.compare(0, root.size(), root) == 0 &&
        (dir.size() == root.size() || dir[root.size()] == '/'))
      return true;
  }
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && st.st_uid != ::geteuid();
}

std::string ReportFolder() {
  const std::string exe = ExecutableDirectory();
  if (!exe.empty() && !IsSystemFolder(exe)) return exe;
  const std::string cwd = WorkingDirectory();
  return cwd.empty() ? exe : cwd;
}

SavedReports WriteReports(const std::string& dir, const Report& report) {
  const std::string folder = dir.empty() ? ReportFolder() : dir;

  std::tm stamp{};
  if (!parseLocal(report.StartLocal, stamp)) stamp = nowLocal();
  const std::string base = DefaultBasename(report.Machine, stamp);

  SavedReports out;
  out.TxtPath = join(folder, base + ".txt");
  out.JSONPath = join(folder, base + ".json");

  const std::string text = RenderText(report);
  MaybeError textErr = WriteWholeFile(out.TxtPath, text);
  if (textErr) {
    const std::string cwd = WorkingDirectory();
    if (!cwd.empty()) {
      out.TxtPath = join(cwd, base + ".txt");
      out.JSONPath = join(cwd, base + ".json");
      textErr = WriteWholeFile(out.TxtPath, text);
    }
  }

  std::string json;
  MaybeError jsonErr = EncodeReportJSON(report, json);
  if (!jsonErr) jsonErr = WriteWholeFile(out.JSONPath, json);

  out.err = textErr ? textErr : jsonErr;
  return out;
}

}  // namespace diag
