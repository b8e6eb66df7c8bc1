#!/usr/bin/python3
# Pillow's decoders timed in-process for readers_bench: each line on stdin is
# "file PATH" (open and decode the file) or "memory PATH" (decode bytes read
# from the file beforehand); the answer is the decode's seconds on a line of
# its own. The picture ends decoded in Pillow's own memory, as ours ends in a
# bitmap.
import io
import sys
import time

from PIL import Image

held = {}
for line in sys.stdin:
    mode, path = line.rstrip("\n").split(" ", 1)
    if mode == "memory":
        data = held.get(path)
        if data is None:
            with open(path, "rb") as f:
                data = held[path] = f.read()
        start = time.perf_counter()
        with Image.open(io.BytesIO(data)) as picture:
            picture.load()
    else:
        start = time.perf_counter()
        with Image.open(path) as picture:
            picture.load()
    print(time.perf_counter() - start, flush=True)
