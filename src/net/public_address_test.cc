/*
 * Tests the address check on textual addresses converted to socket addresses, plus the host list
 * match.
 */
#include "net/public_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>

namespace orvex::net {
namespace {

// The socket address of a numeric address in its standard text form, as libcurl hands it
// to the connection check.
sockaddr_storage socket_address(const std::string& text) {
  // Zeroed, so a text that fails to parse leaves family 0, which is_public_address treats as not
  // public.
  sockaddr_storage storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  // IPv4 is tried first, so a dotted IPv4 text is never read as IPv6.
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
  } else if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
  } else {
    ADD_FAILURE() << "not a numeric address: " << text;
  }
  return storage;
}

TEST(PublicAddress, RangesInStandardForms) {
  struct Case {
    const char* address;
    bool is_public;
  } cases[] = {
      {"8.8.8.8", true},          {"93.184.216.34", true},     {"172.32.0.1", true},
      {"100.128.0.1", true},      {"11.0.0.1", true},          {"0.0.0.0", false},
      {"127.0.0.1", false},       {"127.255.255.254", false},  {"10.1.2.3", false},
      {"172.16.0.1", false},      {"172.31.255.255", false},   {"192.168.1.1", false},
      {"100.64.0.1", false},      {"100.127.255.255", false},  {"169.254.169.254", false},
      {"224.0.0.1", false},       {"239.255.255.250", false},  {"255.255.255.255", false},
      {"240.0.0.1", false},       {"192.0.2.5", false},        {"198.18.0.1", false},
      {"2606:4700::1111", true},  {"2001:4860:4860::8888", true}, {"::", false},
      {"::1", false},             {"fe80::1", false},          {"fc00::1", false},
      {"fd12:3456::1", false},    {"ff02::1", false},          {"fec0::1", false},
      {"::ffff:127.0.0.1", false}, {"::ffff:7f00:1", false},   {"::ffff:10.0.0.1", false},
      {"::ffff:169.254.169.254", false}, {"::ffff:8.8.8.8", true}, {"::127.0.0.1", false},
      {"64:ff9b::7f00:1", false}, {"64:ff9b::808:808", true},  {"2002:7f00:1::1", false},
      {"2002:808:808::1", true},  {"2001:db8::1", false},      {"2001::1", false},
  };
  // The address text is streamed with each failure, so a failing case names itself.
  for (const Case& c : cases) {
    const sockaddr_storage address = socket_address(c.address);
    EXPECT_EQ(is_public_address(reinterpret_cast<const sockaddr*>(&address)), c.is_public) << c.address;
  }
}

TEST(PublicAddress, AnAddressOfAnotherFamilyIsNotPublic) {
  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  // The Unix socket family reaches the final return false.
  EXPECT_FALSE(is_public_address(reinterpret_cast<const sockaddr*>(&local)));
}

TEST(PublicAddress, ListedHostsWithOrWithoutPort) {
  const std::vector<std::string> entries = {"Images.Test", "127.0.0.1:8080", "[::1]"};
  // Case is ignored, and an entry without a port allows the default port 443.
  EXPECT_TRUE(host_listed("images.test", 443, entries));
  EXPECT_TRUE(host_listed("127.0.0.1", 8080, entries));
  // An entry with a port matches that port alone.
  EXPECT_FALSE(host_listed("127.0.0.1", 8081, entries));
  // Bracketed IPv6 is compared as the exact text, brackets included.
  EXPECT_TRUE(host_listed("[::1]", 9, entries));
  EXPECT_FALSE(host_listed("localhost", 8080, entries));
  EXPECT_FALSE(host_listed("images.test", 443, {}));
}

}  // namespace
}  // namespace orvex::net
