#!/bin/sh
# Seed corpus of the TIFF fuzz target: the small fixtures of
# tests/formats/fixtures/tiff (see MAKE.sh there) and 8 x 6 versions of the
# larger kinds, made here with ImageMagick and tiffcp, plus the hand-built
# ThunderScan and Modified Huffman pictures of the reader's tests.
set -eu
cd "$(dirname "$0")"
FIX=../../../tests/formats/fixtures/tiff
for f in grey1_none grey2_none grey4_none palette1_none palette2_none palette4_packbits grey_jpeg ycbcr_jpeg \
         rgb_jpeg greyalpha8_deflate grey16_deflate_pred_le rgb16_deflate_pred_be rgba16_deflate \
         rgb8_deflate_pred_le rgb8_planes_deflate_pred_be fax_g3 fax_g3_lsb fax_g3_fill fax_g3_wide \
         fax_g3_miniswhite_lsb; do
  cp "$FIX/$f.tif" "$f.tif"
done
IM=/usr/bin/convert
$IM "$FIX/src_rgba.tif" -crop 8x6+20+20 +repage small_rgba.tif
$IM "$FIX/src_rgb.tif" -crop 8x6+20+20 +repage small_rgb.tif
tiffcp -c none -B small_rgb.tif rgb8_none_be.tif
tiffcp -c packbits -r 2 small_rgb.tif rgb8_packbits.tif
tiffcp -c none -p separate -r 3 small_rgba.tif rgba8_planes.tif
$IM small_rgb.tif -colorspace CMYK -compress none TIFF:cmyk8.tif
$IM small_rgb.tif -colorspace Lab -compress none TIFF:lab8.tif
rm -f small_rgb.tif small_rgba.tif
# ThunderScan, 5 x 3 (ThunderDecoderTest), and Modified Huffman, 8 x 2.
/usr/bin/python3 - <<'PY'
import struct
def tiff(width, height, bits, compression, photometric, strip):
    entries = [(256, 3, width), (257, 3, height), (258, 3, bits), (259, 3, compression), (262, 3, photometric),
               (273, 4, 0), (279, 4, len(strip))]
    start = 8 + 2 + 12 * len(entries) + 4
    out = b"II" + struct.pack("<HIH", 42, 8, len(entries))
    for tag, kind, value in entries:
        value = start if tag == 273 else value
        out += struct.pack("<HHIHH", tag, kind, 1, value, 0) if kind == 3 else struct.pack("<HHII", tag, kind, 1, value)
    return out + struct.pack("<I", 0) + strip
open("thunderscan.tif", "wb").write(tiff(5, 3, 4, 32809, 1, bytes([0xC3, 0x03, 0xC3, 0xC7, 0x4E, 0xB8, 0x8C, 0x93, 0xC0, 0xC0])))
open("modified_huffman.tif", "wb").write(tiff(8, 2, 1, 2, 0, bytes([0x98, 0x35, 0x14])))
PY
