#!/usr/bin/env python3
"""Mixed load: N clients for T seconds of reads and writes across subsystems, while a
publish (to a loopback pyftpdlib server) and a backup run.

Every answer is checked (status, and size or content where it is known) before it counts;
afterwards every snapshot a client created must be listed, every gallery caption a client
wrote last must be stored, and the server's resident memory is printed before the load and
after a short settle.

  /usr/bin/python3 bench/load/load.py [--binary PATH] [--clients 50] [--seconds 60]
"""
import argparse
import http.client
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "bench", "publish"))
from bench_publish import USER, PASSWORD, free_port, make_tree, wait_port  # noqa: E402

PROJECTS = ["load-a", "load-b", "load-c"]
GALLERY = "load-gallery"
PUBLISHED = "load-published"
PHOTOS = 64


class Client:
    def __init__(self, port):
        self.port = port
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=300)

    def call(self, method, path, body=None, host=None, form=False):
        headers = {"Host": host or f"localhost:{self.port}"}
        if body is not None:
            headers["Content-Type"] = "application/x-www-form-urlencoded" if form else "application/json"
            body = body if form else json.dumps(body)
        for attempt in range(2):
            try:
                self.connection.request(method, path, body=body, headers=headers)
                response = self.connection.getresponse()
                return response.status, response.read()
            except (http.client.HTTPException, OSError):
                self.connection.close()
                if attempt:
                    raise
        raise AssertionError("unreachable")


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def setup(client, data):
    for name in PROJECTS + [GALLERY]:
        kind = "gallery" if name == GALLERY else "html"
        status, body = client.call("POST", "/create-project",
                                   f"projectName={name}&projectType={kind}&devProject={name}", form=True)
        if status != 200:
            sys.exit(f"create {name}: {status} {body[:300]}")
    photos = [{"filename": f"p{i}.jpg", "caption": ""} for i in range(PHOTOS)]
    status, body = client.call("POST", f"/api/gallery/{GALLERY}/save", {"photos": photos, "locations": {}})
    if status != 200:
        sys.exit(f"gallery save: {status} {body[:300]}")
    pages = {}
    for name in PROJECTS:
        with open(os.path.join(data, name + "_trip", "index.html"), "rb") as f:
            pages[name] = len(f.read())
    # A built site big enough that the publish overlaps the load (a react project publishes
    # its trip folder as it stands).
    os.makedirs(os.path.join(data, PUBLISHED), exist_ok=True)
    with open(os.path.join(data, PUBLISHED, "orvex_blotter.json"), "w") as f:
        json.dump({"dev_project": PUBLISHED, "project_type": "react"}, f)
    make_tree(os.path.join(data, PUBLISHED + "_trip"))
    return pages


class Load:
    def __init__(self, port, pages, client_id):
        self.port, self.pages, self.id = port, pages, client_id
        self.snapshots = []   # (project, id) created by this client
        self.captions = {}    # photo filename -> last caption written
        self.times = {}       # operation -> [seconds]
        self.failures = []

    def check(self, name, ok, status, body):
        if not ok:
            self.failures.append(f"{name}: {status} {body[:200]!r}")
        return ok

    def step(self, client, i):
        project = random.choice(PROJECTS)
        op = random.choices(["list", "project", "preview", "snapshot", "snapshots", "gallery_read",
                             "gallery_write"], weights=[3, 3, 6, 1, 2, 3, 2])[0]
        start = time.perf_counter()
        if op == "list":
            status, body = client.call("GET", "/api/projects")
            self.check(op, status == 200 and len(json.loads(body)["projects"]) >= len(PROJECTS) + 1, status, body)
        elif op == "project":
            status, body = client.call("GET", f"/api/project/{project}")
            self.check(op, status == 200 and json.loads(body)["project"]["dev_project"] == project, status, body)
        elif op == "preview":
            status, body = client.call("GET", "/", host=f"{project}.localhost:{self.port}")
            self.check(op, status == 200 and len(body) == self.pages[project], status, body)
        elif op == "snapshot":
            status, body = client.call("POST", f"/api/project/{project}/time-machine/snapshot",
                                       f"label=c{self.id}n{i}", form=True)
            if self.check(op, status == 200 and json.loads(body).get("success") is True, status, body):
                self.snapshots.append((project, json.loads(body)["id"]))
        elif op == "snapshots":
            status, body = client.call("GET", f"/api/project/{project}/time-machine/snapshots")
            self.check(op, status == 200 and "snapshots" in json.loads(body), status, body)
        elif op == "gallery_read":
            status, body = client.call("GET", f"/api/gallery/{GALLERY}/data")
            self.check(op, status == 200 and len(json.loads(body)["photos"]) == PHOTOS, status, body)
        else:
            # Each client owns its own photos, so its last caption must be the one stored.
            photo = f"p{self.id}.jpg"
            caption = f"client {self.id} write {i}"
            status, body = client.call("PUT", f"/api/gallery/{GALLERY}/photos/update",
                                       {"updates": [{"filename": photo, "fields": {"caption": caption}}]})
            if self.check(op, status == 200 and json.loads(body).get("updated_count") == 1, status, body):
                self.captions[photo] = caption
        self.times.setdefault(op, []).append(time.perf_counter() - start)

    def run(self, deadline):
        client = Client(self.port)
        i = 0
        while time.time() < deadline:
            try:
                self.step(client, i)
            except Exception as error:  # a dropped connection or an unreadable answer
                self.failures.append(f"exception: {error!r}")
            i += 1


def background(port, path, body, results, key):
    start = time.perf_counter()
    status, answer = Client(port).call("POST", path, body)
    parsed = json.loads(answer) if answer.startswith(b"{") else {}
    results[key] = (status, parsed.get("success"), time.perf_counter() - start, answer[:200],
                    parsed.get("files_uploaded"))


def verify(client, loads):
    problems = []
    listed = {}
    for project in PROJECTS:
        status, body = client.call("GET", f"/api/project/{project}/time-machine/snapshots")
        listed[project] = {s["id"] for s in json.loads(body)["snapshots"]}
    created = [(p, s) for load in loads for (p, s) in load.snapshots]
    problems += [f"snapshot lost: {p}/{s}" for p, s in created if s not in listed[p]]
    status, body = client.call("GET", f"/api/gallery/{GALLERY}/data")
    stored = {photo["filename"]: photo.get("caption") for photo in json.loads(body)["photos"]}
    for load in loads:
        problems += [f"caption lost: {f} has {stored.get(f)!r}, wrote {c!r}" for f, c in load.captions.items()
                     if stored.get(f) != c]
    return problems, len(created)


def main():
    parser = argparse.ArgumentParser()
    default_binary = "/work/main/build/orvex" if os.path.exists("/work/main/build/orvex") else os.path.join(REPO, "build", "orvex")
    parser.add_argument("--binary", default=default_binary)
    parser.add_argument("--clients", type=int, default=50)
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    if args.clients > PHOTOS:
        sys.exit(f"at most {PHOTOS} clients (one gallery photo each)")

    work = tempfile.mkdtemp(prefix="orvex-bench-load-")
    processes = []
    try:
        ftp_root = os.path.join(work, "ftp")
        os.makedirs(ftp_root)
        ftp_port = free_port()
        processes.append(subprocess.Popen(
            ["/usr/bin/python3", os.path.join(REPO, "tests", "support", "ftp_server.py"), "--port", str(ftp_port),
             "--root", ftp_root, "--user", USER, "--password", PASSWORD],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_port(ftp_port)
        home, port = os.path.join(work, "home"), free_port()
        server = subprocess.Popen([args.binary], env=dict(os.environ, HOME=home, PORT=str(port), BROWSER="true"),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        processes.append(server)
        wait_port(port)
        client = Client(port)
        pages = setup(client, os.path.join(home, ".orvex", "data"))
        status, _ = client.call("POST", f"/api/project/{PUBLISHED}/ftp-credentials/prod",
                                {"host": "127.0.0.1", "port": ftp_port, "username": USER, "password": PASSWORD,
                                 "remote_path": "/site"})
        assert status == 200
        time.sleep(2)
        rss_before = rss_kb(server.pid)

        loads = [Load(port, pages, n) for n in range(args.clients)]
        deadline = time.time() + args.seconds
        threads = [threading.Thread(target=load.run, args=(deadline,)) for load in loads]
        side = {}
        threads.append(threading.Thread(target=background, args=(
            port, f"/api/project/{PUBLISHED}/publish/prod", {}, side, "publish")))
        threads.append(threading.Thread(target=background, args=(
            port, f"/api/project/{PROJECTS[1]}/create-backup", {}, side, "backup")))
        started = time.time()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        elapsed = time.time() - started
        time.sleep(5)
        rss_after = rss_kb(server.pid)

        lost, snapshots = verify(client, loads)
        problems = list(lost)
        failures = [f for load in loads for f in load.failures]
        times = {}
        for load in loads:
            for op, values in load.times.items():
                times.setdefault(op, []).extend(values)
        total = sum(len(v) for v in times.values())
        print(f"binary: {args.binary}")
        print(f"clients: {args.clients}, seconds: {args.seconds}, wall: {elapsed:.1f} s")
        print(f"requests: {total} checked, {total / args.seconds:.0f}/s, failures: {len(failures)}")
        for op in sorted(times):
            values = sorted(times[op])
            p = lambda q: values[min(len(values) - 1, int(q * len(values)))] * 1000  # noqa: E731
            print(f"  {op:14} n={len(values):6}  p50 {p(0.5):7.1f} ms  p95 {p(0.95):7.1f} ms  p99 {p(0.99):7.1f} ms")
        for key in ("publish", "backup"):
            status, success, seconds, body, uploaded = side.get(key, (0, None, 0, b"", None))
            print(f"{key}: status {status}, success {success}, {seconds:.1f} s"
                  + (f", {uploaded} files uploaded" if key == "publish" else ""))
            if status != 200 or success is not True or (key == "publish" and uploaded != 1000):
                problems.append(f"{key} failed: {status} {body!r}")
        print(f"snapshots created and still listed: {snapshots}; lost writes: {len(lost)}")
        print(f"server RSS: {rss_before / 1024:.1f} MB before, {rss_after / 1024:.1f} MB after 5 s settle")
        for line in (failures + problems)[:20]:
            print("  " + line)
        sys.exit(1 if failures or problems else 0)
    finally:
        for process in processes:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
