#!/usr/bin/env python3
"""Crash safety: SIGKILL the server at random moments while it creates projects, takes
snapshots, trashes and restores, then restart it and check that
  - every JSON file under the data root parses,
  - every project folder with a valid blotter is listed,
  - no snapshot that was answered as taken is missing.

    python3 bench/safety/crash.py [--rounds 20] [--seed 1]
"""
import argparse
import os
import random
import sys
import threading
import time

from harness import Server, project_folders, snapshot_file, unparsable_json_files


class Workload(threading.Thread):
    """Fires mixed writes until the server dies, recording what it was told succeeded."""

    def __init__(self, server, rnd, round_no, taken):
        super().__init__(daemon=True)
        self.server, self.rnd, self.round_no, self.taken = server, rnd, round_no, taken
        self.projects = []
        self.status_5xx = []

    def pick(self):
        return self.rnd.choice(self.projects) if self.projects else None

    def step(self, n):
        kind = self.rnd.choice(["create", "create", "snapshot", "snapshot", "snapshot", "trash", "restore"])
        project = self.pick()
        if kind == "create" or project is None:
            name = "crash-r%d-%d" % (self.round_no, n)
            status, body = self.server.request("POST", "/create-project",
                                               form={"projectName": name, "projectType": "html", "devProject": name})
            if status == 200:
                self.projects.append(body["dev_project"])
        elif kind == "snapshot":
            status, body = self.server.request("POST", "/api/project/%s/time-machine/snapshot" % project,
                                               form={"label": "crash"})
            if status == 200:
                self.taken.append((project, body["id"]))
        else:
            status, _ = self.server.request("POST", "/api/project/%s/%s" % (project, kind))
        if status >= 500:
            self.status_5xx.append((kind, project, status))

    def run(self):
        n = 0
        while True:
            try:
                self.step(n)
            except OSError:
                return  # the server was killed under us
            n += 1


def known_projects(server):
    status, body = server.request("GET", "/api/projects/current")
    return set(body.get("projects", {})) if status == 200 else set()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--max-delay", type=float, default=12, help="longest run before the kill, in seconds "
                        "(a creation takes several seconds: it runs the readiness check and git)")
    parser.add_argument("--start-projects", type=int, default=2, help="projects created before the first kill")
    args = parser.parse_args()
    rnd = random.Random(args.seed)
    server = Server()
    taken = []  # (project, snapshot id) answered 200
    failures = []
    server.start()
    # Projects from earlier rounds take snapshots too.
    existing = []
    for i in range(args.start_projects):
        status, body = server.request("POST", "/create-project",
                                      form={"projectName": "base%d" % i, "projectType": "html", "devProject": "base%d" % i})
        assert status == 200, body
        existing.append(body["dev_project"])
    for round_no in range(args.rounds):
        work = Workload(server, rnd, round_no, taken)
        work.projects = list(existing)
        work.start()
        time.sleep(rnd.uniform(0.05, args.max_delay))
        server.kill()
        work.join(timeout=10)
        failures += ["round %d: 5xx %s" % (round_no, item) for item in work.status_5xx]
        server.start()
        failures += ["round %d: bad JSON %s" % (round_no, bad) for bad in unparsable_json_files(server.data_root)]
        listed = known_projects(server)
        for name in project_folders(server.data):
            if name not in listed:
                failures.append("round %d: project %s has a blotter but is not listed" % (round_no, name))
        for project, snapshot_id in taken:
            if not os.path.exists(snapshot_file(server, project, snapshot_id)):
                failures.append("round %d: snapshot %s/%s answered as taken is missing" % (round_no, project, snapshot_id))
        existing = sorted(listed)
        print("round %2d: %3d projects listed, %4d snapshots answered and present, %d failures so far"
              % (round_no, len(listed), len(taken), len(failures)), flush=True)
    server.kill()
    with open(os.path.join(server.home, "server.log"), "rb") as log:
        picked_up = log.read().count(b"Registered project found on disk")
    for failure in failures:
        print("FAIL", failure)
    print("%d rounds, %d projects (%d picked up at a restart after a creation was cut off), %d snapshots, "
          "%d failures (data root %s)" % (args.rounds, len(existing), picked_up, len(taken), len(failures),
                                          server.data_root))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
