// The journal file: its lines, the lock, the syncs, and reading it back.
#include "report/watch_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "report/paths.h"
#include "text/strings.h"

namespace diag {
namespace {

constexpr std::string_view kHeader = "hopwise-watch-journal 1\n";

uint32_t fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::string sealed(std::string body) {
  char sum[16];
  std::snprintf(sum, sizeof sum, "\t#%08x\n", fnv1a(body));
  return body + sum;
}

void appendNumber(std::string& out, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string_view s(buf);
  while (s.size() > 1 && s.back() == '0') s.remove_suffix(1);  // 12.30 -> 12.3, 12.00 -> 12.
  if (s.back() == '.') s.remove_suffix(1);
  out += s;
}

MaybeError writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error("journal: " + ErrnoText(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (true) {
    const std::size_t next = s.find(sep, at);
    parts.push_back(s.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return parts;
    at = next + 1;
  }
}

template <class T>
bool number(std::string_view s, T& out) {
  if (s.empty()) return false;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// One checked line, without its line end, into `round` or a pause time.
bool readLine(std::string_view line, JournalContents& out) {
  const std::size_t mark = line.rfind("\t#");
  if (mark == std::string_view::npos || line.size() != mark + 10) return false;
  uint32_t sum = 0;
  const std::string_view hex = line.substr(mark + 2);
  if (std::from_chars(hex.data(), hex.data() + hex.size(), sum, 16).ptr != hex.data() + hex.size() ||
      sum != fnv1a(line.substr(0, mark))) {
    return false;
  }
  const std::vector<std::string_view> f = split(line.substr(0, mark), '\t');
  if (f[0] == "P" && f.size() == 2) {
    int64_t at = 0;
    if (!number(f[1], at)) return false;
    out.Pauses.push_back(at);
    return true;
  }
  if (f[0] != "R" || f.size() < 5) return false;
  WatchRound r;
  if (!number(f[1], r.MonoMs) || !number(f[2], r.WallMs) || (f[4] != "0" && f[4] != "1")) return false;
  r.Gateway = f[3] == "-" ? "" : std::string(f[3]);
  r.FromDiagnosis = f[4] == "1";
  for (std::size_t i = 5; i < f.size(); ++i) {
    const std::vector<std::string_view> g = split(f[i], ':');
    if (g.size() != 4 || g[0].empty()) return false;
    GroupRound gr{std::string(g[0]), 0, 0, {}};
    if (!number(g[1], gr.Sent) || !number(g[2], gr.Lost) || gr.Lost > gr.Sent || gr.Lost < 0) return false;
    if (!g[3].empty()) {
      for (std::string_view v : split(g[3], ',')) {
        double rtt = 0;
        if (!number(v, rtt)) return false;
        gr.RTTs.push_back(rtt);
      }
    }
    if (static_cast<int64_t>(gr.RTTs.size()) != gr.Sent - gr.Lost) return false;
    r.Groups.push_back(std::move(gr));
  }
  out.Rounds.push_back(std::move(r));
  return true;
}

MaybeError append(WatchJournal& j, const std::string& line, int64_t monoMs) {
  if (j.Fd < 0) return Error("journal: not open");
  if (j.Bytes + static_cast<int64_t>(line.size()) > j.BudgetBytes) {
    return Error("journal: the watch reached its disk budget");
  }
  if (MaybeError err = writeAll(j.Fd, line)) return err;
  j.Bytes += static_cast<int64_t>(line.size());
  j.Unsynced = true;
  if (monoMs - j.LastSyncMonoMs >= kJournalSyncMs) {
    ::fdatasync(j.Fd);
    j.LastSyncMonoMs = monoMs;
    j.Unsynced = false;
  }
  return std::nullopt;
}

}  // namespace

std::string JournalFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/hopwise-client";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/hopwise-client";
  return "";
}

std::string JournalLine(const WatchRound& round) {
  std::string body = "R\t" + std::to_string(round.MonoMs) + "\t" + std::to_string(round.WallMs) + "\t" +
                     (round.Gateway.empty() ? "-" : round.Gateway) + "\t" + (round.FromDiagnosis ? "1" : "0");
  for (const GroupRound& g : round.Groups) {
    body += "\t" + g.Group + ":" + std::to_string(g.Sent) + ":" + std::to_string(g.Lost) + ":";
    for (std::size_t i = 0; i < g.RTTs.size(); ++i) {
      if (i) body += ',';
      appendNumber(body, g.RTTs[i]);
    }
  }
  return sealed(std::move(body));
}

MaybeError OpenJournal(WatchJournal& j, const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(FolderOf(path), ec);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Error("journal " + path + ": " + ErrnoText(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Error("journal " + path + ": another copy of the program is watching");
    return Error("journal " + path + ": " + ErrnoText(err));
  }
  struct stat st {};
  std::string existing;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    existing.resize(static_cast<std::size_t>(st.st_size));
    if (::pread(fd, existing.data(), existing.size(), 0) != st.st_size) {
      ::close(fd);
      return Error("journal " + path + ": cannot be read");
    }
  }
  if (!existing.empty() && existing.compare(0, kHeader.size(), kHeader) != 0) {
    ::close(fd);
    return Error("journal " + path + ": not a watch journal");
  }
  // A torn last line is cut off, so the next record begins a line of its own.
  const std::size_t whole = existing.empty() ? 0 : existing.rfind('\n') + 1;
  if (whole != existing.size() && ::ftruncate(fd, static_cast<off_t>(whole)) != 0) {
    const int err = errno;
    ::close(fd);
    return Error("journal " + path + ": " + ErrnoText(err));
  }
  if (::lseek(fd, 0, SEEK_END) < 0) {
    ::close(fd);
    return Error("journal " + path + ": " + ErrnoText(errno));
  }
  const int64_t budget = j.BudgetBytes;
  j = WatchJournal{fd, path, static_cast<int64_t>(whole), 0, false, budget};
  if (whole == 0) {
    if (MaybeError err = writeAll(fd, kHeader)) {
      CloseJournal(j);
      return err;
    }
    j.Bytes = static_cast<int64_t>(kHeader.size());
    ::fdatasync(fd);
  }
  return std::nullopt;
}

MaybeError AppendRound(WatchJournal& j, const WatchRound& round) {
  if (round.MonoMs > kMaxWatchMs) return Error("journal: the watch reached its longest length");
  return append(j, JournalLine(round), round.MonoMs);
}

MaybeError AppendPause(WatchJournal& j, int64_t monoMs) {
  return append(j, sealed("P\t" + std::to_string(monoMs)), monoMs);
}

void CloseJournal(WatchJournal& j) {
  if (j.Fd < 0) return;
  if (j.Unsynced) ::fdatasync(j.Fd);
  ::close(j.Fd);  // releases the lock
  j.Fd = -1;
}

MaybeError ReadJournal(const std::string& path, JournalContents& out) {
  out = JournalContents{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error("journal " + path + ": " + ErrnoText(errno));
  std::ostringstream all;
  all << in.rdbuf();
  if (MaybeError err = ParseJournal(all.str(), out)) return Error("journal " + path + ": " + err->message);
  return std::nullopt;
}

MaybeError ParseJournal(std::string_view data, JournalContents& out) {
  out = JournalContents{};
  if (data.substr(0, kHeader.size()) != kHeader) {
    // A crash before the header was whole leaves a journal with nothing in it.
    if (kHeader.substr(0, data.size()) == data) return std::nullopt;
    return Error("not a watch journal");
  }
  std::string_view rest = data.substr(kHeader.size());
  while (true) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;  // the torn last line, if any
    if (!readLine(rest.substr(0, end), out)) ++out.Damaged;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace diag
