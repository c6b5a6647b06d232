#pragma once
// Which network addresses a fetch of an address taken from a page or a user may reach:
// only public ones. Loopback, private, shared (CGNAT), link-local, multicast, reserved and
// unspecified ranges would let a page read the workbench itself or the local network
// through the server, so they are refused after the name is resolved.
#include <sys/socket.h>

#include <string>
#include <vector>

namespace orvex::net {

// True for an IPv4 or IPv6 address outside every non-public range. An IPv6 address that
// carries an IPv4 one (mapped, compatible, NAT64, 6to4) is judged by the IPv4 address.
bool is_public_address(const sockaddr* address);

// The numeric text of an address, for messages ("127.0.0.1", "::1").
std::string address_text(const sockaddr* address);

// Whether `host` (as in a URL: a name, an IPv4 address or a bracketed IPv6 address) with
// `port` is named by one of the entries, each "host" or "host:port", letter case ignored.
bool host_listed(const std::string& host, long port, const std::vector<std::string>& entries);

}  // namespace orvex::net
