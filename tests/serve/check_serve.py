#!/usr/bin/python3
"""`orlume serve` as an author and a stranger meet it, on a copy of the
end-to-end vault: the files served as they are on disk (but for the script
added to each page), a save rebuilding and telling the pages, a broken note
shown and mended, the refusals, many event streams at once, Ctrl-C.

usage: check_serve.py PROGRAM VAULT
"""

import os
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from serve_support import Events, Failures, Serve, make_home, note  # noqa: E402

SCRIPT_MARK = b"new EventSource('/.orlume/events')"


def check_files_as_on_disk(serve, site, failures):
    for path in sorted(site.iterdir()):
        status, headers, body = serve.request("/" + path.name)
        on_disk = path.read_bytes()
        failures.check(status == 200, f"{path.name}: {status}")
        failures.check(headers.get("cache-control") == "no-store", f"{path.name}: cache-control")
        failures.check(SCRIPT_MARK not in on_disk, f"{path.name}: the script is on disk")
        if path.suffix == ".html":
            start = body.rfind(b"<script>")
            end = body.find(b"</script>\n", start) + len(b"</script>\n")
            failures.check(SCRIPT_MARK in body[start:end], f"{path.name}: no script")
            failures.check(body[:start] + body[end:] == on_disk, f"{path.name}: bytes differ")
            failures.check(body[end:].startswith(b"</body>"), f"{path.name}: script not before </body>")
        else:
            failures.check(body == on_disk, f"{path.name}: bytes differ")
    expected_types = {
        "index.html": "text/html; charset=utf-8", "style.css": "text/css; charset=utf-8",
        "rss.xml": "application/rss+xml; charset=utf-8", "carte.png": "image/png",
        "no_ai.jpg": "image/jpeg", "AtkinsonHyperlegibleNext-Regular.woff2": "font/woff2",
    }
    for name, content_type in expected_types.items():
        _, headers, _ = serve.request("/" + name)
        failures.check(headers.get("content-type") == content_type,
                       f"{name}: content type {headers.get('content-type')}")
    status, _, body = serve.request("/")
    failures.check(status == 200 and body.startswith((site / "index.html").read_bytes()[:200]),
                   "/ is not the home page")
    # The links the pages write, spaces and accents raw: a browser encodes them.
    status, _, _ = serve.request("/À propos.html")
    failures.check(status == 200, f"/À propos.html: {status}")


def check_refusals(serve, site, failures):
    (site / ".orlume-partial-AbCdEf123456").write_text("half a page")
    os.symlink("/etc/passwd", site / "lien.html")
    os.mkdir(site / "dossier")
    not_found = ["/../etc/passwd", "/%2e%2e/etc/passwd", "/..%2fetc%2fpasswd", "/dossier",
                 "/dossier/", "/.orlume-partial-AbCdEf123456", "/lien.html", "/absent.html",
                 "/%00index.html", "/index.html%00", "/a%zz"]
    for path in not_found:
        status, _, body = serve.request(path, raw_path=True)
        failures.check(status == 404, f"{path}: {status}, not 404")
        failures.check(b"root:" not in body, f"{path}: a file outside the site")
    for host in ["evil.example:{port}", "127.0.0.1.nip.io:{port}", "127.0.0.1", "localhost:1",
                 ""]:
        status, _, _ = serve.request("/index.html", host=host.format(port=serve.port))
        failures.check(status == 403, f"Host {host!r}: {status}, not 403")
    for host in ["localhost:{port}", "[::1]:{port}", "LOCALHOST:{port}"]:
        status, _, _ = serve.request("/index.html", host=host.format(port=serve.port))
        failures.check(status == 200, f"Host {host!r}: {status}, not 200")
    for method in ["POST", "PUT", "DELETE", "OPTIONS"]:
        status, headers, _ = serve.request("/index.html", method=method)
        failures.check(status == 405 and headers.get("allow") == "GET, HEAD",
                       f"{method}: {status}, not 405")
    status, _, body = serve.request("/index.html", method="HEAD")
    failures.check(status == 200 and body == b"", f"HEAD: {status}, {len(body)} bytes")
    for leftover in (".orlume-partial-AbCdEf123456", "lien.html"):
        (site / leftover).unlink()
    (site / "dossier").rmdir()


def check_rebuilds(serve, blog, site, failures):
    events = Events(serve.port)
    first = events.next_state()
    failures.check(first is not None and first["ok"], f"first state {first}")
    build = first["build"] if first else 0

    # An editor that writes a temporary and renames it over the note.
    page = blog / "Mon billet.md"
    temporary = blog / ".Mon billet.md.swp"
    temporary.write_text(page.read_text() + "\nUne phrase toute neuve.\n")
    temporary.replace(page)
    state = events.settle(build)
    failures.check(state is not None and state["ok"], f"after a save: {state}")
    _, _, body = serve.request("/Mon billet.html")
    failures.check("Une phrase toute neuve.".encode() in body, "the page shows the old text")
    build = state["build"] if state else build

    # A new note without a date: the report, the banner's text, as blog says it.
    (blog / "Sans date.md").write_text("+++\n+++\n#test\n\nPas encore daté.\n")
    state = events.settle(build)
    failures.check(state is not None and not state["ok"] and
                   state["report"] == "Error: Pas de date\n", f"broken note: {state}")
    serve.read_streams(0.2)
    failures.check(b"Error: Pas de date\n" in serve.err, f"standard error: {serve.err!r}")
    build = state["build"] if state else build

    (blog / "Sans date.md").write_text(note("Daté, enfin."))
    state = events.settle(build)
    failures.check(state is not None and state["ok"], f"mended note: {state}")
    failures.check((site / "Sans date.html").exists(), "the mended note has no page")
    build = state["build"] if state else build

    # A folder made after the start is watched too; the missing links listed.
    (blog / "Plus tard").mkdir()
    time.sleep(0.2)
    (blog / "Plus tard" / "Profond.md").write_text(
        note("Voir [[Fantôme]] et ![[absente.png]], [[Mon billet#Absente]] [[Mon billet#Suite]]."))
    state = events.settle(build)
    failures.check((site / "Profond.html").exists(), "a note of a new folder has no page")
    # The list follows the reload in a state of its own, later on a busy machine.
    deadline = time.monotonic() + 20
    while state and not state["missing"] and time.monotonic() < deadline:
        state = events.next_state(1) or state
    missing = state["missing"] if state else []
    failures.check(any(line.endswith("Profond.md:6 [[Fantôme]]") for line in missing),
                   f"missing links: {missing}")
    failures.check(any(line.endswith("Profond.md:6 ![[absente.png]]") for line in missing),
                   f"missing links: {missing}")
    # A heading its note lacks is listed; one it has is not.
    failures.check(any(line.endswith("Profond.md:6 [[Mon billet#Absente]]") for line in missing),
                   f"missing links: {missing}")
    failures.check(not any("Mon billet#Suite" in line for line in missing),
                   f"missing links: {missing}")
    serve.read_streams(0.2)
    failures.check("Liens qui ne mènent nulle part :\n".encode() in serve.out,
                   "the missing links are not printed")
    events.close()


def check_many_streams(serve, failures):
    streams = [Events(serve.port) for _ in range(50)]
    stalled = socket.create_connection(("127.0.0.1", serve.port))  # says nothing at all
    stalled.sendall(b"GET /index.html HTTP/1.1\r\nHost: 127.0.0.1")
    start = time.monotonic()
    status, _, _ = serve.request("/index.html")
    failures.check(status == 200, f"with 50 streams open: {status}")
    failures.check(time.monotonic() - start < 10, "with 50 streams open, the answer is slow")
    for stream in streams:
        failures.check(stream.next_state(5) is not None, "a stream got no state")
        stream.close()
    stalled.close()


def main():
    program, vault = sys.argv[1:3]
    failures = Failures()
    home, blog = make_home(vault)
    serve = Serve(program, home)
    site = home / "site"
    try:
        check_files_as_on_disk(serve, site, failures)
        check_refusals(serve, site, failures)
        check_rebuilds(serve, blog, site, failures)
        check_many_streams(serve, failures)
        open_stream = Events(serve.port)
        failures.check(open_stream.next_state() is not None, "no state on a new stream")
        status = serve.stop(signal.SIGINT)
        failures.check(status == 0, f"SIGINT: status {status}")
        failures.check(not any(p.name.startswith(".orlume-partial-") for p in site.iterdir()),
                       "a temporary is left")
        failures.check(open_stream.next_state(2) is None, "an event stream outlived the server")
    finally:
        if serve.process.poll() is None:
            serve.process.kill()
    again = Serve(program, home)
    failures.check(again.stop(signal.SIGTERM) == 0, "SIGTERM: not status 0")
    check_refused_folder(program, vault, failures)
    return failures.exit_status()


def check_refused_folder(program, vault, failures):
    """A folder that is not the author's is not served: serve ends as blog does."""
    home, _ = make_home(vault)
    (home / "ailleurs").mkdir()
    os.symlink(home / "ailleurs", home / "site")
    ended = subprocess.run([program, "serve"], cwd=home, capture_output=True, timeout=30,
                           check=False)
    failures.check(ended.returncode == 1, f"refused folder: status {ended.returncode}")
    failures.check(ended.stderr == b"Error: refusing to use the output folder site/: it is a "
                   b"symbolic link\n", f"refused folder: {ended.stderr!r}")
    failures.check(b"Aper" not in ended.stdout, "a refused folder is served")


if __name__ == "__main__":
    sys.exit(main())
