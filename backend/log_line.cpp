// The log line: a local time stamp, the message, one write.
#include "backend/log_line.h"

#include <cstdio>
#include <ctime>

namespace app {

void LogLine(const std::string& message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s %s\n", stamp, message.c_str());
}

}  // namespace app
