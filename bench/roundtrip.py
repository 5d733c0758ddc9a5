#!/usr/bin/env python3
"""Round trips through ungen's search, as a hostile user runs them.

Each case encodes a flag with one C library's draws (bench/encode_as) at a
random second, sets the crypt's modification time near that second (up to a
day after it) or anywhere, and runs ungen on it with no option. ungen must
write the flag (exit 0) or list the results (exit 3): never other bytes
with exit 0, never a failure, as the second is in the range searched.
Where it lists them, the crypt is tried again with its modification time
just after the nearest second of each result listed (the first four), as a hostile user
sets it: the same rule holds.

Flags: text or random bytes, of 1 to 300 bytes or 2^k or 2^k - 1 of them
(k up to 8), where draws modulo 2^32 make a reading many times over.

Usage: bench/roundtrip.py BUILD_DIR [CASES] [SEED]
Prints each run that breaks the rule, then the cases and runs, the share
of cases that exit 3 by family and the mean time per run.
"""
import os
import random
import re
import subprocess
import sys
import tempfile
import time

WORDS = ("the a of flag key meet me at noon north gate password is hunter two bring "
         "cash secret quick brown fox jumps over lazy dog").split()


def flag_of(rng):
    powers = [1 << k for k in range(1, 9)] + [(1 << k) - 1 for k in range(1, 9)]
    n = rng.choice(powers) if rng.random() < 0.5 else rng.randint(1, 300)
    if rng.random() < 0.5:
        text = ""
        while len(text) < n:
            text += rng.choice(WORDS) + rng.choice(" ,.!")
        return text[:n].encode()
    return bytes(rng.randrange(256) for _ in range(n))


NEAREST = re.compile(rb"makes? it(?:, the nearest|:) (\d+) \(")


def run(build, crypt, mtime, flag):
    """ungen on crypt at mtime: its exit status, its time, and whether it
    broke the rule."""
    os.utime(crypt, (mtime, mtime))
    start = time.monotonic()
    r = subprocess.run([f"{build}/ungen", crypt], capture_output=True)
    spent = time.monotonic() - start
    padded = len(flag) % 2 == 0 and flag.endswith(b"\0") and r.stdout == flag[:-1]
    wrong = r.returncode not in (0, 3) or (r.returncode == 0 and r.stdout != flag and not padded)
    return r, spent, wrong


def main():
    build = sys.argv[1]
    cases = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    families = subprocess.run([f"{build}/ungen", "--libc", "help"], capture_output=True,
                              text=True, check=True).stdout.split("\n")[1:]
    families = [line.split()[0] for line in families if line.strip()]
    tally = {f: [0, 0] for f in families}  # cases, exit 3
    wrong = runs = 0
    spent = 0.0
    with tempfile.TemporaryDirectory() as work:
        crypt = os.path.join(work, "crypt")
        for i in range(cases):
            libc = families[i % len(families)]
            flag = flag_of(rng)
            second = rng.randrange(1 << 32)
            near = rng.random() < 0.5
            mtime = (second + rng.randrange(86400)) % (1 << 32) if near else rng.randrange(1 << 32)
            subprocess.run([f"{build}/bench/encode_as", libc, str(second), crypt], input=flag,
                           check=True)
            tally[libc][0] += 1
            mtimes = [mtime]
            first = True
            while mtimes:
                m = mtimes.pop()
                r, t, bad = run(build, crypt, m, flag)
                runs += 1
                spent += t
                if first and r.returncode == 3:
                    tally[libc][1] += 1
                    mtimes = [(int(s) + 100) % (1 << 32) for s in NEAREST.findall(r.stderr)[:4]]
                if bad:
                    wrong += 1
                    print(f"WRONG: {libc} second {second} mtime {m} flag {flag!r}: exit "
                          f"{r.returncode}, {r.stderr.decode(errors='replace').strip()}")
                first = False
    print(f"{cases} cases, {runs} runs of ungen, {wrong} wrong, {spent / max(runs, 1):.2f} s a run")
    for f, (n, three) in tally.items():
        print(f"  {f:10} {n:4} cases, {three:4} exit 3 ({100 * three / max(n, 1):.0f}%)")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
