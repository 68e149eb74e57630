// The two report files side by side: the .txt document and the .json record,
// named after the machine and the run's local start time, written next to the
// executable with the working directory as the fallback folder.
#include "report/report_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "report/json.h"
#include "report/paths.h"
#include "report/render.h"
#include "report/temp_files.h"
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

// A finished temporary file in a folder, waiting for its name: flushed to
// disk, tracked so that a kill removes it, and removed when the object goes
// unless a name was given to it.
class Staged {
 public:
  Staged() = default;
  Staged(const Staged&) = delete;
  Staged& operator=(const Staged&) = delete;
  ~Staged() { discard(); }

  // Into a fresh temporary file of the folder open as `dirFd` (0644 before
  // the umask). Errors name `shownPath`, the final path the user knows.
  MaybeError write(int dirFd, const std::string& name, std::string_view data,
                   const std::string& shownPath) {
    discard();
    dirFd_ = dirFd;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      tmp_ = temporaryName(name);
      fd = ::openat(dirFd, tmp_.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      tmp_.clear();
      return fileError("open", shownPath, errno);
    }
    guard_.emplace(dirFd, tmp_);
    MaybeError err = writeAll(fd, data, shownPath);
    if (!err && ::fsync(fd) != 0) err = fileError("write", shownPath, errno);
    // A failed close can be the first sign of lost data (NFS, quotas).
    if (::close(fd) != 0 && !err) err = fileError("close", shownPath, errno);
    if (err) discard();
    return err;
  }

  bool ready() const { return !tmp_.empty(); }

  // Gives the file the name `name`, replacing a regular file there: 0 or
  // the errno of the failure.
  int replace(const std::string& name) {
    if (::renameat(dirFd_, tmp_.c_str(), dirFd_, name.c_str()) != 0) return errno;
    named();
    return 0;
  }

  // Gives the file the name `name` only if nothing has it: EEXIST when
  // something does, whatever it is (a link is neither followed nor
  // replaced). A hard link is made and the temporary name removed; where
  // the file system refuses hard links (FAT), a rename that refuses to
  // replace stands in. Never a plain rename, which would replace.
  int claim(const std::string& name) {
    if (::linkat(dirFd_, tmp_.c_str(), dirFd_, name.c_str(), 0) == 0) {
      ::unlinkat(dirFd_, tmp_.c_str(), 0);
      named();
      return 0;
    }
    const int linkErr = errno;
    if (linkErr != EPERM && linkErr != EOPNOTSUPP && linkErr != ENOSYS && linkErr != EMLINK)
      return linkErr;
    if (::renameat2(dirFd_, tmp_.c_str(), dirFd_, name.c_str(), RENAME_NOREPLACE) == 0) {
      named();
      return 0;
    }
    return errno == EINVAL || errno == ENOSYS ? linkErr : errno;
  }

  void discard() {
    if (!tmp_.empty()) ::unlinkat(dirFd_, tmp_.c_str(), 0);
    named();
  }

 private:
  void named() {
    guard_.reset();
    tmp_.clear();
  }

  int dirFd_ = -1;
  std::string tmp_;
  std::optional<TempFileGuard> guard_;
};

// The folder part of a path, open for the *at calls, and the file name.
// Split as written, not cleaned: "link/.." must mean what the file system
// says it means.
struct FolderAndName {
  int dirFd = -1;
  std::string name;
  explicit FolderAndName(const std::string& path) {
    const fs::path split(path);
    const std::string folder = split.has_parent_path() ? split.parent_path().string() : ".";
    name = split.filename().string();
    dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~FolderAndName() {
    if (dirFd >= 0) ::close(dirFd);
  }
  FolderAndName(const FolderAndName&) = delete;
  FolderAndName& operator=(const FolderAndName&) = delete;
};

// Whether anything at all (a file, a link, a folder) has the name.
bool taken(int dirFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// The two ways a file lands under its final name: in place of a regular
// file there (a file the user named), or only where nothing is (an export).
enum class Landing { Replace, New };

MaybeError writeAt(const std::string& path, std::string_view data, Landing landing) {
  const FolderAndName at(path);
  if (at.dirFd < 0) return fileError("open", path, errno);
  if (const std::string why = refusal(at.dirFd, at.name); !why.empty()) {
    return Error("open " + path + ": " + why);
  }
  Staged file;
  if (MaybeError err = file.write(at.dirFd, at.name, data, path)) return err;
  if (landing == Landing::Replace) {
    // Checked again just before the rename: a link planted meanwhile stays.
    if (const std::string why = refusal(at.dirFd, at.name); !why.empty()) {
      return Error("open " + path + ": " + why);
    }
    if (const int e = file.replace(at.name); e != 0) return fileError("rename", path, e);
  } else if (const int e = file.claim(at.name); e != 0) {
    return fileError("open", path, e);
  }
  (void)::fsync(at.dirFd);  // the new name itself reaches the disk
  return std::nullopt;
}

}  // namespace

// Until the rename an earlier file of that name stays as it was; on any
// failure the temporary file is removed, so no partial or empty file is left.
MaybeError WriteWholeFile(const std::string& path, std::string_view data) {
  return writeAt(path, data, Landing::Replace);
}

MaybeError WriteNewFile(const std::string& path, std::string_view data) {
  return writeAt(path, data, Landing::New);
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

std::string WatchBasename(const std::string& machine, const std::tm& t) {
  return Sprintf("dorvantex-hopwise-watch-%s-%04d%02d%02d-%02d%02d%02d", Sanitize(machine),
                 t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::tm StartTimeOf(const std::string& startLocal) {
  std::tm stamp{};
  if (!parseLocal(startLocal, stamp)) stamp = nowLocal();
  return stamp;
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

namespace {

// One export's files in one folder: the .txt and the .json (the .json left
// out when it could not be encoded) under the first base name whose files
// are all free. Both are written to temporary files first; then the .txt
// claims its name, and the .json the same base. Another copy of the program
// saving beside this one cannot claim that .txt any more, so a .json
// that is found taken means its base was taken by something else: the .txt
// goes again and the next base is tried.
SavedReports saveIn(const std::string& folder, const std::string& base, const std::string& text,
                    const std::string* json, bool jsonWithoutText, bool& textFailed) {
  SavedReports out;
  const auto pathsOf = [&](const std::string& b) {
    out.TxtPath = join(folder, b + ".txt");
    out.JSONPath = join(folder, b + ".json");
  };
  pathsOf(base);
  textFailed = true;
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    out.err = fileError("open", out.TxtPath, errno);
    return out;
  }
  Staged txt, jsonFile;
  MaybeError textErr = txt.write(dirFd, base + ".txt", text, out.TxtPath);
  MaybeError jsonErr;
  if (json && (!textErr || jsonWithoutText)) jsonErr = jsonFile.write(dirFd, base + ".json", *json, out.JSONPath);

  bool done = !txt.ready() && !jsonFile.ready();
  for (int n = 1; n <= kMaxNameSuffix && !done; ++n) {
    const std::string b = n == 1 ? base : Sprintf("%s-%d", base, static_cast<int64_t>(n));
    bool free = true;
    for (const char* ext : kReportExtensions) free = free && !taken(dirFd, b + ext);
    if (!free) continue;
    pathsOf(b);
    if (txt.ready()) {
      if (const int e = txt.claim(b + ".txt"); e != 0) {
        if (e == EEXIST) continue;
        textErr = fileError("open", out.TxtPath, e);
        if (!jsonWithoutText) {
          done = true;  // the .json follows the .txt to the working directory
          break;
        }
      }
    }
    if (jsonFile.ready()) {
      if (const int e = jsonFile.claim(b + ".json"); e != 0) {
        if (e == EEXIST) {
          // Taken since it was looked at, by something that is not a copy of
          // this program: the .txt is written again and the next name tried.
          if (!textErr) {
            ::unlinkat(dirFd, (b + ".txt").c_str(), 0);
            textErr = txt.write(dirFd, base + ".txt", text, out.TxtPath);
          }
          continue;
        }
        jsonErr = fileError("open", out.JSONPath, e);
      }
    }
    done = true;
  }
  if (!done) {
    textErr = Error(Sprintf("open %s: every name up to -%d is taken", join(folder, base + ".txt"),
                            static_cast<int64_t>(kMaxNameSuffix)));
  }
  textFailed = textErr.has_value();
  (void)::fsync(dirFd);  // the new names themselves reach the disk
  ::close(dirFd);
  out.err = textErr ? textErr : jsonErr;
  return out;
}

}  // namespace

SavedReports WriteReportFiles(const std::string& dir, const std::string& base, const std::string& text,
                              const std::string* json) {
  const std::string folder = dir.empty() ? ReportFolder() : dir;
  // The working directory stands in for a folder the .txt cannot go to,
  // and the .json follows it there.
  const std::string cwd = WorkingDirectory();
  bool textFailed = false;
  SavedReports out = saveIn(folder, base, text, json, cwd.empty(), textFailed);
  if (textFailed && !cwd.empty()) out = saveIn(cwd, base, text, json, true, textFailed);
  return out;
}

SavedReports WriteReports(const std::string& dir, const Report& report) {
  const std::string base = DefaultBasename(report.Machine, StartTimeOf(report.StartLocal));

  const std::string text = RenderText(report);
  std::string json;
  const MaybeError encodeErr = EncodeReportJSON(report, json);
  SavedReports out = WriteReportFiles(dir, base, text, encodeErr ? nullptr : &json);
  if (!out.err && encodeErr) out.err = encodeErr;
  return out;
}

}  // namespace diag
