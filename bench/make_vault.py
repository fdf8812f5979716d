#!/usr/bin/env python3
"""Writes a generated Obsidian vault for the site build benchmark.

usage: bench/make_vault.py HOME [--notes N] [--seed S] [--code-share F]

The notes go into HOME/Obsidian/05 - Blog/, spread over a few subfolders,
with an empty images/ folder beside them. Each note is a blog post in
French-like prose of about 2 to 6 KB: front matter with a date (and
sometimes an update date), a line of tags, headings of three levels,
paragraphs with emphasis, inline code and links (some of them wiki links to
other notes), lists, quotes, footnotes, and now and then a fenced code block
or a table. A few notes are drafts or pages. The same seed and count always
give the same files, so figures from different days compare.

With --code-share F, longer code blocks in a dozen languages are added until
about that fraction of each note's bytes is code (0.33 for a third); without
it, the vault is the same as it always was.
"""

import argparse
import random
import sys
from pathlib import Path

COMMON = """le la les un une des de du et à en dans pour sur avec par qui que
ne pas plus est était sont a ont il elle nous on ce cette mais ou où aussi très
déjà encore toujours jamais après avant entre sous chez depuis pendant""".split()

WORDS = """maison rivière ville jardin matin soir lumière pierre fenêtre lettre
marché route pont port hiver été gare moteur papier histoire question réponse
nombre système fichier dossier note page lecteur écrivain ligne mot bloc liste
tableau saison île forêt montagne village cuisine pain café train billet voyage
ami voisin bibliothèque chapitre école cœur façade garçon fête château crème
théâtre événement réseau clé côté pâte beurre farine phare falaise vent marée
sentier carnet roman terminal noyau paquet disque clavier écran serveur
beau petite grand vieux nouvelle premier dernière rapide lent clair sombre
léger étrange ouvert fermé écrit lu vu fait dit pris venu parti arrivé passé""".split()

TAGS = """voyage cuisine lecture linux outils recette bretagne montagne train
photo carnet roman essai terminal réseau jardin hiver été famille vélo""".split()

FOLDERS = ["", "", "Voyages", "Cuisine", "Lectures", "Linux", "Archives/2022", "Archives/2023"]

HOSTS = ["example.org", "example.com", "blog.example.fr", "docs.example.net"]

CODE = {
    "bash": ["for f in *.md; do", "  wc -c \"$f\"", "done", "sudo apt install {w}",
             "grep -rn '{w}' ~/notes", "export {W}_DIR=\"$HOME/{w}\"", "ls -lh /var/log | head"],
    "python": ["def {w}(items):", "    total = 0", "    for item in items:",
               "        total += len(item)", "    return total", "print({w}([\"a\", \"bc\"]))"],
    "c": ["#include <stdio.h>", "int {w}(int n) {{", "  return n * 2;", "}}",
          "int main(void) {{ printf(\"%d\\n\", {w}(21)); }}"],
}

# The code-heavy vault's languages: what a technical blog shows, as lines
# that each grammar colours in several ways.
HEAVY_CODE = dict(CODE, **{
    "rust": ["fn {w}(items: &[String]) -> usize {{", "    // compte les octets",
             "    items.iter().map(|s| s.len()).sum()", "}}",
             "let v: Vec<u32> = (0..10).filter(|n| n % 2 == 0).collect();",
             "println!(\"{{}} {{:?}}\", {w}(&names), v);"],
    "javascript": ["const {w} = (items) => items.reduce((a, b) => a + b.length, 0);",
                   "// lit le fichier", "fetch('/api/{w}').then(r => r.json()).then(console.log);",
                   "if (x === undefined) {{ throw new Error(`pas de ${{x}}`); }}",
                   "let re = /^[a-z]+$/i;"],
    "go": ["func {w}(items []string) int {{", "\ttotal := 0",
           "\tfor _, s := range items {{ total += len(s) }}", "\treturn total // fin", "}}",
           "fmt.Printf(\"%d\\n\", {w}(os.Args))"],
    "sql": ["SELECT titre, COUNT(*) AS n FROM notes", "WHERE date >= '2024-01-01' -- récent",
            "GROUP BY titre ORDER BY n DESC LIMIT 10;", "INSERT INTO {w} VALUES (1, 'été', NULL);"],
    "html": ["<!DOCTYPE html>", "<div class=\"{w}\" id=\"main\">",
             "  <a href=\"/page.html\">Lien &amp; texte</a>", "  <!-- commentaire -->", "</div>"],
    "yaml": ["{w}:", "  nom: \"Brisaune\"  # le site", "  tailles: [1, 2, 3]", "  actif: true",
             "  date: 2024-03-02"],
    "cpp": ["#include <vector>", "template <typename T> T {w}(const std::vector<T> &v) {{",
            "  T sum{{}}; // somme", "  for (const auto &x : v) sum += x;", "  return sum;", "}}"],
    "java": ["public final class {W} {{", "  /** Compte les lignes. */",
             "  static int {w}(List<String> lines) {{ return lines.size(); }}",
             "  @Override public String toString() {{ return \"{w}\"; }}", "}}"],
    "diff": ["--- a/{w}.txt", "+++ b/{w}.txt", "@@ -1,3 +1,3 @@", " même ligne", "-ancienne ligne",
             "+nouvelle ligne"],
})


class Writer:
    def __init__(self, rng, titles):
        self.rng = rng
        self.titles = titles

    def word(self):
        rng = self.rng
        return rng.choice(COMMON) if rng.random() < 0.45 else rng.choice(WORDS)

    def words(self, low, high):
        return " ".join(self.word() for _ in range(self.rng.randint(low, high)))

    def inline(self):
        rng = self.rng
        kind = rng.random()
        if kind < 0.25:
            return f"*{self.words(1, 3)}*"
        if kind < 0.40:
            return f"**{self.words(1, 3)}**"
        if kind < 0.55:
            return f"`{rng.choice(WORDS)}`"
        if kind < 0.80:
            return f"[{self.words(1, 3)}](https://{rng.choice(HOSTS)}/{rng.choice(WORDS)}-{rng.randint(1, 999)})"
        return f"[[{rng.choice(self.titles)}]]"

    def sentence(self):
        rng = self.rng
        parts = [self.words(3, 9)]
        for _ in range(rng.randint(0, 2)):
            parts.append(self.inline())
            parts.append(self.words(2, 7))
        text = " ".join(parts)
        return text[0].upper() + text[1:] + rng.choice([".", ".", ".", " !", " ?", " ;"])

    def paragraph(self, footnotes):
        rng = self.rng
        text = " ".join(self.sentence() for _ in range(rng.randint(2, 5)))
        if rng.random() < 0.2:
            label = str(len(footnotes) + 1)
            footnotes.append(label)
            text = text[:-1] + f"[^{label}]" + text[-1]
        # Wrapped as one writes in an editor: soft breaks inside paragraphs.
        lines, line = [], ""
        for token in text.split(" "):
            if line and len(line) + len(token) > 78:
                lines.append(line)
                line = token
            else:
                line = f"{line} {token}" if line else token
        lines.append(line)
        return "\n".join(lines)

    def listing(self):
        rng = self.rng
        ordered = rng.random() < 0.4
        items = []
        for i in range(rng.randint(3, 6)):
            marker = f"{i + 1}." if ordered else "-"
            item = self.words(3, 10)
            if rng.random() < 0.3:
                item += " " + self.inline()
            items.append(f"{marker} {item} ;")
        return "\n".join(items)

    def quote(self):
        return "> " + self.sentence()

    def code_lines(self, table):
        """A language of `table` and its lines, with one name filled in."""
        rng = self.rng
        language = rng.choice(sorted(table))
        w = rng.choice(["compte", "total", "lire", "ecrire", "trier", "copie"])
        return language, [line.format(w=w, W=w.upper()) for line in table[language]]

    def long_code(self):
        """A block of 8 to 30 lines in one of the heavy vault's languages."""
        language, lines = self.code_lines(HEAVY_CODE)
        body = [self.rng.choice(lines) for _ in range(self.rng.randint(8, 30))]
        return f"```{language}\n" + "\n".join(body) + "\n```"

    def code(self):
        rng = self.rng
        language, lines = self.code_lines(CODE)
        start = rng.randint(0, len(lines) - 3)
        return f"```{language}\n" + "\n".join(lines[start:start + rng.randint(3, 6)]) + "\n```"

    def table(self):
        rng = self.rng
        columns = rng.randint(2, 4)
        header = "| " + " | ".join(rng.choice(WORDS).capitalize() for _ in range(columns)) + " |"
        rule = "|" + "|".join(rng.choice([":---", "---:", ":---:", "---"]) for _ in range(columns)) + "|"
        rows = []
        for _ in range(rng.randint(2, 6)):
            cells = [self.words(1, 3) if c else f"{rng.randint(1, 500)} g" for c in range(columns)]
            rows.append("| " + " | ".join(cells) + " |")
        return "\n".join([header, rule] + rows)

    def heading(self, level):
        text = self.words(2, 5)
        return "#" * level + " " + text[0].upper() + text[1:]


def note(rng, titles, index, code_share=None):
    """The text of one note: about 2 to 6 KB."""
    writer = Writer(rng, titles)
    year = 2019 + index % 6
    date = f"{year}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"
    front = ["+++", f"date = {date}"]
    if rng.random() < 0.2:
        front.append(f"updated = {year + 1}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}")
    front.append("+++")
    tags = rng.sample(TAGS, rng.randint(1, 4))
    if index % 50 == 7:
        tags.append("Draft")
    elif index % 200 == 11:
        tags.append("Page")
    blocks = ["\n".join(front), " ".join("#" + tag for tag in tags)]

    target = rng.randint(2000, 5600)
    footnotes = []
    size = sum(len(b.encode()) + 2 for b in blocks)
    level = 1
    code_bytes = 0
    while size < target:
        if code_share and code_bytes < code_share * size and len(blocks) > 2:
            block = writer.long_code()
            blocks.append(block)
            size += len(block.encode()) + 2
            code_bytes += len(block.encode())
            continue
        roll = rng.random()
        if roll < 0.15 or len(blocks) == 2:
            level = 1 if len(blocks) == 2 else rng.choice([1, 2, 2, 3, 3])
            block = writer.heading(level)
        elif roll < 0.60:
            block = writer.paragraph(footnotes)
        elif roll < 0.75:
            block = writer.listing()
        elif roll < 0.82:
            block = writer.quote()
        elif roll < 0.91:
            block = writer.code()
        elif roll < 0.95:
            block = writer.table()
        else:
            block = writer.paragraph(footnotes)
        blocks.append(block)
        size += len(block.encode()) + 2
    for label in footnotes:
        blocks.append(f"[^{label}]: {writer.sentence()}")
    return "\n\n".join(blocks) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("home", help="home folder to create the vault in")
    parser.add_argument("--notes", type=int, default=1000, help="number of notes (default 1000)")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("--code-share", type=float, default=None,
                        help="fraction of the bytes to fill with code blocks (default: a few)")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    blog = Path(args.home) / "Obsidian" / "05 - Blog"
    (blog / "images").mkdir(parents=True, exist_ok=True)
    titles = []
    for index in range(args.notes):
        first = rng.choice(WORDS)
        titles.append(f"{first.capitalize()} {rng.choice(COMMON)} {rng.choice(WORDS)} {index:04d}")
    total = 0
    for index, title in enumerate(titles):
        folder = blog / FOLDERS[index % len(FOLDERS)]
        folder.mkdir(parents=True, exist_ok=True)
        data = note(rng, titles, index, args.code_share).encode()
        (folder / f"{title}.md").write_bytes(data)
        total += len(data)
    print(f"make_vault: {args.notes} notes, {total / 1e6:.2f} MB, in {blog}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
