#!/usr/bin/env python3
"""A solve script: a crypt made with musl's rand() a minute ago, restored
with no second given; then a crypt too short to tell its readings apart.
Usage: solve.py (with the module gen on the path)"""

import time

import gen

made = int(time.time()) - 60
crypt = gen.encode(b"flag{solved}", made, "musl")
r = gen.restore(crypt)
assert (r.bytes, r.second, r.libc) == (b"flag{solved}", made, "musl"), r
print(f"{r.text} at {r.second} ({r.utc:%Y-%m-%d %H:%M:%S} UTC), {r.rounds} rounds, {r.libc}")

try:
    gen.restore("1 1 1 0 ")
except gen.Ambiguous as e:
    print(e)
    for c in e.candidates:
        print(f"  {c.length} bytes, {len(c.rounds)} round counts: {c.head!r}")
