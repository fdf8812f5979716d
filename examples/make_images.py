#!/usr/bin/python3
"""Draws the example vault's raster image, the harvest chart of the garden
note (images/potager/recoltes.png). Run by hand with Debian's python3-pil;
the picture is committed. The other example images are SVG written by hand."""
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

OUT = Path(__file__).resolve().parent / "home/Obsidian/05 - Blog/images/potager/recoltes.png"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

MONTHS = ["mai", "juin", "juil.", "août", "sept."]
KILOS = [1.5, 6.0, 11.5, 9.0, 4.5]  # all three squares together


def chart(width=960, height=600):
    image = Image.new("RGB", (width, height), (59, 66, 82))
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype(FONT, 26)
    left, right, top, bottom = 110, width - 40, 40, height - 80
    # Horizontal guides every 2 kg, labelled on the left.
    for kg in range(0, 13, 2):
        y = bottom - (bottom - top) * kg / 12
        draw.line((left, y, right, y), fill=(76, 86, 106), width=2)
        draw.text((left - 20, y), f"{kg} kg", font=font, fill=(223, 224, 223), anchor="rm")
    slot = (right - left) / len(MONTHS)
    for i, (month, kg) in enumerate(zip(MONTHS, KILOS)):
        x0 = left + slot * i + slot * 0.2
        x1 = left + slot * (i + 1) - slot * 0.2
        y = bottom - (bottom - top) * kg / 12
        draw.rounded_rectangle((x0, y, x1, bottom), radius=8, fill=(163, 190, 140))
        draw.text(((x0 + x1) / 2, y - 10), f"{kg:g}".replace(".", ","), font=font, fill=(235, 203, 139),
                  anchor="mb")
        draw.text(((x0 + x1) / 2, bottom + 20), month, font=font, fill=(223, 224, 223), anchor="mt")
    return image


if __name__ == "__main__":
    chart().save(OUT, optimize=True)
