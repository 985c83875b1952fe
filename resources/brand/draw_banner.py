#!/usr/bin/env python3
"""Draws the partner banner of the sidebar in the four interface languages.

  /usr/bin/python3 resources/brand/draw_banner.py    writes velmora/ru.png, kk.png, en.png, uz.png beside this file

The banner advertises the announcement service Velmora and its site; the window
shows it at 173 x 236 and the images are drawn at twice that size. Text needs a
rasteriser: the script uses Debian's python3-pil (apt-get install python3-pil)
and the DejaVu Sans faces of fonts-dejavu-core, which have every letter of the
four languages."""
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = "/usr/share/fonts/truetype/dejavu"
SCALE = 2
WIDTH, HEIGHT = 173 * SCALE, 236 * SCALE
SITE = "velmora.kz"

TEXTS = {
    "ru": ("Велмора", "Объявления о товарах и услугах", "Подать объявление"),
    "kk": ("Велмора", "Тауарлар мен қызметтер туралы хабарландырулар", "Хабарландыру беру"),
    "en": ("Velmora", "Ads for goods and services", "Post an ad"),
    "uz": ("Velmora", "Tovar va xizmatlar haqida eʼlonlar", "Eʼlon berish"),
}

TOP = (0xF7, 0xC9, 0x5C)
BOTTOM = (0xE5, 0x8E, 0x32)
INK = (0x2E, 0x1E, 0x0C)
DEEP = (0x5A, 0x2D, 0x0B)
WHITE = (0xFF, 0xFF, 0xFF)


def font(bold, size):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    return ImageFont.truetype(os.path.join(FONTS, name), size * SCALE)


def wrapped(draw, text, face, width):
    lines, line = [], ""
    for word in text.split():
        candidate = word if not line else line + " " + word
        if draw.textlength(candidate, font=face) <= width or not line:
            line = candidate
        else:
            lines.append(line)
            line = word
    if line:
        lines.append(line)
    return lines


def megaphone(draw, cx, cy, s):
    """A loudspeaker in a white circle: the sign of announcements."""
    draw.ellipse((cx - 30 * s, cy - 30 * s, cx + 30 * s, cy + 30 * s), fill=WHITE)
    body = [(cx - 16 * s, cy - 7 * s), (cx + 6 * s, cy - 18 * s), (cx + 6 * s, cy + 18 * s), (cx - 16 * s, cy + 7 * s)]
    draw.polygon(body, fill=DEEP)
    draw.rectangle((cx - 20 * s, cy - 7 * s, cx - 14 * s, cy + 7 * s), fill=DEEP)
    draw.polygon([(cx - 12 * s, cy + 7 * s), (cx - 6 * s, cy + 7 * s), (cx - 3 * s, cy + 18 * s),
                  (cx - 9 * s, cy + 18 * s)], fill=DEEP)
    for r in (11, 17):
        draw.arc((cx + 4 * s - r * s, cy - r * s, cx + 4 * s + r * s, cy + r * s), -40, 40, fill=DEEP, width=3 * s // 2 + 1)


def banner(language):
    title, tagline, action = TEXTS[language]
    image = Image.new("RGBA", (WIDTH, HEIGHT), (0, 0, 0, 0))
    background = Image.new("RGBA", (WIDTH, HEIGHT))
    shade = ImageDraw.Draw(background)
    for y in range(HEIGHT):
        t = y / (HEIGHT - 1)
        shade.line([(0, y), (WIDTH, y)], fill=tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)) + (255,))
    mask = Image.new("L", (WIDTH, HEIGHT), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, WIDTH - 1, HEIGHT - 1), radius=10 * SCALE, fill=255)
    image.paste(background, (0, 0), mask)

    draw = ImageDraw.Draw(image)
    margin = 12 * SCALE
    # A soft circle behind the sign, then the sign itself.
    draw.ellipse((WIDTH - 70 * SCALE, -30 * SCALE, WIDTH + 30 * SCALE, 70 * SCALE), fill=(0xFB, 0xDC, 0x8A, 255))
    megaphone(draw, WIDTH // 2, 40 * SCALE, SCALE)

    y = 76 * SCALE
    title_face = font(True, 22)
    draw.text((WIDTH // 2, y), title, font=title_face, fill=INK, anchor="ma")
    y += 30 * SCALE
    tag_face = font(False, 11)
    for line in wrapped(draw, tagline, tag_face, WIDTH - 2 * margin):
        draw.text((WIDTH // 2, y), line, font=tag_face, fill=INK, anchor="ma")
        y += 15 * SCALE

    # The call to act: a white pill near the bottom, the site under it.
    action_face = font(True, 11)
    lines = wrapped(draw, action, action_face, WIDTH - 2 * margin - 16 * SCALE)
    pill_height = (12 + 15 * len(lines)) * SCALE
    pill_top = HEIGHT - 34 * SCALE - pill_height
    draw.rounded_rectangle((margin, pill_top, WIDTH - margin, pill_top + pill_height), radius=pill_height // 2
                           if len(lines) == 1 else 12 * SCALE, fill=WHITE)
    ty = pill_top + 6 * SCALE
    for line in lines:
        draw.text((WIDTH // 2, ty), line, font=action_face, fill=DEEP, anchor="ma")
        ty += 15 * SCALE
    draw.text((WIDTH // 2, HEIGHT - 24 * SCALE), SITE, font=font(True, 12), fill=WHITE, anchor="ma")
    return image


def main():
    folder = os.path.join(HERE, "velmora")
    os.makedirs(folder, exist_ok=True)
    for language in TEXTS:
        banner(language).save(os.path.join(folder, language + ".png"), optimize=True)


if __name__ == "__main__":
    main()
