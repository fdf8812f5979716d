#!/usr/bin/python3
"""After any sequence of edits and the builds of `orlume serve`, the output
folder holds exactly what `orlume blog` run at that moment over the same
folder would leave in it.

A random sequence of edits (add, edit, rename, delete notes and images; a
date broken and mended; a wiki link to a note that comes and goes, a link
to and an embed of a heading of another note) is made
in a vault that `orlume serve` watches. After each, once its builds are
over, the site is copied, `orlume blog` is run on the copy with the same
vault, and the two folders must be the same: names, bytes and modes.

usage: check_invariant.py PROGRAM [--steps N] [--seed S]
"""

import argparse
import filecmp
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from serve_support import Events, Failures, Serve, make_home, note  # noqa: E402

WORDS = "jardin rivière matin pierre lettre port hiver été train voyage phare vent".split()
# Few headings, so that a link or an embed often names one its note has.
HEADINGS = ["Jardin", "Rivière"]


def random_body(rng, names):
    words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 12)))
    link = f" Voir [[{rng.choice(names)}]]." if names and rng.random() < 0.5 else ""
    image = " ![[photo-1.png]]" if rng.random() < 0.2 else ""
    # A heading of another note, linked and embedded: the page shows what
    # that note holds now.
    part = ""
    if names and rng.random() < 0.4:
        part = (f"\n\nVoir [[{rng.choice(names)}#{rng.choice(HEADINGS)}]].\n\n"
                f"![[{rng.choice(names)}#{rng.choice(HEADINGS)}]]")
    return f"## {rng.choice(HEADINGS)}\n\n{words}.{link}{image}{part}\n"


class Vault:
    def __init__(self, blog, rng):
        self.blog = blog
        self.images = blog / "images"
        self.rng = rng
        self.count = 0

    def notes(self):
        return sorted(p for p in self.blog.rglob("*.md"))

    def names(self):
        return [p.stem for p in self.notes()]

    def add(self):
        self.count += 1
        folder = self.blog / self.rng.choice(["", "Voyages", "Cuisine"])
        folder.mkdir(exist_ok=True)
        day = self.rng.randint(1, 28)
        tag = self.rng.choice(["jardin", "voyage", "Draft", "cuisine"])
        path = folder / f"Note {self.count}.md"
        path.write_text(note(random_body(self.rng, self.names()), f"2024-02-{day:02}", tag))
        return f"add {path.name}"

    def edit(self):
        path = self.rng.choice(self.notes())
        text = path.read_text()
        if self.rng.random() < 0.5:  # in place, as some editors save
            with open(path, "a", encoding="utf-8") as out:
                out.write("\n" + random_body(self.rng, self.names()))
        else:  # a temporary renamed over the note, as others do
            temporary = path.with_name("." + path.name + ".tmp")
            choice = self.rng.random()
            if choice < 0.3:
                text = text.replace("2024-", "2023-", 1)
            elif choice < 0.7:
                # A word of its text changed, in whatever section holds it:
                # the pages that embed that section must show it.
                words = [w for w in WORDS if w in text.split("+++", 2)[-1]]
                if words:
                    word = self.rng.choice(words)
                    text = text.replace(word, self.rng.choice(WORDS).upper(), 1)
            else:
                text += "\nEncore.\n"
            temporary.write_text(text)
            temporary.replace(path)
        return f"edit {path.name}"

    def rename(self):
        path = self.rng.choice(self.notes())
        self.count += 1
        target = path.with_name(f"Renommée {self.count}.md")
        path.rename(target)
        return f"rename {path.name} to {target.name}"

    def delete(self):
        path = self.rng.choice(self.notes())
        path.unlink()
        return f"delete {path.name}"

    def break_date(self):
        path = self.rng.choice(self.notes())
        path.write_text(path.read_text().replace("date = ", "datum = ", 1))
        return f"break the date of {path.name}"

    def mend_dates(self):
        broken = [p for p in self.notes() if "datum = " in p.read_text()]
        if not broken:
            return self.edit()  # a step always changes something
        for path in broken:
            path.write_text(path.read_text().replace("datum = ", "date = "))
        return "mend every date"

    def add_image(self):
        self.count += 1
        name = self.rng.choice(["photo-1.png", f"photo-{self.count}.png"])
        (self.images / name).write_bytes(bytes(self.rng.randrange(256) for _ in range(64)))
        return f"image {name}"

    def delete_image(self):
        images = sorted(self.images.iterdir())
        if not images:
            return self.add_image()
        image = self.rng.choice(images)
        image.unlink()
        return f"delete image {image.name}"


def differences(left, right):
    """What tells the two folders apart: names, bytes, modes."""
    found = []
    names = sorted(set(os.listdir(left)) | set(os.listdir(right)))
    for name in names:
        a, b = left / name, right / name
        if not a.exists() or not b.exists():
            found.append(f"{name}: only in {'the copy' if b.exists() else 'serve'}")
        elif not filecmp.cmp(a, b, shallow=False):
            found.append(f"{name}: other bytes")
        elif a.stat().st_mode != b.stat().st_mode:
            found.append(f"{name}: other mode")
    return found


def blog_over_copy(program, home, scratch):
    """The site as blog leaves it, run now over a copy of serve's site."""
    if scratch.exists():
        shutil.rmtree(scratch)
    scratch.mkdir()
    os.symlink(home / "Obsidian", scratch / "Obsidian")
    shutil.copytree(home / "site", scratch / "site", symlinks=True)
    subprocess.run([program, "blog"], cwd=scratch, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return scratch / "site"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--steps", type=int, default=40)
    parser.add_argument("--seed", type=int, default=2027)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    failures = Failures()
    home, blog = make_home()
    vault = Vault(blog, rng)
    for _ in range(4):
        vault.add()
    serve = Serve(args.program, home)
    events = Events(serve.port)
    state = events.next_state()
    build = state["build"] if state else 0
    scratch = Path(tempfile.mkdtemp(prefix="orlume-blog-copy-"))
    operations = [vault.add, vault.edit, vault.edit, vault.rename, vault.delete,
                  vault.break_date, vault.mend_dates, vault.add_image, vault.delete_image]
    try:
        for step in range(args.steps):
            if rng.random() < 0.3:
                # A build once every note is old enough for its identity to be
                # trusted: from then on the build keeps their pages, and must
                # still follow the notes that they embed or link into.
                time.sleep(2.2)
                vault.add_image()
                state = events.settle(build)
                build = state["build"] if state else build
            if len(vault.notes()) < 2:
                done = vault.add()
            else:
                done = rng.choice(operations)()
            # Now and then two edits in a row, as in a burst of saves.
            if rng.random() < 0.25 and len(vault.notes()) >= 2:
                done += ", then " + vault.edit()
            state = events.settle(build)
            if not failures.check(state is not None, f"step {step} ({done}): no build"):
                break
            build = state["build"]
            found = differences(home / "site", blog_over_copy(args.program, home, scratch))
            failures.check(not found, f"step {step} ({done}): {found}")
        status = serve.stop()
        failures.check(status == 0, f"serve ended with {status}")
    finally:
        if serve.process.poll() is None:
            serve.process.kill()
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)
    return failures.exit_status()


if __name__ == "__main__":
    sys.exit(main())
