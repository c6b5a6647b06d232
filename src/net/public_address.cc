/*
 * Decides whether a resolved socket address may be connected to, renders an address as text for
 * messages, and matches a URL host against allowed entries. IPv4 addresses are tested against a
 * table of prefix and length pairs. IPv6 addresses that carry an IPv4 address are judged by that
 * embedded address through the same IPv4 test. Families other than IPv4 and IPv6 are never public.
 */
#include "net/public_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "core/text.h"

namespace orvex::net {

namespace {

// The base is in host byte order, and only its top `bits` bits are compared.
struct Range4 {
  uint32_t base;
  int bits;
};

// Every IPv4 range that is not the public internet.
constexpr std::array<Range4, 15> kNotPublic4 = {{
    {0x00000000, 8},   // "this network", 0.0.0.0 reaches the local host
    {0x0A000000, 8},   // private
    {0x64400000, 10},  // shared address space (carrier-grade NAT)
    {0x7F000000, 8},   // loopback
    {0xA9FE0000, 16},  // link-local, cloud metadata services
    {0xAC100000, 12},  // private
    {0xC0000000, 24},  // protocol assignments
    {0xC0000200, 24},  // documentation
    {0xC0586300, 24},  // 6to4 relay anycast
    {0xC0A80000, 16},  // private
    {0xC6120000, 15},  // benchmarking
    {0xC6336400, 24},  // documentation
    {0xCB007100, 24},  // documentation
    {0xE0000000, 4},   // multicast
    {0xF0000000, 4},   // reserved and broadcast
}};

bool public4(uint32_t address) {
  for (const Range4& range : kNotPublic4) {
    // The mask keeps the top bits; 12 gives 0xFFF00000. Zero is handled separately because
    // shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = range.bits == 0 ? 0 : ~uint32_t{0} << (32 - range.bits);
    if ((address & mask) == range.base) return false;
  }
  return true;
}

// Builds a host-order value from four network-order bytes.
uint32_t read4(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Compares only as many leading bytes as the prefix holds.
bool prefix_is(const uint8_t* bytes, std::initializer_list<uint8_t> prefix) {
  return std::memcmp(bytes, prefix.begin(), prefix.size()) == 0;
}

bool public6(const uint8_t* b) {
  static const uint8_t zero[10] = {};
  // The first ten bytes being zero marks the mapped and compatible forms tested next.
  if (std::memcmp(b, zero, 10) == 0) {
    // ::ffff:a.b.c.d (mapped) and ::a.b.c.d (compatible, also :: and ::1) carry IPv4.
    if (b[10] == 0xff && b[11] == 0xff) return public4(read4(b + 12));
    if (b[10] == 0 && b[11] == 0) return false;
  }
  // Twelve bytes must match, so the IPv4 address sits in the last four bytes.
  if (prefix_is(b, {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0})) return public4(read4(b + 12));  // NAT64
  if (prefix_is(b, {0x00, 0x64, 0xff, 0x9b, 0x00, 0x01})) return false;  // local NAT64
  // In 6to4 the IPv4 address follows the two-byte prefix, at bytes 2 to 5.
  if (prefix_is(b, {0x20, 0x02})) return public4(read4(b + 2));           // 6to4
  if (prefix_is(b, {0x01, 0x00, 0, 0, 0, 0, 0, 0})) return false;         // discard-only
  if (prefix_is(b, {0x20, 0x01, 0x0d, 0xb8})) return false;               // documentation
  if (prefix_is(b, {0x20, 0x01, 0x00, 0x00})) return false;               // Teredo
  if ((b[0] & 0xfe) == 0xfc) return false;                                // unique local
  // 0x80 in the second byte covers both fe80::/10 and fec0::/10.
  if (b[0] == 0xfe && (b[1] & 0x80) == 0x80) return false;                // link-local, site-local
  if (b[0] == 0xff) return false;                                         // multicast
  // Anything not caught above is treated as public.
  return true;
}

}  // namespace

bool is_public_address(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    // ntohl turns the address into the host order the table uses.
    return public4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    return public6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr);
  }
  return false;
}

std::string address_text(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  } else {
    // Families without a numeric form still give a message, such as "an address of family 1".
    return "an address of family " + std::to_string(address->sa_family);
  }
  return text;
}

bool host_listed(const std::string& host, long port, const std::vector<std::string>& entries) {
  // Both sides are lowercased, so "Images.Test" matches "images.test".
  const std::string name = core::ascii_lower(host);
  const std::string with_port = name + ":" + std::to_string(port);
  for (const std::string& entry : entries) {
    const std::string wanted = core::ascii_lower(entry);
    // An entry without a port matches any port; an empty entry never matches.
    if (!wanted.empty() && (wanted == name || wanted == with_port)) return true;
  }
  return false;
}

}  // namespace orvex::net
