#!/usr/bin/python3
"""Loopback servers for the link probe tests.

Usage: probe_servers.py LOG_FILE

Starts, on 127.0.0.1 and ports that the system picks:
  main    HTTP: the answers of the paths below
  other   HTTP: a second port, 200 without an authorization header, 403 with one
  tls     HTTPS with a certificate made now (self-signed, so never trusted)
  proxy   a forwarding HTTP proxy for absolute-form requests to 127.0.0.1

prints one line "main=PORT other=PORT tls=PORT proxy=PORT" and serves until
its standard input closes (the test that started it went away) or for ten
minutes at most. Every request is appended to LOG_FILE as one line:
"SERVER PATH CLIENT_PORT" and then "NAME: VALUE" per header, tab-separated.
"""

import http.server
import os
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time

LIFETIME_S = 600
HOSTILE_S = 20  # how long a hostile answer goes on at most
LOG_LOCK = threading.Lock()
PORTS = {}


def log(server, handler):
    fields = [server, handler.path, str(handler.client_address[1])]
    fields += [f"{name}: {value}" for name, value in handler.headers.items()]
    with LOG_LOCK, open(sys.argv[1], "a", encoding="utf-8") as out:
        out.write("\t".join(fields) + "\n")


class Quiet(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, headers=(), body=b""):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def authorized(self):
        return "authorization" not in {name.lower() for name in self.headers.keys()}


class Main(Quiet):
    def do_GET(self):
        log("main", self)
        path = self.path
        if path == "/ok":
            return self.answer(200, body=b"ok\n")
        if path == "/absent":
            return self.answer(404)
        if path == "/vide":
            self.send_response(204)
            return self.end_headers()
        if path == "/deplace":
            return self.answer(301, [("Location", "/ok")])
        if path.startswith("/chaine/"):
            left = int(path.rsplit("/", 1)[1])
            if left == 0:
                return self.answer(200)
            return self.answer(302, [("Location", f"/chaine/{left - 1}")])
        if path == "/sans-location":
            return self.answer(302)
        if path == "/prive":
            return self.answer(200 if self.authorized() else 403)
        if path == "/autre-port":
            return self.answer(307, [("Location", f"http://127.0.0.1:{PORTS['other']}/entetes")])
        if path == "/aller-retour":
            return self.answer(302, [("Location", f"http://127.0.0.1:{PORTS['other']}/retour")])
        if path == "/vers-ftp":
            return self.answer(302, [("Location", "ftp://127.0.0.1/x")])
        if path == "/vers-file":
            return self.answer(302, [("Location", "file:///etc/passwd")])
        if path == "/muet":
            time.sleep(HOSTILE_S)  # the connection stays open, nothing comes
            self.close_connection = True
            return None
        if path == "/ferme":
            self.close_connection = True  # closed before any status line
            return None
        if path == "/corps-enorme":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 40))
            self.end_headers()
            return self.stream(b"x" * 65536)
        if path == "/entetes-sans-fin":
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            return self.stream(b"X-Encore: " + b"a" * 1000 + b"\r\n")
        if path == "/goutte-a-goutte":
            return self.drip(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
        return self.answer(404)

    def stream(self, piece):
        end = time.monotonic() + HOSTILE_S
        try:
            while time.monotonic() < end:
                self.wfile.write(piece)
        except OSError:
            pass  # the client went away: what we wanted
        self.close_connection = True

    def drip(self, text):
        try:
            for byte in text:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(1)
        except OSError:
            pass
        self.close_connection = True


class Other(Quiet):
    def do_GET(self):
        log("other", self)
        if self.path == "/retour":
            return self.answer(302, [("Location", f"http://127.0.0.1:{PORTS['main']}/prive")])
        return self.answer(200 if self.authorized() else 403)


class Proxy(Quiet):
    def do_GET(self):
        log("proxy", self)
        prefix = "http://127.0.0.1:"
        if not self.path.startswith(prefix):
            return self.answer(502)  # loopback only
        rest = self.path[len(prefix):]
        port, _, path = rest.partition("/")
        lines = [f"GET /{path} HTTP/1.1", f"Host: 127.0.0.1:{port}", "Connection: close"]
        lines += [f"{n}: {v}" for n, v in self.headers.items()
                  if n.lower() not in ("host", "connection", "proxy-connection")]
        with socket.create_connection(("127.0.0.1", int(port)), timeout=10) as upstream:
            upstream.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
            while True:
                data = upstream.recv(65536)
                if not data:
                    break
                self.wfile.write(data)
        self.close_connection = True
        return None


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # failed handshakes and clients that hang up are what the tests do


def make_certificate(folder):
    key = os.path.join(folder, "key.pem")
    cert = os.path.join(folder, "cert.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
         "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def serve(name, handler, context=None):
    server = Server(("127.0.0.1", 0), handler)
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    PORTS[name] = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    with tempfile.TemporaryDirectory() as folder:
        cert, key = make_certificate(folder)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        serve("main", Main)
        serve("other", Other)
        serve("tls", Main, context)
        serve("proxy", Proxy)
        print(" ".join(f"{name}={port}" for name, port in PORTS.items()), flush=True)
        # Until the test closes our standard input, or the lifetime is over.
        done = threading.Event()
        threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
        done.wait(LIFETIME_S)


if __name__ == "__main__":
    main()
