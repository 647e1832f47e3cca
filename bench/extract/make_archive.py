#!/usr/bin/env python3
"""Writes a benchmark tree, reproducible from a fixed seed:
  make_archive.py ROOT         a few large files and 20,000 small ones, about
                               1 GiB in all, that compress like ordinary
                               documents (roughly half)
  make_archive.py ROOT small   ROOT/pequenos: 20,000 text files of 1-64 KiB"""
import os
import random
import sys

root = sys.argv[1]
rng = random.Random(20240601)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))) for _ in range(5000)]


def text_block(n):
    out = bytearray()
    while len(out) < n:
        out += b" ".join(rng.choice(words) for _ in range(12)) + b"\n"
    return bytes(out[:n])


def mixed(n):
    # Half text, half random bytes, in 64 KiB runs: deflate gets work of both kinds.
    out = bytearray()
    while len(out) < n:
        out += text_block(65536) if rng.random() < 0.5 else rng.randbytes(65536)
    return bytes(out[:n])


if sys.argv[2:] == ["small"]:
    for i in range(20000):
        folder = os.path.join(root, "pequenos", f"d{i // 500:02d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{i:05d}.txt"), "wb") as f:
            f.write(text_block(rng.randint(1024, 64 * 1024)))
    sys.exit(0)

os.makedirs(os.path.join(root, "grandes"), exist_ok=True)
for i in range(3):
    with open(os.path.join(root, "grandes", f"video{i}.bin"), "wb") as f:
        for _ in range(280):  # 280 MiB each
            f.write(mixed(1 << 20))
for i in range(20000):
    folder = os.path.join(root, "pequenos", f"d{i // 500:02d}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i:05d}.txt"), "wb") as f:
        f.write(text_block(rng.randint(200, 16000)))
