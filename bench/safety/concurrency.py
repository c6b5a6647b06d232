#!/usr/bin/env python3
"""Concurrency: many clients at once for a while, mixed reads and writes. Checks that no
answer is a 5xx, and afterwards that nothing answered as done is lost: every snapshot
answered as taken exists, every project answered as created is listed, every JSON file
parses.

    python3 bench/safety/concurrency.py [--clients 50] [--seconds 30]
"""
import argparse
import collections
import os
import random
import sys
import threading
import time

from harness import Server, snapshot_file, unparsable_json_files

READS = ["/api/projects", "/api/projects/current", "/api/trash", "/.micro-dot", "/api/projects/stats",
         "/dashboard", "/api/dashboard/projects"]


class Client(threading.Thread):
    def __init__(self, server, number, projects, deadline, record):
        super().__init__(daemon=True)
        self.server, self.number, self.projects, self.deadline, self.record = server, number, projects, deadline, record
        self.rnd = random.Random(number)

    def one(self, n):
        rnd, project = self.rnd, self.rnd.choice(self.projects)
        roll = rnd.random()
        if roll < 0.45:
            path = rnd.choice(READS + ["/api/project/%s/time-machine/snapshots" % project])
            return "read", self.server.request("GET", path)
        if roll < 0.70:
            status, body = self.server.request("POST", "/api/project/%s/time-machine/snapshot" % project,
                                               form={"label": "load"})
            if status == 200:
                self.record["snapshots"].append((project, body["id"]))
            return "snapshot", (status, body)
        if roll < 0.80:
            return "session", self.server.request("POST", "/.micro-dot", body=project.encode())
        if roll < 0.90:
            return "trash", self.server.request("POST", "/api/project/%s/%s" % (project, rnd.choice(["trash", "restore"])))
        if roll < 0.995:
            return "access", self.server.request("POST", "/api/dashboard/project/%s/access" % project)
        name = "conc-%d-%d" % (self.number, n)
        status, body = self.server.request("POST", "/create-project",
                                           form={"projectName": name, "projectType": "html", "devProject": name})
        if status == 200:
            self.record["created"].append(body["dev_project"])
        return "create", (status, body)

    def run(self):
        n = 0
        while time.time() < self.deadline:
            try:
                kind, (status, _) = self.one(n)
            except OSError as error:
                self.record["errors"].append(str(error))
                continue
            self.record["count"][kind] += 1
            if status >= 500:
                self.record["5xx"].append((kind, status))
            n += 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clients", type=int, default=50)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--projects", type=int, default=4)
    args = parser.parse_args()
    server = Server()
    server.start()
    projects = []
    for i in range(args.projects):
        status, body = server.request("POST", "/create-project",
                                      form={"projectName": "p%d" % i, "projectType": "html", "devProject": "p%d" % i})
        assert status == 200, body
        projects.append(body["dev_project"])
    record = {"snapshots": [], "created": [], "errors": [], "5xx": [], "count": collections.Counter()}
    started = time.time()
    clients = [Client(server, i, projects, started + args.seconds, record) for i in range(args.clients)]
    for client in clients:
        client.start()
    for client in clients:
        client.join()
    elapsed = time.time() - started
    failures = ["5xx: %s" % (item,) for item in record["5xx"]] + ["connection: %s" % e for e in record["errors"]]
    failures += ["missing snapshot %s/%s" % item for item in record["snapshots"]
                 if not os.path.exists(snapshot_file(server, *item))]
    status, body = server.request("GET", "/api/projects/current")
    listed = set(body.get("projects", {})) if status == 200 else set()
    failures += ["created project %s is not listed" % name for name in record["created"] if name not in listed]
    failures += ["bad JSON %s" % bad for bad in unparsable_json_files(server.data_root)]
    server.kill()
    total = sum(record["count"].values())
    print("%d clients, %.1f s: %d requests (%.0f/s) %s" % (args.clients, elapsed, total, total / elapsed,
                                                             dict(record["count"])))
    print("%d snapshots answered, %d projects created, %d failures" % (len(record["snapshots"]), len(record["created"]),
                                                                         len(failures)))
    for failure in failures[:50]:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
