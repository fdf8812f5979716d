#!/usr/bin/env python3
"""Writes a Hugo project that builds the same kind of site as `orlume blog`
from the same vault, so that run-build can time both side by side.

usage: bench/hugo_site.py BLOG PROJECT [--assets DIR]

BLOG is the vault's blog folder (HOME/Obsidian/05 - Blog/ of make_vault.py),
PROJECT the folder to write the project into (replaced). Each note becomes a
content page: its "+++" front matter keeps its date and update date and gains
the note's title and the tags found in its tag line; drafts and pages
(#Draft, #Page) are rendered but kept out of every list, as orlume does. The
layouts are our own and small: the note page with its table of contents,
date, tags and content; the home page listing every listed note newest first;
the tags page listing each tag's notes; the RSS feed with every item. DIR, if
given, holds the built-in assets that orlume writes (its output folder after
a run): the six files are copied into the project's static folder, and the
vault's images with them. Plain Python 3, standard library only.
"""

import argparse
import json
import re
import shutil
import sys
from pathlib import Path

# What orlume writes besides the pages: the same bytes go into static/.
ASSETS = ["style.css", "favicon.png", "no_ai.jpg", "AtkinsonHyperlegibleNext-Regular.woff2",
          "AtkinsonHyperlegibleNext-Bold.woff2", "AtkinsonHyperlegibleMono-Regular.woff2"]

# The tag words of a note, as orlume finds them in prose (letters, digits,
# "-" and "_"). The generated notes hold their tags on one line of their own
# and no "#" elsewhere outside code, so that line is enough.
TAG = re.compile(r"#([\w-]+)")

CONFIG = """\
baseURL = "https://example.org/"
languageCode = "fr"
title = "Brisaune"
# One HTML file a page, all at the top, as orlume writes them.
uglyURLs = true
disableKinds = ["section", "sitemap", "robotsTXT", "404"]
disableHugoGeneratorInject = true
# Every item in the feed, as orlume's has.
rssLimit = -1
# The taxonomy kind is the page that lists every tag, the one wanted here.
ignoreErrors = ["error-output-taxonomy"]

[taxonomies]
tag = "tags"

# The feed is named as orlume's.
[outputFormats.RSS]
baseName = "rss"

[outputs]
home = ["HTML", "RSS"]
page = ["HTML"]
taxonomy = ["HTML"]

# A page for each tag is not wanted, but the tags page needs the terms.
[[cascade]]
[cascade._build]
render = "never"
[cascade._target]
kind = "term"

[frontmatter]
lastmod = ["updated", "lastmod"]

[markup]
defaultMarkdownHandler = "goldmark"
[markup.tableOfContents]
startLevel = 1
endLevel = 6
ordered = false
[markup.highlight]
codeFences = true
noClasses = true
guessSyntax = false
[markup.goldmark.renderer]
unsafe = true
[markup.goldmark.extensions]
definitionList = true
footnote = true
linkify = true
strikethrough = true
table = true
taskList = true
typographer = true
"""

# The page around every content, with the navigation and footer of orlume's.
BASEOF = """\
<!DOCTYPE html>
<html lang="fr">
        <head>
                <meta charset="UTF-8">
                <meta name="viewport" content="width=device-width, initial-scale=1.0">
                <title>Brisaune</title>
                <link rel="stylesheet" href="/style.css">
                <link rel="icon" type="image/png" sizes="16x16" href="/favicon.png">
                <link rel="feed" href="/rss.xml" type="application/rss+xml" title="Brisaune" />
        </head>
        <body>
                <nav class="nav">
                        <div class="container">
                                <a href="/index.html"><h2 class="nav-title">Brisaune</h2></a>
                                <ul>
                                        <li><a href="/top-lecture.html">Lecture</a></li>
                                        <li><a href="/à-propos.html">À propos</a></li>
                                        <li><a href="/tags.html">Tags</a></li>
                                        <li><a href="/rss.xml">RSS</a></li>
                                        <li><img src="/no_ai.jpg" /></li>
                                </ul>
                        </div>
                </nav>
                <main class="content">
                        <div class="container">
                                {{ block "main" . }}{{ end }}
                        </div>
                </main>
                <footer>
                        <span>
                                © 2026 Brisaune •
                                <a href="/mentions-légales.html">Mentions légales</a> •
                        </span>
                </footer>
        </body>
</html>
"""

# A tag chip, coloured as orlume's: the hue is computed here, once a tag.
CHIPS = """\
{{- range . -}}
<a href="/tags.html#{{ . }}" id="{{ . }}" class="tag" \
style="--tag-hue: {{ index site.Data.hues . }}">#{{ . }}</a>
{{ end -}}
"""

SINGLE = """\
{{ define "main" }}
<div class="post">
        <h1 class="post-title">{{ .Title }}</h1>
        <div class="post-line"></div>
        <div class="post-info">
                <div class="date"><time datetime="{{ .Date.Format "02/01/2006" }}">\
{{- .Date.Format "02/01/2006" }}</time>
{{- with .Params.updated }} (mise à jour : <time datetime="{{ $.Lastmod.Format "02/01/2006" }}">\
{{- $.Lastmod.Format "02/01/2006" }}</time>){{ end }}</div>
                <div class="tags">
                        {{ partial "chips.html" (or .Params.tags .Params.chips) }}
                </div>
                <br />
        </div>
        <hr>
        <article>
                <aside class="post-toc">
                        {{ .TableOfContents }}
                </aside>
                {{ .Content }}
        </article>
</div>
{{ end }}
"""

HOME = """\
{{ define "main" }}
<div id=homepage><ul>
{{- range .Site.RegularPages.ByDate.Reverse }}
<li>
        <time datetime="{{ .Date.Format "02/01/2006" }}" class="catalogue-time">\
{{- .Date.Format "02/01/2006" }}</time>
        :
        <a href="{{ .RelPermalink }}" class="">{{ .Title }}</a>
        <div class="tags">
                {{ partial "chips.html" .Params.tags }}
        </div>
</li>
{{- end }}
</ul></div>
{{ end }}
"""

# The taxonomy page of the tags: one section a tag, in the tags' order.
TERMS = """\
{{ define "main" }}
<div id=tagpage>
{{- range .Data.Terms.Alphabetical }}
{{ partial "chips.html" (slice .Page.Title) }}<ul>
{{- range .Pages.ByDate.Reverse }}<li><a href="{{ .RelPermalink }}">{{ .Title }}</a></li>{{ end -}}
</ul>
{{- end }}
</div>
{{ end }}
"""

RSS = """\
{{- printf "<?xml version=\\"1.0\\" encoding=\\"utf-8\\"?>" | safeHTML }}
<rss xmlns:atom="http://www.w3.org/2005/Atom" version="2.0">
<channel>
<title>{{ site.Title }}</title>
<atom:link href="{{ (.OutputFormats.Get "RSS").Permalink }}" rel="self" type="application/rss+xml"/>
<link>{{ .Permalink }}</link>
<description>Mon feed</description>
{{- range .Site.RegularPages.ByDate.Reverse }}
<item>
<guid>{{ .RelPermalink }}</guid>
<title>{{ .Title }}</title>
<link>{{ .RelPermalink }}</link>
<pubDate>{{ .Date.Format "Mon, 2 Jan 2006 15:04:05 -0700" | safeHTML }}</pubDate>
</item>
{{- end }}
</channel>
</rss>
"""

LAYOUTS = {
    "_default/baseof.html": BASEOF,
    "_default/single.html": SINGLE,
    "_default/terms.html": TERMS,
    "index.html": HOME,
    "index.rss.xml": RSS,
    "partials/chips.html": CHIPS,
}


def tag_hue(tag):
    """The hue orlume gives a tag, "#" included: h * 31 + code point, 32 bits."""
    h = 0
    for char in tag:
        h = (h * 31 + ord(char)) & 0xFFFFFFFF
    return h % 360


def toml_string(text):
    """A TOML basic string: JSON's escapes are a subset of TOML's."""
    return json.dumps(text, ensure_ascii=False)


def content_page(text, title):
    """The note with title and tags added to its front matter, and drafts and
    pages rendered but kept out of lists; None if it has no front matter.
    Returns (page text, tags)."""
    lines = text.split("\n")
    if not lines or lines[0] != "+++":
        return None, []
    end = lines.index("+++", 1)
    tags = []
    for line in lines[end + 1:]:
        if line.startswith("#") and not line.startswith("# ") and line.strip():
            tags = TAG.findall(line)
            break
    listed = "Draft" not in tags and "Page" not in tags
    # A page kept out of lists still counts in the taxonomy: a draft's tags
    # go to its chips alone.
    front = [f"title = {toml_string(title)}",
             ("tags" if listed else "chips") + " = ["
             + ", ".join(toml_string(tag) for tag in tags) + "]"]
    if not listed:
        front.append('_build = { list = "never" }')
    return "\n".join(lines[:1] + front + lines[1:]), tags


def write_project(blog, project, assets=None):
    """Writes the Hugo project for the notes below `blog`; returns the number
    of content pages."""
    blog, project = Path(blog), Path(project)
    shutil.rmtree(project, ignore_errors=True)
    content = project / "content"
    content.mkdir(parents=True)
    (project / "config.toml").write_text(CONFIG)
    for name, text in LAYOUTS.items():
        path = project / "layouts" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    hues, pages = {}, 0
    images = blog / "images"
    for note in sorted(blog.rglob("*.md")):
        if images in note.parents:
            continue
        title = note.name.replace(".md", "")
        page, tags = content_page(note.read_text(), title)
        if page is None:
            continue
        # All pages at the top of content/, as orlume writes them all at the
        # top of its output folder: no section pages.
        (content / note.name).write_text(page)
        pages += 1
        for tag in tags:
            hues.setdefault(tag, tag_hue("#" + tag))
    (project / "data").mkdir()
    (project / "data" / "hues.json").write_text(json.dumps(hues, ensure_ascii=False))

    static = project / "static"
    static.mkdir()
    if assets:
        for name in ASSETS:
            if (Path(assets) / name).is_file():
                shutil.copy2(Path(assets) / name, static / name)
    if images.is_dir():
        for image in images.rglob("*"):
            if image.is_file():
                shutil.copy2(image, static / image.name)
    return pages


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("blog", help="the vault's blog folder")
    parser.add_argument("project", help="the folder to write the Hugo project into (replaced)")
    parser.add_argument("--assets", help="orlume's output folder, for its built-in assets")
    args = parser.parse_args()
    pages = write_project(args.blog, args.project, args.assets)
    print(f"hugo_site: {pages} content pages in {args.project}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
