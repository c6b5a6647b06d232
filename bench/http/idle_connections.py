#!/usr/bin/env python3
"""Opens N idle keep-alive connections (each has sent one request and read its answer),
then times GET /api/projects on a fresh connection; prints the median and the worst
time of the calls with and without the idle connections open. Exits 1 when an answer
is not 200 or its body is not a JSON object."""
import json
import socket
import statistics
import sys
import time

port, count = int(sys.argv[1]), int(sys.argv[2])
host = f"localhost:{port}"


def get(sock, path):
    sock.sendall(f"GET {path} HTTP/1.1\r\nHost: {host}\r\n\r\n".encode())
    data = b""
    while b"\r\n\r\n" not in data:
        data += sock.recv(65536)
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        body += sock.recv(65536)
    return int(head.split()[1]), body


def timed_calls(rounds=50):
    times = []
    for _ in range(rounds):
        started = time.perf_counter()
        with socket.create_connection(("127.0.0.1", port)) as sock:
            status, body = get(sock, "/api/projects")
        times.append((time.perf_counter() - started) * 1000)
        if status != 200 or not isinstance(json.loads(body), dict):
            sys.exit(f"bad answer: {status} {body[:200]!r}")
    return statistics.median(times), max(times)


base_median, base_worst = timed_calls()
idle = []
for _ in range(count):
    sock = socket.create_connection(("127.0.0.1", port))
    status, _ = get(sock, "/static/bench.txt")
    if status != 200:
        sys.exit(f"an idle connection's first answer was {status}")
    idle.append(sock)
loaded_median, loaded_worst = timed_calls()
print(f"IDLE count={count} without: median {base_median:.2f} ms worst {base_worst:.2f} ms; "
      f"with: median {loaded_median:.2f} ms worst {loaded_worst:.2f} ms")
for sock in idle:
    sock.close()
