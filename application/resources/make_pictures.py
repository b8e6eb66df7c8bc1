#!/usr/bin/python3
"""Draws the windows' decorative pictures and writes them beside this script.

Run it again after changing a drawing: /usr/bin/python3 make_pictures.py
(needs Pillow, Debian package python3-pil, and the DejaVu fonts). The build
embeds the files it writes; it does not run this script.

The GIF pictures keep palette index 0 as their transparent colour; the two
faces of the "A propos" button are 24-bit bitmaps, so their corners are
painted in the colours of the band they sit on.
"""

import math
import os
import struct

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/truetype/dejavu"

BTN_FACE = (192, 192, 192)   # the platform's face colour
TEAL = (64, 128, 128)        # the bands' second colour
DARK_TEAL = (24, 72, 72)
CLEAR = (0, 0, 0, 0)


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def band_colour(x, width, start, end):
    """Column x of a gradient band, mixed as the gradient panel mixes it."""
    span = max(width - 1, 1)
    return tuple(int(a + (b - a) * x / span) for a, b in zip(start, end))


def save_gif(rgba, name):
    """Writes a drawing as a GIF: pixels at least half covered are opaque,
    the others take palette index 0, the transparent colour."""
    alpha = rgba.getchannel("A").point(lambda a: 255 if a >= 128 else 0)
    opaque = Image.new("RGB", rgba.size, (0, 0, 0))
    opaque.paste(rgba.convert("RGB"), mask=alpha)
    indexed = opaque.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    # Every colour moves up by one so that index 0 is free for transparency.
    palette = indexed.getpalette()[: 255 * 3]
    shifted = indexed.point(lambda i: i + 1)
    shifted.putpalette([255, 0, 255] + palette)
    shifted.paste(0, mask=Image.eval(alpha, lambda v: 255 - v))
    shifted.save(os.path.join(HERE, name), transparency=0, optimize=False)


def vertical_gradient(draw, box, top, bottom):
    left, top_y, right, bottom_y = box
    height = max(bottom_y - top_y, 1)
    for y in range(top_y, bottom_y):
        t = (y - top_y) / height
        colour = tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
        draw.line([(left, y), (right - 1, y)], fill=colour)


# ---------------------------------------------------------------- bands

def make_band():
    width, height = 810, 52
    image = Image.new("RGBA", (width, height), CLEAR)
    draw = ImageDraw.Draw(image)
    waves = [(22, 9, 0.0, (255, 255, 255), 3), (26, 7, 1.3, (150, 200, 200), 2), (18, 5, 2.6, DARK_TEAL, 2)]
    for centre, amplitude, phase, colour, thickness in waves:
        points = [(x, centre + amplitude * math.sin(2 * math.pi * x / 270 + phase)) for x in range(width)]
        draw.line(points, fill=colour, width=thickness)
    # A row of beads along the lower edge, the part a bottom band shows.
    for x in range(6, width, 18):
        draw.ellipse([x - 2, 46, x + 2, 50], fill=(230, 240, 240), outline=DARK_TEAL)
    save_gif(image, "Band.gif")


# ---------------------------------------------------------------- title banner

def make_banner():
    width, height = 458, 57
    image = Image.new("RGBA", (width, height), CLEAR)
    draw = ImageDraw.Draw(image)
    title = font("DejaVuSans-Bold.ttf", 40)
    text = "TAVRELIN"
    box = draw.textbbox((0, 0), text, font=title, stroke_width=2)
    x = (width - (box[2] - box[0])) // 2 - box[0]
    draw.text((x + 3, 5), text, font=title, fill=DARK_TEAL, stroke_width=2, stroke_fill=DARK_TEAL)
    draw.text((x, 2), text, font=title, fill=(255, 255, 255), stroke_width=2, stroke_fill=(32, 96, 96))
    subtitle = font("DejaVuSans-Bold.ttf", 11)
    caption = "vos images par courrier"
    sub = draw.textbbox((0, 0), caption, font=subtitle)
    sx = (width - (sub[2] - sub[0])) // 2
    draw.text((sx, 43), caption, font=subtitle, fill=(16, 48, 48))
    for left, right in ((40, sx - 10), (sx + sub[2] - sub[0] + 10, width - 40)):
        draw.line([(left, 50), (right, 50)], fill=(255, 255, 255), width=2)
    save_gif(image, "TitleBanner.gif")


# ---------------------------------------------------------------- button faces

def rounded_face(size, top, bottom, border):
    width, height = size
    image = Image.new("RGBA", size, CLEAR)
    face = Image.new("RGB", size, (0, 0, 0))
    vertical_gradient(ImageDraw.Draw(face), (0, 0, width, height), top, bottom)
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, width - 1, height - 1], radius=12, fill=255)
    image.paste(face, mask=mask)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([0, 0, width - 1, height - 1], radius=12, outline=border, width=2)
    # A gloss line under the top edge.
    draw.line([(12, 4), (width - 13, 4)], fill=(255, 255, 255), width=2)
    return image


def make_button_faces():
    save_gif(rounded_face((100, 48), (236, 246, 246), (128, 184, 184), DARK_TEAL), "ButtonFace.gif")
    save_gif(rounded_face((100, 48), (255, 255, 255), (176, 220, 220), (0, 64, 128)), "ButtonFaceHover.gif")


def make_about_button_faces():
    """Bitmaps carry no transparency: the corners get the bottom band's colours."""
    left_in_band, band_width = 396, 792
    for name, top, bottom, border in (
        ("AboutButtonFace.bmp", (246, 240, 222), (196, 176, 128), (96, 64, 16)),
        ("AboutButtonFaceHover.bmp", (255, 252, 240), (224, 204, 152), (0, 64, 128)),
    ):
        image = rounded_face((100, 48), top, bottom, border)
        band = Image.new("RGBA", image.size)
        for x in range(image.size[0]):
            colour = band_colour(left_in_band + x, band_width, TEAL, BTN_FACE)
            ImageDraw.Draw(band).line([(x, 0), (x, image.size[1] - 1)], fill=colour + (255,))
        band.alpha_composite(image)
        band.convert("RGB").save(os.path.join(HERE, name))


# ---------------------------------------------------------------- about box

def draw_photo(draw, left, top, width, height):
    """A small framed landscape: sky, sun, two hills."""
    draw.rectangle([left, top, left + width - 1, top + height - 1], fill=(255, 255, 255), outline=(60, 60, 60))
    inner = [left + 3, top + 3, left + width - 4, top + height - 4]
    vertical_gradient(draw, (inner[0], inner[1], inner[2] + 1, inner[3] + 1), (120, 180, 240), (200, 230, 255))
    sun = (inner[2] - 10, inner[1] + 8)
    draw.ellipse([sun[0] - 5, sun[1] - 5, sun[0] + 5, sun[1] + 5], fill=(255, 210, 40))
    base = inner[3]
    draw.polygon([(inner[0], base), (inner[0] + width // 3, inner[1] + height // 3), (inner[0] + width * 2 // 3, base)],
                 fill=(70, 140, 70))
    draw.polygon([(inner[0] + width // 3, base), (inner[0] + width * 2 // 3 - 2, inner[1] + height // 2),
                  (inner[2], base)], fill=(40, 110, 60))


def make_logo():
    width, height = 269, 55
    image = Image.new("RGBA", (width, height), CLEAR)
    draw = ImageDraw.Draw(image)
    draw_photo(draw, 6, 6, 50, 38)
    draw.text((68, 2), "Tavrelin", font=font("DejaVuSerif-Bold.ttf", 30), fill=(255, 255, 255),
              stroke_width=2, stroke_fill=DARK_TEAL)
    draw.text((72, 38), "Version 1.0", font=font("DejaVuSans-Bold.ttf", 11), fill=(16, 48, 48))
    save_gif(image, "AboutLogo.gif")


ENVELOPE_LINE = (120, 90, 40)


def draw_flap(draw, box, tip_y, fill):
    left, top, right, _ = box
    draw.polygon([(left, top), ((left + right) // 2, tip_y), (right, top)], fill=fill, outline=ENVELOPE_LINE)


def draw_pocket(draw, box):
    """The envelope's front: it hides whatever of the picture has gone in."""
    left, top, right, bottom = box
    middle = (left + right) // 2
    draw.rectangle(box, fill=(236, 220, 180), outline=ENVELOPE_LINE)
    draw.line([(left, bottom), (middle, (top + bottom) // 2 + 4), (right, bottom)], fill=ENVELOPE_LINE)


def make_animation():
    width, height = 145, 109
    envelope = (22, 60, 122, 104)
    frames = []
    # Frame 0 shows the picture above the open envelope; then it slides in
    # (seven frames) and the flap folds down (three frames).
    slide = [0, 8, 16, 24, 32, 40, 48, 53, 53, 53, 53]
    flap_tip = [30, 30, 30, 30, 30, 30, 30, 30, 5, -18, -30]   # above (+) or below (-) the top edge
    for step in range(11):
        image = Image.new("RGB", (width, height), (255, 255, 255))
        draw = ImageDraw.Draw(image)
        top = envelope[1]
        if flap_tip[step] > 0:
            draw_flap(draw, envelope, top - flap_tip[step], (226, 206, 160))
        draw_photo(draw, 44, 8 + slide[step], 56, 42)
        draw_pocket(draw, envelope)
        if flap_tip[step] <= 0:
            draw_flap(draw, envelope, top - flap_tip[step], (246, 232, 196))
        if step == 10:
            draw.ellipse([66, 84, 78, 96], fill=(180, 30, 30), outline=(110, 10, 10))
        frames.append(image.quantize(colors=128, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE))
    frames[0].save(os.path.join(HERE, "AboutAnimation.gif"), save_all=True, append_images=frames[1:],
                   duration=[1500] + [60] * 10, loop=0, disposal=1, optimize=False)


# ---------------------------------------------------------------- program icon

def draw_icon(size):
    """The banner's look on a tile: the bands' teal gradient, a framed
    picture, and the title's white "T" outlined in dark teal."""
    scale = 4   # drawn large, then reduced, for smooth edges
    side = size * scale
    tile = Image.new("RGB", (side, side), (0, 0, 0))
    vertical_gradient(ImageDraw.Draw(tile), (0, 0, side, side), (150, 200, 200), TEAL)
    mask = Image.new("L", (side, side), 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, side - 1, side - 1], radius=side // 6, fill=255)
    image = Image.new("RGBA", (side, side), CLEAR)
    image.paste(tile, mask=mask)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([0, 0, side - 1, side - 1], radius=side // 6, outline=DARK_TEAL, width=max(side // 24, 2))
    if size >= 32:
        draw_photo(draw, side * 11 // 20, side * 9 // 16, side * 2 // 5, side * 5 // 16)
    letter = font("DejaVuSans-Bold.ttf", side * 3 // 4)
    stroke = max(side // 32, 2)
    box = draw.textbbox((0, 0), "T", font=letter, stroke_width=stroke)
    x = (side - (box[2] - box[0])) // 2 - box[0] - (side // 10 if size >= 32 else 0)
    y = (side - (box[3] - box[1])) // 2 - box[1] - (side // 16 if size >= 32 else 0)
    draw.text((x + side // 24, y + side // 24), "T", font=letter, fill=DARK_TEAL, stroke_width=stroke,
              stroke_fill=DARK_TEAL)
    draw.text((x, y), "T", font=letter, fill=(255, 255, 255), stroke_width=stroke, stroke_fill=(32, 96, 96))
    return image.resize((size, size), Image.Resampling.LANCZOS)


def icon_entry(image):
    """One 32-bit icon image: its information header (twice the height, for
    the colour rows and the AND mask), bottom-up B, G, R, A rows, then the
    mask rows, 1 where the pixel is fully transparent."""
    width, height = image.size
    pixels = image.load()
    colour = b"".join(bytes((b, g, r, a)) for y in range(height - 1, -1, -1)
                      for r, g, b, a in (pixels[x, y] for x in range(width)))
    mask_row = (width + 31) // 32 * 4
    mask = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(mask_row)
        for x in range(width):
            if pixels[x, y][3] == 0:
                row[x >> 3] |= 0x80 >> (x & 7)
        mask += row
    info = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return info + colour + bytes(mask)


def make_icon():
    """The program's icon, 48, 32 and 16 pixels square, as 32-bit images with
    their alpha and AND masks (the platform icon reads bitmap images, not PNG
    ones, and Windows' icon files carry the mask)."""
    entries = [icon_entry(draw_icon(size)) for size in (48, 32, 16)]
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, entry in zip((48, 32, 16), entries):
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(entry), offset)
        offset += len(entry)
    with open(os.path.join(HERE, "Tavrelin.ico"), "wb") as f:
        f.write(directory + b"".join(entries))


if __name__ == "__main__":
    make_band()
    make_banner()
    make_button_faces()
    make_about_button_faces()
    make_logo()
    make_animation()
    make_icon()
