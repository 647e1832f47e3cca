#!/usr/bin/env python3
"""Writes ROOT/d00 .. ROOT/d39: 20,000 files of 1-64 KiB of random bytes (as
photos or already compressed files are), sizes from a fixed seed.
usage: make_small_tree.py ROOT"""
import os
import random
import sys

root = sys.argv[1]
rng = random.Random(20000)
blob = os.urandom(64 * 1024)
for i in range(20000):
    folder = os.path.join(root, f"d{i // 500:02d}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i:05d}.bin"), "wb") as f:
        f.write(blob[: rng.randint(1024, 64 * 1024)])
