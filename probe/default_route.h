// This machine's router as the kernel's routing table names it: the gateway
// of the IPv4 default route. A watch pings it as the first hop of every path
// and tells a change of network (Wi-Fi to cable, another gateway) by it.
#pragma once

#include <string>
#include <string_view>

namespace diag {

// The gateway of the default route with the lowest metric, dotted; "" when
// there is none (no default route, a point-to-point link) or the table
// cannot be read.
std::string DefaultGateway();

// The same from the text of /proc/net/route, exposed for tests.
std::string DefaultGatewayIn(std::string_view routeTable);

}  // namespace diag
