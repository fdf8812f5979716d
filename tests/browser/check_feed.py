#!/usr/bin/python3
"""Reads the feed as feed readers do: Debian's feedparser must find no
well-formedness error and the right items, and xmllint must accept the file.
Checks the example site's feed, then the feed of a small vault whose note
titles hold the characters XML reserves.

    check_feed.py EXAMPLE_RSS TEST_PROGRAM XMLLINT
"""
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import feedparser

FAILURES = []


def check(ok, message):
    if not ok:
        FAILURES.append(message)
        print("FAIL", message, file=sys.stderr)


def midnight(day):
    return time.strptime(day + " UTC", "%Y-%m-%d %Z")[:6]


def check_feed(name, path, expected, xmllint):
    """expected: (title, date) of each listed note, newest first."""
    lint = subprocess.run([xmllint, "--noout", str(path)], capture_output=True, text=True)
    check(lint.returncode == 0, f"{name}: xmllint rejects the feed: {lint.stderr.strip()}")
    feed = feedparser.parse(path.read_bytes())
    check(not feed.bozo, f"{name}: feedparser finds the feed ill-formed: {feed.get('bozo_exception')}")
    check(feed.version == "rss20", f"{name}: read as {feed.version!r}, not RSS 2.0")
    check(feed.feed.get("title") == "Brisaune", f"{name}: channel title {feed.feed.get('title')!r}")
    check(len(feed.entries) == len(expected), f"{name}: {len(feed.entries)} items, expected {len(expected)}")
    for entry, (title, day) in zip(feed.entries, expected):
        link = "/" + title + ".html"
        check(entry.get("title") == title, f"{name}: item title {entry.get('title')!r}, expected {title!r}")
        check(entry.get("link") == link, f"{name}: item link {entry.get('link')!r}, expected {link!r}")
        check(entry.get("id") == link, f"{name}: item guid {entry.get('id')!r}, expected {link!r}")
        published = entry.get("published_parsed")
        check(published is not None and tuple(published)[:6] == midnight(day),
              f"{name}: {title!r} published {entry.get('published')!r}, expected {day} at midnight UTC")


# The example vault's listed notes, newest first: drafts and pages are left out.
EXAMPLE = [
    ("Dix langages en une page", "2024-11-16"),
    ("Mon terminal en 2024", "2024-09-21"),
    ("Un été au potager", "2024-08-24"),
    ("Trois jours à Ouessant", "2024-06-14"),
    ("Far breton aux pruneaux", "2024-02-03"),
    ("Lectures d'hiver", "2024-01-12"),
]

# Titles with the characters that XML reserves.
RESERVED = {
    "Sel & <poivre>.md": ("2024-03-02", "#cuisine"),
    "Le \"bon\" pain d'épices.md": ("2024-01-20", "#cuisine"),
}


def reserved_vault_feed(program, home):
    """Builds a small vault in HOME with the program of the tests (settings
    relative to its working folder) and returns the path of its feed."""
    blog = home / "Obsidian" / "05 - Blog"
    (blog / "images").mkdir(parents=True)
    for file_name, (day, tag) in RESERVED.items():
        (blog / file_name).write_text(f"+++\ndate = {day}\n+++\n\n{tag}\n\nDu texte.\n", encoding="utf-8")
    run = subprocess.run([program, "blog"], cwd=home, capture_output=True, text=True)
    check(run.returncode == 0, f"reserved: orlume blog failed: {run.stderr.strip()}")
    return home / "site" / "rss.xml"


def main():
    example_rss, program, xmllint = sys.argv[1:4]
    check_feed("example", Path(example_rss), EXAMPLE, xmllint)
    expected = sorted(((name[:-3], day) for name, (day, _) in RESERVED.items()), key=lambda e: e[1], reverse=True)
    with tempfile.TemporaryDirectory(prefix="orlume-feed-") as home:
        check_feed("reserved", reserved_vault_feed(program, Path(home)), expected, xmllint)
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed", file=sys.stderr)
        return 1
    print("feeds read correctly")
    return 0


if __name__ == "__main__":
    sys.exit(main())
