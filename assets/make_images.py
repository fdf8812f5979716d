#!/usr/bin/python3
"""Draws the site's icon (favicon.png) and its badge (no_ai.jpg).

Run by hand when the drawing changes (Debian python3-pil); the images it
writes are committed, so building orlume needs neither this script nor PIL.
"""
from pathlib import Path

from PIL import Image, ImageDraw

HERE = Path(__file__).resolve().parent
DARK = (46, 52, 64, 255)  # the page background
ORANGE = (242, 131, 34, 255)  # links and borders


def favicon(size=180):
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, size - 1, size - 1), radius=size // 5, fill=DARK)
    draw.rounded_rectangle((18, 18, size - 19, size - 19), radius=size // 8, outline=ORANGE, width=10)
    return image


def badge(size=480):
    image = Image.new("RGB", (size, size), DARK[:3])
    draw = ImageDraw.Draw(image)
    draw.ellipse((20, 20, size - 21, size - 21), outline=ORANGE[:3], width=24)
    return image


if __name__ == "__main__":
    favicon().save(HERE / "favicon.png", optimize=True)
    badge().save(HERE / "no_ai.jpg", quality=85, progressive=False, optimize=True)
