#!/usr/bin/env python3
"""Publish benchmark: the workbench against `lftp mirror -R --delete` on the same trees,
over FTP (pyftpdlib, tests/support/ftp_server.py) and SFTP (OpenSSH's sshd with its
internal sftp server), both on loopback.

For each tree and protocol, in rounds that alternate which side goes first:
  full         the server folder emptied, then the whole tree sent;
  incremental  one file changed, then sent again (workbench: only_changed);
  verify       nothing changed, the server listed and compared (workbench: verify and
               only_changed; lftp's mirror always lists and compares).
Every workbench publish runs with delete_removed, every lftp mirror with --delete. Before a
time counts, the answer's status and file count are checked and the server folder of each
side must hold exactly the site's files (SHA-256 of each). Peak resident memory: the
workbench's VmHWM (reset through /proc/PID/clear_refs before each publish, so it starts
from the idle workbench's resident size) and lftp's from /usr/bin/time (the larger of
lftp and, for SFTP, its ssh child).

  /usr/bin/python3 bench/publish/bench_publish.py [--binary build/orvex] [--rounds 3]
        [--trees big,1000,4000] [--protocols ftp,sftp]
"""
import argparse
import hashlib
import json
import os
import random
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


# ---- trees -------------------------------------------------------------------------------

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_big_tree(root):
    """287 files, about 30 MB: pages and styles, images of some hundred KB, a few large ones."""
    rng = random.Random(28)
    count = 0
    for a in range(7):
        for c in range(30):  # 210 small files, 2-20 KB
            write(os.path.join(root, f"part{a}", f"page{c}.html"), rng.randbytes(rng.randint(2000, 20000)))
            count += 1
    for c in range(70):  # 70 images, 150-350 KB
        write(os.path.join(root, "images", f"photo{c}.jpg"), rng.randbytes(rng.randint(150_000, 350_000)))
        count += 1
    for c in range(7):  # 7 large files, 0.9-1.3 MB
        write(os.path.join(root, "media", f"clip{c}.bin"), rng.randbytes(rng.randint(900_000, 1_300_000)))
        count += 1
    assert count == 287
    return count


def make_small_tree(root, files):
    """`files` files of 1.5-2 KB: folders of 10 sub-folders x 9 pages and 10 stylesheets."""
    count = 0
    for a in range(files // 100):
        for b in range(10):
            for c in range(9):
                write(os.path.join(root, f"section{a}", f"part{b}", f"page{c}.html"),
                      (f"<p>{a}/{b}/{c}</p>" + "x" * (1500 + 37 * c)).encode())
                count += 1
        for c in range(10):
            write(os.path.join(root, f"section{a}", f"asset{c}.css"), ("body{}" * (200 + c)).encode())
            count += 1
    assert count == files
    return count


def digests(root):
    out = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return out


# ---- servers -----------------------------------------------------------------------------

def start_ftp(work, processes):
    root = os.path.join(work, "ftp")
    os.makedirs(root)
    port = free_port()
    processes.append(subprocess.Popen(
        ["/usr/bin/python3", os.path.join(REPO, "tests", "support", "ftp_server.py"), "--port", str(port),
         "--root", root, "--user", USER, "--password", PASSWORD],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    wait_port(port)
    return port, root


def start_sshd(work, processes):
    """OpenSSH's sshd as the tests start it (tests/support/sshd_server.cc)."""
    state = os.path.join(work, "sshd")
    os.makedirs(state)
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(state, "host_ed25519")],
                   check=True)
    open(os.path.join(state, "authorized_keys"), "w").close()
    port = free_port()
    with open(os.path.join(state, "sshd_config"), "w") as f:
        f.write(f"Port {port}\nListenAddress 127.0.0.1\nHostKey {state}/host_ed25519\nPidFile {state}/sshd.pid\n"
                f"AuthorizedKeysFile {state}/authorized_keys\nStrictModes no\nUsePAM no\n"
                "PasswordAuthentication no\nKbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                "PermitRootLogin prohibit-password\nSubsystem sftp internal-sftp\nMaxSessions 64\n"
                "MaxStartups 64\n")
    os.makedirs("/run/sshd", exist_ok=True)
    processes.append(subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", os.path.join(state, "sshd_config")],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    wait_port(port)
    root = os.path.join(work, "sftp")
    os.makedirs(root)
    return port, root, os.path.join(state, "authorized_keys")


# ---- the two sides -----------------------------------------------------------------------

def call(port, path, body):
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json", "Host": f"localhost:{port}"})
    with urllib.request.urlopen(request, timeout=900) as response:
        return response.status, json.loads(response.read())


def vm_hwm_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def reset_peak(pid):
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


class Workbench:
    def __init__(self, binary, work, processes):
        self.home = os.path.join(work, "home")
        self.processes = processes
        self.port = free_port()
        env = dict(os.environ, HOME=self.home, PORT=str(self.port), BROWSER="true")
        self.process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        processes.append(self.process)
        wait_port(self.port)
        self.data = os.path.join(self.home, ".orvex", "data")

    def project(self, name, settings, make):
        os.makedirs(os.path.join(self.data, name), exist_ok=True)
        with open(os.path.join(self.data, name, "orvex_blotter.json"), "w") as f:
            json.dump({"dev_project": name, "project_type": "react"}, f)
        site = os.path.join(self.data, name + "_trip")
        if not os.path.isdir(site):
            make(site)
        status, answer = call(self.port, f"/api/project/{name}/ftp-credentials/prod", settings)
        assert status == 200, answer
        return site

    def public_key(self, name):
        status, answer = call(self.port, f"/api/project/{name}/sftp-public-key/prod", {})
        assert status == 200, answer
        return answer["public_key"], os.path.join(self.home, ".orvex", ".ssh", f"{name}_prod_sftp_id_rsa")

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.processes.remove(self.process)

    def publish(self, name, body, expected_files):
        reset_peak(self.process.pid)
        start = time.perf_counter()
        status, answer = call(self.port, f"/api/project/{name}/publish/prod", body)
        elapsed = time.perf_counter() - start
        peak = vm_hwm_kb(self.process.pid)
        if status != 200 or answer.get("success") is not True or answer.get("files_uploaded") != expected_files:
            sys.exit(f"publish answered {status}: files_uploaded={answer.get('files_uploaded')} "
                     f"(expected {expected_files}) {str(answer)[:400]}")
        return elapsed, peak


def lftp_command(protocol, port, key, local, remote):
    script = f"set cmd:fail-exit yes; set net:max-retries 1; mirror -R --delete --no-perms {local} {remote}; quit"
    if protocol == "ftp":
        return ["lftp", "-u", f"{USER},{PASSWORD}", "-p", str(port), "-e", script, "127.0.0.1"]
    ssh = f"ssh -a -x -i {key} -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
    return ["lftp", "-u", f"{os.environ.get('USER', 'root')},", "-p", str(port), "-e",
            f"set sftp:connect-program '{ssh}'; {script}", "sftp://127.0.0.1"]


def run_lftp(command):
    """Elapsed seconds and lftp's peak RSS in KB, by /usr/bin/time (the largest of lftp and
    its ssh child; a fork of this Python would count Python's own pages)."""
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + command,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"lftp failed ({done.returncode}): {done.stderr[:400]!r}")
        return elapsed, int(rss.read().split()[-1])


def check_equal(site, remote, who):
    want, got = digests(site), digests(remote)
    if want != got:
        missing = sorted(set(want) - set(got))[:3]
        extra = sorted(set(got) - set(want))[:3]
        differ = sorted(k for k in want if k in got and want[k] != got[k])[:3]
        sys.exit(f"{who}: the server does not hold the site: missing {missing}, extra {extra}, differ {differ}")


# ---- one tree over one protocol ----------------------------------------------------------

def bench_case(args, bench, servers, tree, protocol):
    port, root, authorized = servers[protocol]
    name = f"b{tree}{protocol}"
    remote_ours = os.path.join(root, name)
    remote_lftp = os.path.join(root, name + "-lftp")
    if protocol == "ftp":
        settings = {"host": "127.0.0.1", "port": port, "username": USER, "password": PASSWORD,
                    "remote_path": "/" + name}
        lftp_remote = "/" + name + "-lftp"
        key = None
    else:
        settings = {"protocol": "sftp", "host": "127.0.0.1", "port": port,
                    "username": os.environ.get("USER", "root"), "remote_path": remote_ours}
        lftp_remote = remote_lftp
    make = make_big_tree if tree == "big" else (lambda r: make_small_tree(r, int(tree)))
    site = bench.project(name, settings, make)
    if protocol == "sftp":
        line, key = bench.public_key(name)
        with open(authorized, "a") as f:
            f.write(line + "\n")
    files = len(digests(site))
    lftp = lftp_command(protocol, port, key, site, lftp_remote)
    sync = {"delete_removed": True}
    results = {k: {"ours": [], "lftp": [], "ours_rss": [], "lftp_rss": []} for k in ("full", "incremental", "verify")}

    def ours(kind, body, expected):
        elapsed, peak = bench.publish(name, body, expected)
        check_equal(site, remote_ours, f"workbench {kind}")
        results[kind]["ours"].append(elapsed)
        results[kind]["ours_rss"].append(peak)

    def theirs(kind):
        elapsed, peak = run_lftp(lftp)
        check_equal(site, remote_lftp, f"lftp {kind}")
        results[kind]["lftp"].append(elapsed)
        results[kind]["lftp_rss"].append(peak)

    changed = os.path.join(site, sorted(digests(site))[len(digests(site)) // 2])
    for round_no in range(args.rounds):
        first_ours = round_no % 2 == 0
        shutil.rmtree(remote_ours, ignore_errors=True)
        shutil.rmtree(remote_lftp, ignore_errors=True)
        steps = [lambda: ours("full", sync, files), lambda: theirs("full")]
        for step in steps if first_ours else reversed(steps):
            step()
        with open(changed, "ab") as f:
            f.write(f"changed {round_no}\n".encode())
        steps = [lambda: ours("incremental", dict(sync, only_changed=True), 1), lambda: theirs("incremental")]
        for step in steps if first_ours else reversed(steps):
            step()
        steps = [lambda: ours("verify", dict(sync, only_changed=True, verify=True), 0), lambda: theirs("verify")]
        for step in steps if first_ours else reversed(steps):
            step()
    return files, results


def fresh_peak(args, work, processes, servers, tree, protocol):
    """Peak RSS of a full publish by a workbench started for it (no reset: its whole life,
    start-up included), against lftp's full mirror; both server folders checked."""
    port, root, _ = servers[protocol]
    name = f"b{tree}{protocol}"
    bench = Workbench(args.binary, work, processes)
    try:
        time.sleep(1)  # start-up's own work (the readiness check) is over
        idle = vm_hwm_kb(bench.process.pid)
        site = os.path.join(bench.data, name + "_trip")
        remote_ours = os.path.join(root, name)
        shutil.rmtree(remote_ours, ignore_errors=True)
        status, answer = call(bench.port, f"/api/project/{name}/publish/prod", {"delete_removed": True})
        if status != 200 or answer.get("files_uploaded") != int(tree):
            sys.exit(f"fresh publish answered {status}: {str(answer)[:300]}")
        check_equal(site, remote_ours, "workbench (fresh)")
        ours = vm_hwm_kb(bench.process.pid)
    finally:
        bench.stop()
    remote_lftp = os.path.join(root, name + "-lftp")
    shutil.rmtree(remote_lftp, ignore_errors=True)
    key = os.path.join(bench.home, ".orvex", ".ssh", f"{name}_prod_sftp_id_rsa")
    lftp_remote = "/" + name + "-lftp" if protocol == "ftp" else remote_lftp
    _, theirs = run_lftp(lftp_command(protocol, port, key, site, lftp_remote))
    check_equal(site, remote_lftp, "lftp (fresh)")
    return idle, ours, theirs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(REPO, "build", "orvex"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--trees", default="big,1000,4000")
    parser.add_argument("--protocols", default="ftp,sftp")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="orvex-bench-publish-")
    processes = []
    try:
        servers = {}
        protocols = args.protocols.split(",")
        if "ftp" in protocols:
            port, root = start_ftp(work, processes)
            servers["ftp"] = (port, root, None)
        if "sftp" in protocols:
            servers["sftp"] = start_sshd(work, processes)
        bench = Workbench(args.binary, work, processes)
        median = statistics.median
        print(f"rounds: {args.rounds} (alternating which side runs first), medians; load before: "
              f"{os.getloadavg()[0]:.2f}")
        for tree in args.trees.split(","):
            for protocol in protocols:
                files, results = bench_case(args, bench, servers, tree, protocol)
                label = "287 files, 30 MB" if tree == "big" else f"{tree} files"
                print(f"\n{label} over {protocol.upper()}")
                for kind, r in results.items():
                    ratio = median(r["ours"]) / median(r["lftp"])
                    print(f"  {kind:<11} workbench {median(r['ours']):7.3f} s  lftp {median(r['lftp']):7.3f} s  "
                          f"ratio {ratio:.2f}x  peak RSS workbench {median(r['ours_rss']) / 1024:.1f} MiB, "
                          f"lftp {median(r['lftp_rss']) / 1024:.1f} MiB   "
                          f"runs {[round(t, 3) for t in r['ours']]} / {[round(t, 3) for t in r['lftp']]}")
        bench.stop()
        print("\npeak RSS of a full publish, workbench started for it (idle after start-up) / lftp:")
        for tree in args.trees.split(","):
            if tree == "big":
                continue
            for protocol in protocols:
                idle, ours, theirs = fresh_peak(args, work, processes, servers, tree, protocol)
                print(f"  {tree} files over {protocol.upper()}: workbench {ours / 1024:.1f} MiB "
                      f"(idle {idle / 1024:.1f} MiB), lftp {theirs / 1024:.1f} MiB")
        sys.stdout.flush()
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
