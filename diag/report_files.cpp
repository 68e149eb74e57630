// The two report files side by side: the .txt document and the .json record,
// named after the machine and the run's local start time, written next to the
// executable with the working directory as the fallback folder.
#include "diag/report_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "diag/format.h"
#include "diag/json.h"
#include "diag/render.h"

namespace diag {
namespace {

// The system's reason in the lower-case form the file errors use
// ("permission denied", "no such file or directory").
std::string reason(int err) {
  char buf[256];
  const char* msg = strerror_r(err, buf, sizeof buf);
  std::string s = msg ? msg : "unknown error";
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

Error fileError(const char* op, const std::string& path, int err) {
  return Error(std::string(op) + " " + path + ": " + reason(err));
}

// Creates or truncates `path` (0644 before the umask) and writes `data` as
// its whole content.
MaybeError writeFile(const std::string& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return fileError("open", path, errno);
  MaybeError err;
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = fileError("write", path, errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // A failed close can be the first sign of lost data (NFS, quotas).
  if (::close(fd) != 0 && !err) err = fileError("close", path, errno);
  return err;
}

std::string workingDirectory() {
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE || buf.size() > (1u << 20)) return "";
    buf.resize(buf.size() * 2);
  }
}

std::string executableDirectory() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "";
    if (static_cast<std::size_t>(n) < buf.size()) {
      std::string path(buf.data(), static_cast<std::size_t>(n));
      const auto slash = path.rfind('/');
      if (slash == std::string::npos) return "";
      return slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    if (buf.size() > (1u << 20)) return "";
    buf.resize(buf.size() * 2);
  }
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
    std::size_t len = 1;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    bool valid = len > 1 && i + len <= text.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (valid && len >= 3) {
      const unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
      // Overlong forms, surrogates and code points above U+10FFFF.
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
          (c == 0xF4 && c1 > 0x8F))
        valid = false;
    }
    out += '_';
    i += valid ? len : 1;
  }
  if (out.empty()) return "machine";
  return out;
}

std::string DefaultBasename(const std::string& machine, const std::tm& t) {
  return Sprintf("dorvantex-hopwise-%s-%04d%02d%02d-%02d%02d%02d", Sanitize(machine),
                 t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

SavedReports WriteReports(const std::string& dir, const Report& report) {
  std::string folder = dir;
  if (folder.empty()) folder = executableDirectory();
  if (folder.empty()) folder = workingDirectory();

  std::tm stamp{};
  if (!parseLocal(report.StartLocal, stamp)) stamp = nowLocal();
  const std::string base = DefaultBasename(report.Machine, stamp);

  SavedReports out;
  out.TxtPath = join(folder, base + ".txt");
  out.JSONPath = join(folder, base + ".json");

  const std::string text = RenderText(report);
  MaybeError textErr = writeFile(out.TxtPath, text);
  if (textErr) {
    const std::string cwd = workingDirectory();
    if (!cwd.empty()) {
      out.TxtPath = join(cwd, base + ".txt");
      out.JSONPath = join(cwd, base + ".json");
      textErr = writeFile(out.TxtPath, text);
    }
  }

  std::string json;
  MaybeError jsonErr = EncodeReportJSON(report, json);
  if (!jsonErr) jsonErr = writeFile(out.JSONPath, json);

  out.err = textErr ? textErr : jsonErr;
  return out;
}

}  // namespace diag
