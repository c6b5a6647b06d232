"""Starting the workbench binary on a free port with a temporary HOME, talking HTTP to it,
and checking what it left on disk. Shared by crash.py and concurrency.py (stdlib only)."""
import http.client
import json
import os
import signal
import socket
import subprocess
import tempfile
import time
import urllib.parse

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def binary():
    return os.environ.get("ORVEX_BINARY") or os.path.join(REPO, "build", "orvex")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, home=None):
        self.home = home or tempfile.mkdtemp(prefix="orvex-safety-")
        self.port = free_port()
        self.proc = None
        self.log = open(os.path.join(self.home, "server.log"), "ab")

    @property
    def data_root(self):
        return os.path.join(self.home, ".orvex")

    @property
    def data(self):
        return os.path.join(self.data_root, "data")

    def start(self, timeout=20):
        env = dict(os.environ, HOME=self.home, PORT=str(self.port), BROWSER="true")
        self.proc = subprocess.Popen([binary()], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, cwd=self.home)
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("server exited with %s" % self.proc.returncode)
            try:
                if self.request("GET", "/api/server-session", timeout=1)[0] == 200:
                    return
            except OSError:
                pass
            time.sleep(0.05)
        raise RuntimeError("server did not answer")

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()

    def request(self, method, path, form=None, body=None, headers=None, timeout=60):
        """(status, parsed JSON or text); raises OSError when the connection fails."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            sent = {"Host": "localhost:%d" % self.port}
            if form is not None:
                body = urllib.parse.urlencode(form)
                sent["Content-Type"] = "application/x-www-form-urlencoded"
            sent.update(headers or {})
            conn.request(method, path, body=body, headers=sent)
            answer = conn.getresponse()
            raw = answer.read()
            try:
                return answer.status, json.loads(raw)
            except ValueError:
                return answer.status, raw.decode("utf-8", "replace")
        finally:
            conn.close()


def unparsable_json_files(root):
    """Every *.json file and the session file below root that does not parse."""
    bad = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in ("node_modules", ".git")]
        for name in files:
            if not (name.endswith(".json") or name == ".micro-dot"):
                continue
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    text = f.read().decode("utf-8")
                if name != ".micro-dot" or text.strip().startswith("{"):
                    json.loads(text)
            except (ValueError, OSError) as error:
                bad.append("%s: %s" % (path, error))
    return bad


def project_folders(data):
    """Folders of DATA whose own blotter names them with a known project type."""
    names = []
    if not os.path.isdir(data):
        return names
    for name in sorted(os.listdir(data)):
        blotter = os.path.join(data, name, "orvex_blotter.json")
        try:
            with open(blotter, encoding="utf-8") as f:
                value = json.load(f)
        except (OSError, ValueError):
            continue
        if isinstance(value, dict) and value.get("dev_project") == name and \
                value.get("project_type") in ("react", "html", "gallery", "tutorial"):
            names.append(name)
    return names


def snapshot_file(server, dev_project, snapshot_id):
    return os.path.join(server.data, dev_project, "change_tracking", snapshot_id + ".json")
