#!/usr/bin/env python3
"""Publish benchmark: a 1,000-file site (in sub-folders) to a loopback FTP server.

Measures, in one run against the same pyftpdlib server:
  1. a full publish through the workbench (POST /api/project/<p>/publish/prod),
  2. `lftp -e "mirror -R"` of the same tree,
  3. an incremental re-publish (only_changed) after one file changed.
Every answer's status and file count is checked before its time counts.

  /usr/bin/python3 bench/publish/bench_publish.py [--binary build/orvex] [--runs 3]
"""
import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
USER, PASSWORD = "bench", "bench-pass"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"nothing answers on port {port}")


def make_tree(root):
    """1,000 files: 10 folders x 10 sub-folders x 9 files, and 100 files one level up."""
    count = 0
    for a in range(10):
        for b in range(10):
            folder = os.path.join(root, f"section{a}", f"part{b}")
            os.makedirs(folder, exist_ok=True)
            for c in range(9):
                with open(os.path.join(folder, f"page{c}.html"), "w") as f:
                    f.write(f"<p>{a}/{b}/{c}</p>" + "x" * (1500 + 37 * c))
                count += 1
        for c in range(10):
            with open(os.path.join(root, f"section{a}", f"asset{c}.css"), "w") as f:
                f.write("body{}" * (200 + c))
            count += 1
    assert count == 1000
    return count


def call(port, path, body):
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json", "Host": f"localhost:{port}"})
    with urllib.request.urlopen(request, timeout=600) as response:
        return response.status, json.loads(response.read())


def timed_publish(port, project, body, expected_files):
    start = time.perf_counter()
    status, answer = call(port, f"/api/project/{project}/publish/prod", body)
    elapsed = time.perf_counter() - start
    if status != 200 or answer.get("files_uploaded") != expected_files:
        sys.exit(f"publish answered {status}: files_uploaded={answer.get('files_uploaded')} "
                 f"(expected {expected_files}) {str(answer)[:300]}")
    return elapsed


def timed_lftp(ftp_port, local, remote, ftp_root):
    shutil.rmtree(os.path.join(ftp_root, remote.strip("/")), ignore_errors=True)
    start = time.perf_counter()
    subprocess.run(["lftp", "-u", f"{USER},{PASSWORD}", "-p", str(ftp_port), "-e",
                    f"set cmd:fail-exit yes; mirror -R --no-perms {local} {remote}; quit", "127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    sent = sum(len(files) for _, _, files in os.walk(os.path.join(ftp_root, remote.strip("/"))))
    if sent != 1000:
        sys.exit(f"lftp left {sent} files, expected 1000")
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(REPO, "build", "orvex"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="orvex-bench-publish-")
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

        home = os.path.join(work, "home")
        port = free_port()
        env = dict(os.environ, HOME=home, PORT=str(port), BROWSER="true")
        processes.append(subprocess.Popen([args.binary], env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL, start_new_session=True))
        wait_port(port)

        data = os.path.join(home, ".orvex", "data")
        project = "benchsite"
        os.makedirs(os.path.join(data, project), exist_ok=True)
        with open(os.path.join(data, project, "orvex_blotter.json"), "w") as f:
            json.dump({"dev_project": project, "project_type": "react"}, f)
        site = os.path.join(data, project + "_trip")
        make_tree(site)
        status, _ = call(port, f"/api/project/{project}/ftp-credentials/prod",
                         {"host": "127.0.0.1", "port": ftp_port, "username": USER, "password": PASSWORD,
                          "remote_path": "/orvex"})
        assert status == 200

        full, lftp, incremental = [], [], []
        for run in range(args.runs):
            shutil.rmtree(os.path.join(ftp_root, "orvex"), ignore_errors=True)
            full.append(timed_publish(port, project, {}, 1000))
            lftp.append(timed_lftp(ftp_port, site, "/lftp", ftp_root))
            with open(os.path.join(site, "section3", "part4", "page5.html"), "a") as f:
                f.write(f"changed {run}")
            incremental.append(timed_publish(port, project, {"only_changed": True}, 1))

        dry = []
        for _ in range(args.runs):
            start = time.perf_counter()
            status, answer = call(port, f"/api/project/{project}/publish/prod", {"only_changed": True, "dry_run": True})
            dry.append(time.perf_counter() - start)
            if status != 200 or answer.get("files_unchanged") != 1000:
                sys.exit(f"dry run answered {status}: {str(answer)[:300]}")

        median = statistics.median
        print(f"dry run (plan + hashes, no network): median {median(dry):.3f} s")
        print(f"files: 1000 in 110 folders, runs: {args.runs}")
        print(f"full publish (workbench): median {median(full):.2f} s  {[round(t, 2) for t in full]}")
        print(f"lftp mirror -R:           median {median(lftp):.2f} s  {[round(t, 2) for t in lftp]}")
        print(f"incremental, 1 changed:   median {median(incremental):.3f} s  {[round(t, 3) for t in incremental]}")
        print(f"full / lftp: {median(full) / median(lftp):.2f}x (target <= 1.2x)")
        print(f"full / incremental: {median(full) / median(incremental):.1f}x (target >= 20x)")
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
