#!/usr/bin/env python3
"""Writes the Markdown corpus the throughput benchmark reads.

The text imitates a blog written in English and French: articles made of
headings, wrapped paragraphs full of inline markup, lists, quotes, code and
a little raw HTML, each closed by its link reference definitions. The same
seed and size always give the same bytes, so figures from different days
compare. With --tables a part of pipe tables, which only the extended
dialect reads as tables, is appended after the unchanged CommonMark part.
"""

import argparse
import random
import sys

EN_COMMON = """the the the a a of of and and to to in in is was that it for on with
as by at from but not this which or have had one all were when there can more
if some would into only over after also before through where much still every
between under again never always often quite rather simply almost""".split()

EN_WORDS = """time people way water river city garden morning evening light stone
window letter market road bridge harbour winter summer station engine paper
story question answer number system parser output input file folder note page
draft reader writer line word block list table season island forest mountain
village kitchen bread coffee train ticket journey friend neighbour teacher
student library chapter weather valley lantern copper silver meadow orchard
build write read keep find carry follow open close travel wander gather notice
small quiet bright narrow ancient wooden careful sudden patient distant
rapid steady plain honest gentle curious heavy simple strange familiar""".split()

FR_COMMON = """le le la la les un une des des de de du et et à à en dans pour sur
avec par qui que ne pas plus est était sont a ont il elle nous on ce cette
mais ou où aussi très déjà encore toujours jamais après avant entre sous chez
depuis pendant l'eau d'abord qu'il c'est aujourd'hui""".split()

FR_WORDS = """maison rivière ville jardin matin soir lumière pierre fenêtre lettre
marché route pont port hiver été gare moteur papier histoire question réponse
nombre système fichier dossier note page brouillon lecteur écrivain ligne mot
bloc liste tableau saison île forêt montagne village cuisine pain café train
billet voyage ami voisin élève bibliothèque chapitre école cœur œuvre façade
garçon hôpital fête château âme crème bâtiment théâtre événement début réseau
clé côté pâte beau petite grand vieux nouvelle premier dernière rapide lent
clair sombre léger étrange ouvert fermé écrit lu vu fait dit pris venu parti
arrivé passé resté naïf noël""".split()

LANGUAGES = {
    "en": (EN_COMMON, EN_WORDS),
    "fr": (FR_COMMON, FR_WORDS),
}

CODE_WORDS = """count index buffer line parser node item value result name path
size offset total cursor token reader writer queue cache entry key""".split()

ENTITIES = ["&amp;", "&copy;", "&eacute;", "&mdash;", "&hellip;", "&#8212;",
            "&#x2019;", "&lt;", "&gt;", "&quot;", "&nbsp;", "&laquo;", "&raquo;"]

ESCAPES = ["\\*", "\\_", "\\`", "\\[", "\\]", "\\#", "\\\\", "\\<", "\\&", "\\!"]

HOSTS = ["example.org", "example.com", "docs.example.net", "blog.example.fr"]

WRAP = 76


class Article:
    """What one article needs while it is written: its language, a random
    source, and the reference labels it has used so far."""

    def __init__(self, rng, number):
        self.rng = rng
        self.number = number
        self.lang = rng.choice(("en", "fr"))
        self.common, self.words = LANGUAGES[self.lang]
        self.labels = []

    def word(self):
        pool = self.common if self.rng.random() < 0.45 else self.words
        return self.rng.choice(pool)

    def words_text(self, low, high):
        return " ".join(self.word() for _ in range(self.rng.randint(low, high)))

    def title_text(self):
        # An apostrophe would close a title quoted with apostrophes.
        return " ".join(w for w in self.words_text(2, 5).split() if "'" not in w) or "note"

    def url(self):
        rng = self.rng
        path = "/".join(rng.choice(CODE_WORDS) for _ in range(rng.randint(1, 3)))
        url = f"https://{rng.choice(HOSTS)}/{path}"
        if rng.random() < 0.2:
            url += f"?page={rng.randint(1, 40)}&lang={self.lang}"
        return url

    def label(self):
        # Labels are unique per article, so the definitions pile up across the
        # whole document as they would in a long file of notes.
        if self.labels and self.rng.random() < 0.4:
            return self.rng.choice(self.labels)
        label = f"{self.rng.choice(CODE_WORDS)} {self.number}-{len(self.labels)}"
        self.labels.append(label)
        return label

    def inline(self, text):
        """Wraps a few words in one inline construct."""
        rng = self.rng
        kind = rng.random()
        if kind < 0.22:
            return f"*{text}*" if rng.random() < 0.7 else f"_{text}_"
        if kind < 0.38:
            return f"**{text}**" if rng.random() < 0.8 else f"__{text}__"
        if kind < 0.45:
            return f"***{text}***"
        if kind < 0.60:
            return f"[{text}]({self.url()})" if rng.random() < 0.7 else \
                f'[{text}]({self.url()} "{self.words_text(2, 4)}")'
        if kind < 0.72:
            label = self.label()
            # Labels match whatever their case, which readers use freely.
            shown = label.upper() if rng.random() < 0.2 else label
            form = rng.random()
            if form < 0.6:
                return f"[{text}][{shown}]"
            return f"[{shown}][]" if form < 0.8 else f"[{shown}]"
        if kind < 0.76:
            return f"![{text}]({self.url()}.png)"
        if kind < 0.80:
            tag = rng.choice(("kbd", "span", "abbr"))
            if tag == "abbr":
                return f'<abbr title="{text}">{text[:3].upper()}</abbr>'
            return f"<{tag}>{text}</{tag}>"
        return f"<{self.url()}>" if rng.random() < 0.8 else \
            f"<{rng.choice(CODE_WORDS)}@{rng.choice(HOSTS)}>"

    def code_span(self):
        rng = self.rng
        name = "_".join(rng.choice(CODE_WORDS) for _ in range(rng.randint(1, 2)))
        shape = rng.random()
        if shape < 0.5:
            return f"`{name}`"
        if shape < 0.8:
            return f"`{name}({rng.choice(CODE_WORDS)}, {rng.randint(0, 99)})`"
        return f"`` a `{name}` b ``"

    def sentence(self):
        rng = self.rng
        tokens = [self.word() for _ in range(rng.randint(6, 18))]
        tokens[0] = tokens[0][:1].upper() + tokens[0][1:]
        for i in range(1, len(tokens) - 1):
            roll = rng.random()
            if roll < 0.06:
                span = rng.randint(1, 3)
                tokens[i] = self.inline(" ".join(tokens[i:i + span]))
                del tokens[i + 1:i + span]
            elif roll < 0.09:
                tokens[i] = self.code_span()
            elif roll < 0.105:
                tokens[i] = rng.choice(ENTITIES) + tokens[i]
            elif roll < 0.115:
                tokens[i] = rng.choice(ESCAPES) + tokens[i]
            elif roll < 0.13:
                tokens[i] = str(rng.randint(2, 2024))
            if i >= len(tokens) - 2:
                break
        if rng.random() < 0.3:
            tokens[len(tokens) // 2] += ","
        end = rng.choice(".....?!")
        if self.lang == "fr" and end != ".":
            end = rng.choice((" ", "&nbsp;")) + end
        if self.lang == "fr" and rng.random() < 0.1:
            return "« " + " ".join(tokens) + " »" + end
        return " ".join(tokens) + end

    def paragraph_lines(self, sentences=None, width=WRAP):
        rng = self.rng
        count = sentences or rng.randint(2, 6)
        text = " ".join(self.sentence() for _ in range(count))
        lines = wrap(text, width)
        # Hard breaks are rare in prose, but both spellings occur.
        if len(lines) > 2 and rng.random() < 0.08:
            lines[0] += "  " if rng.random() < 0.5 else "\\"
        return lines

    def heading_text(self):
        text = self.words_text(2, 6)
        text = text[:1].upper() + text[1:]
        roll = self.rng.random()
        if roll < 0.1:
            text += " " + self.code_span()
        elif roll < 0.15:
            text += " *" + self.word() + "*"
        return text

    def heading(self, level):
        rng = self.rng
        text = self.heading_text()
        if level <= 2 and rng.random() < 0.25:
            return [text, ("=" if level == 1 else "-") * rng.randint(3, len(text))]
        line = "#" * level + " " + text
        if rng.random() < 0.05:
            line += " " + "#" * level
        return [line]

    def code_lines(self, lang):
        rng = self.rng
        lines = []
        for _ in range(rng.randint(3, 22)):
            a, b, c = (rng.choice(CODE_WORDS) for _ in range(3))
            n = rng.randint(0, 512)
            indent = "    " * rng.randint(0, 2)
            if lang == "python":
                line = rng.choice((f"{a} = {b}.get('{c}', {n})", f"if {a} < {n} and {b}:",
                                   f"for {a} in {b}_{c}:", f"return {a} & 0x{n:x}"))
            elif lang == "cpp":
                line = rng.choice((f"auto {a} = {b}->{c}({n});",
                                   f"std::vector<std::string> {a}_{b};",
                                   f"if ({a} != nullptr && {b} > {n}) {{", "}"))
            elif lang == "json":
                line = rng.choice((f'"{a}": {n},', f'"{a}": "{b} <{c}>",', f'"{a}": [{n}, {n + 1}],'))
            else:
                line = rng.choice((f"$ {a} --{b}={n} {c}.md > out.html",
                                   f"{a}_{b}=\"${{{c}:-{n}}}\"", f"cat {a}.txt | grep '{b}' && echo ok"))
            lines.append(indent + line)
        return lines

    def fenced_code(self):
        rng = self.rng
        lang = rng.choice(("python", "cpp", "json", "bash", "bash", ""))
        fence = "```" if rng.random() < 0.8 else "~~~"
        return [fence + lang] + self.code_lines(lang or "bash") + [fence]

    def indented_code(self):
        # The lead-in paragraph also keeps the code out of a list just above,
        # which would otherwise take the indented lines as its own.
        lead = self.paragraph_lines(1)
        lead[-1] = lead[-1].rstrip(".?! ") + ":"
        return lead + [""] + ["    " + line for line in self.code_lines(self.rng.choice(("bash", "json")))]

    def list_block(self, depth=0):
        rng = self.rng
        ordered = rng.random() < 0.4
        loose = rng.random() < 0.3
        # Only a list starting at 1 may interrupt the paragraph of its item.
        start = 1 if depth or rng.random() < 0.85 else rng.randint(2, 30)
        bullet = rng.choice("-*+") if not ordered else rng.choice(".)")
        lines = []
        for n in range(rng.randint(2, 7)):
            marker = f"{start + n}{bullet} " if ordered else f"{bullet} "
            pad = " " * len(marker)
            body = self.paragraph_lines(rng.randint(1, 2 if not loose else 3), WRAP - len(marker))
            if rng.random() < 0.1:
                # A lazy continuation line: the marker's indent is optional.
                body = body[:1] + [line.lstrip() for line in body[1:]]
                lines += [marker + body[0]] + body[1:]
            else:
                lines += [marker + body[0]] + [pad + line for line in body[1:]]
            if loose and rng.random() < 0.3:
                lines += [""] + [pad + line for line in self.paragraph_lines(1, WRAP - len(pad))]
            if loose and rng.random() < 0.1:
                lines += [""] + [pad + line for line in self.fenced_code()]
            if depth < 2 and rng.random() < 0.2:
                if loose:
                    lines.append("")
                lines += [pad + line if line else "" for line in self.list_block(depth + 1)]
            if loose:
                lines.append("")
        while lines and not lines[-1]:
            lines.pop()
        return lines

    def quote(self, depth=0):
        rng = self.rng
        blocks = []
        for _ in range(rng.randint(1, 3)):
            roll = rng.random()
            if roll < 0.7 or depth >= 1:
                para = self.paragraph_lines(rng.randint(1, 3), WRAP - 2)
                blocks.append(("lazy" if depth == 0 and rng.random() < 0.1 else "text", para))
            elif roll < 0.85:
                blocks.append(("text", self.list_block(1)))
            else:
                blocks.append(("text", self.quote(depth + 1)))
        lines = []
        for i, (kind, block) in enumerate(blocks):
            if i:
                lines.append(">")
            lines.append("> " + block[0])
            lines += [line if kind == "lazy" else ("> " + line if line else ">")
                      for line in block[1:]]
        return lines

    def html_block(self):
        rng = self.rng
        shape = rng.random()
        if shape < 0.35:
            return [f'<div class="{rng.choice(CODE_WORDS)}">'] + \
                wrap(self.words_text(8, 30), WRAP) + ["</div>"]
        if shape < 0.6:
            return ["<!--", *wrap(self.words_text(5, 20), WRAP), "-->"]
        if shape < 0.8:
            return ["<details>", f"<summary>{self.heading_text()}</summary>", "",
                    *self.paragraph_lines(2), "", "</details>"]
        return ["<figure>", f'<img src="{self.url()}.jpg" alt="{self.words_text(2, 5)}">',
                f"<figcaption>{self.words_text(3, 8)} &copy; {rng.randint(1990, 2024)}</figcaption>",
                "</figure>"]

    def thematic_break(self):
        return [self.rng.choice(("---", "***", "* * *", "___", "- - -"))]

    BLOCKS = (("paragraph_lines", 46), ("list_block", 16), ("quote", 6),
              ("fenced_code", 8), ("indented_code", 3), ("html_block", 3),
              ("thematic_break", 2))

    def block(self):
        names = [name for name, _ in self.BLOCKS]
        weights = [weight for _, weight in self.BLOCKS]
        return getattr(self, self.rng.choices(names, weights)[0])()

    def definitions(self):
        rng = self.rng
        lines = []
        for label in self.labels:
            url = self.url()
            if rng.random() < 0.2:
                url = f"<{url}>"
            title = rng.random()
            if title < 0.3:
                url += f' "{self.title_text()}"'
            elif title < 0.4:
                url += f" '{self.title_text()}'"
            elif title < 0.5:
                url += f" ({self.title_text()})"
            lines.append(f"[{label}]: {url}")
        return lines

    def write(self):
        rng = self.rng
        blocks = [self.heading(1), self.paragraph_lines()]
        for _ in range(rng.randint(3, 7)):
            blocks.append(self.heading(2))
            blocks += [self.block() for _ in range(rng.randint(3, 9))]
            if rng.random() < 0.4:
                blocks.append(self.heading(rng.randint(3, 4)))
                blocks += [self.block() for _ in range(rng.randint(1, 4))]
        if self.labels:
            blocks.append(self.definitions())
        return blocks


def table(article):
    rng = article.rng
    columns = rng.randint(2, 6)
    align = [rng.choice((":---", ":---:", "---:", "---", "-----")) for _ in range(columns)]

    def cell():
        roll = rng.random()
        if roll < 0.5:
            return article.words_text(1, 4)
        if roll < 0.7:
            return str(rng.randint(0, 100000))
        if roll < 0.8:
            return article.code_span()
        if roll < 0.9:
            return article.inline(article.words_text(1, 3))
        return f"{article.word()} \\| {article.word()}"

    def row(cells):
        # Outer pipes are optional and writers leave them out now and then.
        if outer:
            return "| " + " | ".join(cells) + " |"
        return " | ".join(cells)

    outer = rng.random() < 0.85
    lines = [row([article.words_text(1, 2).capitalize() for _ in range(columns)]), row(align)]
    lines += [row([cell() for _ in range(columns)]) for _ in range(rng.randint(3, 15))]
    return lines


def table_article(article):
    rng = article.rng
    blocks = [article.heading(2), article.paragraph_lines(rng.randint(1, 3))]
    for _ in range(rng.randint(1, 3)):
        blocks.append(table(article))
        blocks.append(article.paragraph_lines(rng.randint(1, 3)))
    if article.labels:
        blocks.append(article.definitions())
    return blocks


def wrap(text, width):
    lines, line = [], ""
    for word in text.split(" "):
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    if line:
        lines.append(line)
    return lines


def generate(out, target, seed, make_article, prefix=""):
    """Writes articles until `target` bytes are out; returns how many bytes."""
    rng = random.Random(seed)
    written, number = 0, 0
    while written < target:
        blocks = make_article(Article(rng, f"{prefix}{number}"))
        text = "\n\n".join("\n".join(block) for block in blocks) + "\n\n"
        out.write(text)
        written += len(text.encode())
        number += 1
    return written


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", help="file to write (default: standard output)")
    parser.add_argument("--size", type=float, default=10.0,
                        help="size of the CommonMark part in MB of 10^6 bytes (default 10)")
    parser.add_argument("--seed", type=int, default=20240611)
    parser.add_argument("--tables", action="store_true",
                        help="append a part of pipe tables a tenth the size of the rest")
    args = parser.parse_args()

    target = int(args.size * 1_000_000)
    out = open(args.output, "w", encoding="utf-8", newline="\n") if args.output else sys.stdout
    with out:
        generate(out, target, args.seed, Article.write)
        if args.tables:
            # A seed of its own keeps the part above byte for byte the same.
            generate(out, target // 10, args.seed + 1, table_article, "t")


if __name__ == "__main__":
    main()
