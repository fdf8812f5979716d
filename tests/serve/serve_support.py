"""What the tests of `orlume serve` share: a vault in a temporary folder, the
server started there, its event stream read as a browser reads it."""

import json
import os
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

NOTE = "+++\ndate = {date}\n+++\n#{tag}\n\n{body}\n"


def note(body, date="2024-01-05", tag="test"):
    return NOTE.format(date=date, tag=tag, body=body)


class Failures:
    """Collects what went wrong, so that one run says all of it."""

    def __init__(self):
        self.messages = []

    def check(self, ok, message):
        if not ok:
            self.messages.append(message)
            print(f"FAIL {message}", flush=True)
        return ok

    def exit_status(self):
        print(f"{len(self.messages)} failure(s)" if self.messages else "all checks passed")
        return 1 if self.messages else 0


class Serve:
    """`orlume serve` run in `home` (settings: home ".", output "site/")."""

    def __init__(self, program, home):
        self.home = Path(home)
        self.process = subprocess.Popen(
            [program, "serve"], cwd=home, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = b""
        self.err = b""
        self.port = None
        self.lock = threading.Lock()
        # Read all along: a build prints a line per note, and a full pipe
        # would stop the server.
        self.readers = [threading.Thread(target=self._drain, args=(stream, name), daemon=True)
                        for stream, name in ((self.process.stdout, "out"),
                                             (self.process.stderr, "err"))]
        for reader in self.readers:
            reader.start()
        deadline = time.monotonic() + 60
        while self.port is None:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError(f"serve did not start: {self.read_streams()}")
            time.sleep(0.02)
            for line in self.read_streams()[0].decode(errors="replace").splitlines():
                if line.startswith("Aperçu du blog sur http://127.0.0.1:"):
                    self.port = int(line.split(":")[2].split("/")[0])

    def _drain(self, stream, name):
        while chunk := os.read(stream.fileno(), 65536):
            with self.lock:
                setattr(self, name, getattr(self, name) + chunk)

    def read_streams(self, wait=0.0):
        """What the program printed so far, after `wait` seconds."""
        time.sleep(wait)
        with self.lock:
            return self.out, self.err

    def stop(self, sig=signal.SIGINT):
        self.process.send_signal(sig)
        try:
            status = self.process.wait(10)
        finally:
            if self.process.poll() is None:
                self.process.kill()
        for reader in self.readers:
            reader.join(5)
        return status

    def request(self, path, method="GET", host=None, raw_path=False):
        """(status, headers, body) of one request; the path is sent as given
        when `raw_path`, else percent-encoded as a browser does."""
        target = path if raw_path else urllib.parse.quote(path, safe="/%")
        host = f"127.0.0.1:{self.port}" if host is None else host
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as connection:
            connection.sendall(
                f"{method} {target} HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n"
                .encode("utf-8"))
            data = b""
            while chunk := connection.recv(65536):
                data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        status = int(lines[0].split()[1])
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        return status, headers, body


class Events:
    """The server's event stream, read as an EventSource reads it."""

    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.socket.sendall(
            f"GET /.orlume/events HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n".encode())
        self.buffer = b""
        self.body = b""
        self.headers_done = False

    def close(self):
        self.socket.close()

    def next_state(self, timeout=10.0):
        """The next state the server sends, or None after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            if not self.headers_done and b"\r\n\r\n" in self.buffer:
                self.buffer = self.buffer.split(b"\r\n\r\n", 1)[1]
                self.headers_done = True
            if self.headers_done:
                state = self._take_event()
                if state is not None:
                    return state
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.socket], [], [], left)
            if not ready:
                return None
            try:
                chunk = self.socket.recv(65536)
            except ConnectionResetError:
                return None
            if not chunk:
                return None
            self.buffer += chunk

    def _take_event(self):
        # The body comes in chunks of HTTP/1.1; the events are in their data.
        while True:
            size_end = self.buffer.find(b"\r\n")
            if size_end < 0:
                break
            size = int(self.buffer[:size_end].split(b";")[0], 16)
            if len(self.buffer) < size_end + 2 + size + 2:
                break
            self.body += self.buffer[size_end + 2:size_end + 2 + size]
            self.buffer = self.buffer[size_end + 2 + size + 2:]
        event_end = self.body.find(b"\n\n")
        while event_end >= 0:
            event = self.body[:event_end].decode("utf-8")
            self.body = self.body[event_end + 2:]
            if event.startswith("event: state\ndata: "):
                return json.loads(event[len("event: state\ndata: "):])
            event_end = self.body.find(b"\n\n")
        return None

    def settle(self, after_build, quiet=0.3, timeout=15.0):
        """The last state once the builds after `after_build` are over: a
        state of a later build, then none for `quiet` seconds."""
        last = None
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            state = self.next_state(quiet if last else deadline - time.monotonic())
            if state is None:
                if last is not None:
                    return last
                continue
            if state["build"] > after_build:
                last = state
        return last


def make_home(vault_source=None):
    home = Path(tempfile.mkdtemp(prefix="orlume-serve-"))
    blog = home / "Obsidian" / "05 - Blog"
    if vault_source:
        shutil.copytree(vault_source, home, dirs_exist_ok=True)
    (blog / "images").mkdir(parents=True, exist_ok=True)
    return home, blog
