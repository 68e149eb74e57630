// The default route's gateway from the kernel's routing table: the lowest
// metric wins, routes that are down or have no gateway do not count.
#include <gtest/gtest.h>

#include "probe/default_route.h"

namespace diag {
namespace {

constexpr const char* kHead =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(DefaultGateway, ReadsTheDefaultRouteWithTheLowestMetric) {
  struct Case {
    const char* name;
    std::string table;
    const char* gateway;
  };
  const Case cases[] = {
      {"one default route", std::string(kHead) +
                                "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
       "192.168.2.1"},
      {"Wi-Fi and cable: the lower metric", std::string(kHead) +
                                                "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                                "eth0\t00000000\t FE1212C6\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                                "eth0\t00000000\tFE1212C6\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "198.18.18.254"},
      {"a default route that is down", std::string(kHead) +
                                           "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n",
       ""},
      {"a link route only (no gateway)", std::string(kHead) +
                                             "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n",
       ""},
      {"not a default route", std::string(kHead) +
                                  "eth0\t0000000A\t0102A8C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n",
       ""},
      {"an empty table", std::string(kHead), ""},
      {"garbage", "not a table\n\x01\x02 zz\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultGatewayIn(c.table), c.gateway) << c.name;
}

}  // namespace
}  // namespace diag
