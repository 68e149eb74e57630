// The default route's gateway, read from /proc/net/route: one line a route,
// "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", addresses as
// eight hexadecimal digits in the machine's byte order.
#include "probe/default_route.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace diag {
namespace {

constexpr unsigned kRouteUp = 0x1;       // RTF_UP
constexpr unsigned kRouteGateway = 0x2;  // RTF_GATEWAY

bool hex32(const std::string& s, uint32_t& out) {
  if (s.size() != 8) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str(), &end, 16);
  if (end != s.c_str() + s.size()) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

std::string DefaultGatewayIn(std::string_view routeTable) {
  std::istringstream in{std::string(routeTable)};
  std::string line;
  std::getline(in, line);  // the column names
  std::string best;
  long bestMetric = std::numeric_limits<long>::max();
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string iface, dest, gw, flags, refcnt, use, metric, mask;
    if (!(f >> iface >> dest >> gw >> flags >> refcnt >> use >> metric >> mask)) continue;
    uint32_t d = 0, g = 0, m = 0;
    if (!hex32(dest, d) || !hex32(gw, g) || !hex32(mask, m)) continue;
    char* end = nullptr;
    const unsigned long fl = std::strtoul(flags.c_str(), &end, 16);
    const long me = std::strtol(metric.c_str(), nullptr, 10);
    if (d != 0 || m != 0 || g == 0) continue;
    if ((fl & kRouteUp) == 0 || (fl & kRouteGateway) == 0) continue;
    if (me >= bestMetric) continue;
    in_addr a{};
    a.s_addr = g;  // already in network order: the kernel prints the raw word
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &a, text, sizeof text) == nullptr) continue;
    best = text;
    bestMetric = me;
  }
  return best;
}

std::string DefaultGateway() {
  std::ifstream f("/proc/net/route");
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return DefaultGatewayIn(s.str());
}

}  // namespace diag
