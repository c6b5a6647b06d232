#!/usr/bin/env python3
"""Crash safety: SIGKILL the server at random moments while it creates projects, takes
snapshots, trashes and restores, makes backups and restores them, then restart it and check that
  - every JSON file under the data root parses,
  - every project folder with a valid blotter is listed,
  - no snapshot that was answered as taken is missing,
  - every backup answered as made is complete (its folder, its ZIP, its history entry),
  - nothing a cut-off backup or restore leaves is left over: no staging or old tree beside a
    trip, a source or source/src and source/dist, no unfinished archive, and no version folder
    without its ZIP or its history entry.

    python3 bench/safety/crash.py [--rounds 20] [--seed 1]
"""
import argparse
import json
import os
import random
import re
import sys
import threading
import time

from harness import Server, project_folders, snapshot_file, unparsable_json_files


# ".<target>.<purpose>-YYYYMMDD_HHMMSS": a tree a restore or a trip sync was building or
# had moved aside; "<zip>.XXXXXX": an archive libzip had not finished.
LEFTOVER_TREE = re.compile(r"^\..+\.[a-z]+-\d{8}_\d{6}$")
UNFINISHED_ZIP = re.compile(r"\.zip\.[A-Za-z0-9]{6}$")
VERSION_FOLDER = re.compile(r"^\d{4}-\d{2}-\d{2}_v\d+(\.\d+)?$")
TYPES = ["html", "react"]  # a trip restore with its sync, and a source restore
KINDS = ["create", "create", "snapshot", "snapshot", "snapshot", "trash", "restore",
         "backup", "backup", "restore-backup", "restore-backup"]


class Workload(threading.Thread):
    """Fires mixed writes until the server dies, recording what it was told succeeded."""

    def __init__(self, server, rnd, round_no, taken, backups, kinds):
        super().__init__(daemon=True)
        self.kinds = kinds
        self.server, self.rnd, self.round_no, self.taken = server, rnd, round_no, taken
        self.backups = backups  # (project, version folder) answered 200
        self.projects = []
        self.status_5xx = []

    def pick(self):
        return self.rnd.choice(self.projects) if self.projects else None

    def step(self, n):
        kind = self.rnd.choice(self.kinds)
        project = self.pick()
        versions = [version for owner, version in self.backups if owner == project]
        if kind == "restore-backup" and not versions:
            kind = "backup"
        if kind == "create" or project is None:
            name = "crash-r%d-%d" % (self.round_no, n)
            status, body = self.server.request("POST", "/create-project", form={
                "projectName": name, "projectType": self.rnd.choice(TYPES), "devProject": name})
            if status == 200:
                self.projects.append(body["dev_project"])
        elif kind == "backup":
            status, body = self.server.request("POST", "/api/project/%s/create-backup" % project)
            if status == 200:
                self.backups.append((project, body["version_folder"]))
        elif kind == "restore-backup":
            status, _ = self.server.request("POST", "/api/project/%s/restore/%s" % (project, self.rnd.choice(versions)))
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


def history_versions(project_dir):
    try:
        with open(os.path.join(project_dir, "backup_history.json"), encoding="utf-8") as f:
            return {entry.get("version") for entry in json.load(f).get("backups", [])}
    except (OSError, ValueError, AttributeError):
        return set()


def incomplete_backup(data, project, version):
    """Why a backup is not whole (its folder, ZIP and history entry), or None."""
    backup_dir = os.path.join(data, project, "backup")
    if not os.path.isdir(os.path.join(backup_dir, version)):
        return "no version folder"
    if not os.path.isfile(os.path.join(backup_dir, "%s-%s.zip" % (project, version))):
        return "no ZIP"
    if version not in history_versions(os.path.join(data, project)):
        return "no history entry"
    return None


def interrupted_leftovers(data):
    """What a cut-off backup or restore leaves: staging and old trees, unfinished archives,
    version folders without their ZIP or their history entry."""
    found = []
    for folder, dirs, files in os.walk(data):
        dirs[:] = [d for d in dirs if d not in ("node_modules", ".git")]
        for name in dirs + files:
            if LEFTOVER_TREE.match(name) or UNFINISHED_ZIP.search(name):
                found.append(os.path.join(folder, name))
        dirs[:] = [d for d in dirs if not LEFTOVER_TREE.match(d)]
        if os.path.basename(folder) == "backup":
            project = os.path.basename(os.path.dirname(folder))
            for version in filter(VERSION_FOLDER.match, dirs):
                why = incomplete_backup(data, project, version)
                if why:
                    found.append("%s (%s)" % (os.path.join(folder, version), why))
            dirs[:] = []
    return found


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
    parser.add_argument("--kinds", default=",".join(KINDS), help="the writes to mix, comma-separated (repeat one to "
                        "weigh it): create, snapshot, trash, restore, backup, restore-backup")
    args = parser.parse_args()
    rnd = random.Random(args.seed)
    server = Server()
    taken = []  # (project, snapshot id) answered 200
    backups = []  # (project, version folder) answered 200
    failures = []
    server.start()
    # Projects from earlier rounds take snapshots too.
    existing = []
    for i in range(args.start_projects):
        status, body = server.request("POST", "/create-project", form={
            "projectName": "base%d" % i, "projectType": TYPES[i % len(TYPES)], "devProject": "base%d" % i})
        assert status == 200, body
        existing.append(body["dev_project"])
    for round_no in range(args.rounds):
        work = Workload(server, rnd, round_no, taken, backups, args.kinds.split(","))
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
        for project, version in backups:
            why = incomplete_backup(server.data, project, version)
            if why:
                failures.append("round %d: backup %s/%s answered as made: %s" % (round_no, project, version, why))
        failures += ["round %d: left over %s" % (round_no, item) for item in interrupted_leftovers(server.data)]
        existing = sorted(listed)
        print("round %2d: %3d projects listed, %4d snapshots and %3d backups answered and present, %d failures so far"
              % (round_no, len(listed), len(taken), len(backups), len(failures)), flush=True)
    server.kill()
    with open(os.path.join(server.home, "server.log"), "rb") as log:
        output = log.read()
    picked_up = output.count(b"Registered project found on disk")
    cleaned = output.count(b"leftovers of interrupted backups and restores")
    for failure in failures:
        print("FAIL", failure)
    print("%d rounds, %d projects (%d picked up at a restart after a creation was cut off), %d snapshots, "
          "%d backups, %d restarts that cleaned up after a backup or restore, %d failures (data root %s)"
          % (args.rounds, len(existing), picked_up, len(taken), len(backups), cleaned, len(failures),
             server.data_root))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
