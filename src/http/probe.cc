/*
 * Sends one GET over a loopback TCP socket and reads the status code of the answer, giving 0 on
 * any failure.
 */
#include "http/probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace orvex::http {

int probe_status(int port, const std::string& path, int timeout_ms) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  // Splits milliseconds into seconds and microseconds: 1500 becomes {1, 500000}; both sending and
  // receiving then give up after that long.
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int status = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    char head[64] = {};
    // "HTTP/1.1 200 ..." : the status is the second word of the first line.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
        ::recv(fd, head, sizeof head - 1, MSG_WAITALL) >= 12) {
      // MSG_WAITALL waits for 63 bytes or for the server to close the connection, which
      // Connection: close asks for; at least 12 bytes ensure the three status digits after the 9
      // characters "HTTP/1.1 " are there.
      status = std::atoi(head + 9);
    }
  }
  ::close(fd);
  return status;
}

}  // namespace orvex::http
