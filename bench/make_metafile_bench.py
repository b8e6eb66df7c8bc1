#!/usr/bin/env python3
"""Writes bench.emf: about 1 MB of 50,000 small drawing records (brushes
made, selected and deleted, rectangles, lines, 16-bit polylines) for timing
playback with metafile_render:

    python3 bench/make_metafile_bench.py && build/bench/metafile_render bench.emf out.ppm 800 600 20
"""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'tests', 'platform', 'fixtures', 'records'))
from make_records import emf, emf_record  # noqa: E402

random.seed(1)
recs=[]
while len(recs) < 49990:
    x,y=random.randrange(0,95),random.randrange(0,95)
    c=random.randrange(0,0xFFFFFF)
    recs += [emf_record(39, 1, 0, c, 0), emf_record(37, 1), emf_record(43, x, y, x+5, y+5),
             emf_record(27, x, y), emf_record(54, x+7, y+3),
             emf_record(87, 0,0,0,0, 3, raw=struct.pack('<6h', x, y, x+3, y+6, x+6, y)),
             emf_record(37, 0x80000000), emf_record(40, 1)]
data=emf(recs)
open('bench.emf','wb').write(data)
print(len(recs), 'records,', len(data), 'bytes')
