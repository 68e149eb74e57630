// The start stamp and the machine's name.
#include "engine/start_stamp.h"

#include <sys/utsname.h>

#include <ctime>

namespace diag {
namespace {

std::string formatTime(const std::tm& tm, const char* fmt) {
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

}  // namespace

StartStamp StampOf(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  tzset();
  std::tm utc{}, local{};
  gmtime_r(&t, &utc);
  localtime_r(&t, &local);
  return StartStamp{formatTime(utc, "%Y-%m-%d %H:%M:%S") + " UTC", formatTime(local, "%Y-%m-%d %H:%M:%S"),
                    formatTime(local, "%Z")};
}

std::string HostName() {
  utsname u{};
  if (uname(&u) != 0) return {};
  return u.nodename;
}

}  // namespace diag
