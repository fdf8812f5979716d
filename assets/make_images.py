#!/usr/bin/python3
"""Draws the site's icon (favicon.png) and its badge (no_ai.jpg).

Run by hand when the drawing changes, after scripts/install-deps (the letters
are set in the site's own bold face, from node_modules). Needs Debian's
python3-pil. The images it writes are committed, so building orlume needs
neither this script nor PIL.
"""
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

HERE = Path(__file__).resolve().parent
BOLD = (HERE.parent / "node_modules/@fontsource/atkinson-hyperlegible-next/files/"
        "atkinson-hyperlegible-next-latin-700-normal.woff2")
DARK = (46, 52, 64)  # the page background
DARK2 = (67, 76, 94)  # the second background
LIGHT = (223, 224, 223)  # the text
ORANGE = (242, 131, 34)  # links and borders

# Drawn this many times larger, then reduced: smooth edges without
# ImageDraw's own antialiasing, which it does not have for polygons.
SCALE = 4


def centred_text(draw, box, text, font, fill):
    left, top, right, bottom = draw.textbbox((0, 0), text, font=font)
    x = (box[0] + box[2] - (right - left)) / 2 - left
    y = (box[1] + box[3] - (bottom - top)) / 2 - top
    draw.text((x, y), text, font=font, fill=fill)


def favicon(size=180):
    big = size * SCALE
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, big - 1, big - 1), radius=big // 5, fill=DARK + (255,))
    # The orange rule under the post titles, under the blog's initial.
    inset = big // 10
    draw.rounded_rectangle((inset, inset, big - 1 - inset, big - 1 - inset), radius=big // 8,
                           outline=ORANGE + (255,), width=big // 28)
    font = ImageFont.truetype(str(BOLD), int(big * 0.56))
    centred_text(draw, (0, 0, big, big * 0.9), "B", font, LIGHT + (255,))
    bar_w, bar_h = big * 0.34, big * 0.055
    top = big * 0.72
    draw.rounded_rectangle(((big - bar_w) / 2, top, (big + bar_w) / 2, top + bar_h), radius=bar_h / 2,
                           fill=ORANGE + (255,))
    return image.resize((size, size), Image.LANCZOS)


def badge(size=768):
    """A round "no AI" sign: the letters IA struck through, in an orange ring."""
    big = size * SCALE
    image = Image.new("RGB", (big, big), DARK)
    draw = ImageDraw.Draw(image)
    ring = big // 11
    margin = big // 24
    draw.ellipse((margin, margin, big - margin, big - margin), fill=DARK2)
    font = ImageFont.truetype(str(BOLD), int(big * 0.42))
    centred_text(draw, (0, 0, big, big), "IA", font, LIGHT)
    draw.ellipse((margin, margin, big - margin, big - margin), outline=ORANGE, width=ring)
    # The bar from top left to bottom right, ending inside the ring.
    centre = big / 2
    reach = (big / 2 - margin - ring / 2) * 0.7071
    draw.line((centre - reach, centre - reach, centre + reach, centre + reach), fill=ORANGE, width=ring)
    return image.resize((size, size), Image.LANCZOS)


if __name__ == "__main__":
    favicon().save(HERE / "favicon.png", optimize=True)
    badge().save(HERE / "no_ai.jpg", quality=88, progressive=False, optimize=True)
