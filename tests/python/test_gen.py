"""The Python module against the library's behaviour: round trips, one
exception per failure, the GIL released during a search, and interrupts."""

import ctypes
import datetime
import os
import pathlib
import signal
import subprocess
import sys
import threading
import time

import pytest

import gen

FAMILIES = [name for name, _, _ in gen.libc_families()]


def second_for_rounds(rounds, start):
    """The first second from start whose first glibc draw gives rounds."""
    libc = ctypes.CDLL(None)
    t = start
    while True:
        libc.srand(ctypes.c_uint(t))
        if libc.rand() % 4011 == rounds:
            return t
        t += 1


# One 1 and three 0 bytes over 40 rounds reads so many ways that every
# family's whole range is counted: the slowest search there is.
SLOW_CRYPT = gen.encode(b"\x01\x00\x00\x00", second_for_rounds(40, 1765200000))


@pytest.mark.parametrize("libc", FAMILIES)
def test_round_trip_through_every_family(libc):
    data = "flag{caf\u00e9}".encode()
    second = 1765432101
    crypt = gen.encode(data, second, libc)
    at = gen.restore(crypt, second=second, libc=libc)
    found = gen.restore(crypt.encode(), newest=second + 100, window=1000, libc=[libc])
    for r in (at, found):
        assert (r.bytes, r.text, r.libc, r.verified) == (data, "flag{caf\u00e9}", libc, True)
        assert r.second == second or second in r.same_draws
    assert at.utc == datetime.datetime(2025, 12, 11, 5, 48, 21, tzinfo=datetime.timezone.utc)
    assert at.second == second


def test_a_path_is_read_and_its_modification_time_starts_the_search(tmp_path):
    second = 1765432101
    path = tmp_path / "crypt"
    path.write_text(gen.encode(b"\xff\x00binary", second, "msvc"))
    os.utime(path, (second + 3600, second + 3600))
    r = gen.restore(path, libc="msvc")
    assert (r.bytes, r.text, r.second) == (b"\xff\x00binary", None, second)


def test_padding_and_unverified_decoding():
    crypt = gen.encode(b"abc\x00", 1765432101)
    kept = gen.restore(crypt, second=1765432101, keep_zero=True)
    dropped = gen.restore(crypt, second=1765432101)
    assert (kept.bytes, dropped.bytes, dropped.dropped_padding) == (b"abc\x00", b"abc", True)
    loose = gen.restore(crypt, unverified=True, rounds=dropped.rounds)
    assert (loose.bytes, loose.verified, loose.second, loose.libc) == (b"abc", False, None, None)


FAILURES = [
    ("malformed", "12 3x4 ", {}, gen.Malformed, lambda e: e.offset == 4 and isinstance(e, ValueError)),
    ("not a crypt", "300 ", {}, gen.NotACrypt, None),
    ("no such rounds", gen.encode(b"hi", 1765432101), {"rounds": 5}, gen.NoSuchRounds, None),
    ("no match", gen.encode(b"hi", 1765432101), {"newest": 1700000000, "window": 10}, gen.NoMatch,
     lambda e: isinstance(e, LookupError)),
    ("ambiguous", "1 1 1 0 ", {}, gen.Ambiguous,
     lambda e: len(e.candidates) == 2 and {c.length for c in e.candidates} == {3, 4}),
    ("no such libc", "1 ", {"libc": ["glibc", "plan9"]}, gen.NoSuchLibc,
     lambda e: "plan9" in str(e)),
    ("conflict", "1 ", {"second": 1, "unverified": True}, gen.Conflict, None),
]


@pytest.mark.parametrize("crypt,kwargs,error,check", [f[1:] for f in FAILURES],
                         ids=[f[0] for f in FAILURES])
def test_each_failure_is_its_own_exception(crypt, kwargs, error, check):
    with pytest.raises(error) as caught:
        gen.restore(crypt, **kwargs)
    assert isinstance(caught.value, gen.Error)
    assert str(caught.value)
    if check:
        assert check(caught.value), caught.value


def test_read_failures_are_os_errors(tmp_path):
    with pytest.raises(gen.ReadFailed) as caught:
        gen.restore(tmp_path / "missing")
    assert isinstance(caught.value, OSError) and caught.value.errno == 2
    with pytest.raises(gen.ReadFailed) as caught:
        gen.restore(pathlib.Path(tmp_path))
    assert caught.value.errno == 21  # a directory
    with pytest.raises(gen.NoSuchLibc):
        gen.encode(b"x", 1, "plan9")


def test_an_unknown_vector_target_is_its_own_exception():
    script = "import gen\ntry:\n    gen.restore('1 ', second=1)\nexcept gen.NoSuchSimd as e:\n    print(e)\n"
    env = dict(os.environ, GEN_SIMD="mmx")
    out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True)
    assert "'mmx'" in out.stdout


def test_another_thread_runs_during_a_search():
    count = 0
    done = threading.Event()

    def counter():
        nonlocal count
        while not done.is_set():
            count += 1
            time.sleep(0.001)

    seen = []
    thread = threading.Thread(target=counter)
    thread.start()
    try:
        # A whole-range search of glibc's seconds that finds nothing.
        with pytest.raises(gen.NoMatch):
            gen.restore(gen.encode(b"flag{thread}", 1765432101, "musl"), libc="glibc", jobs=1,
                        progress=lambda done_, total: seen.append(count))
    finally:
        done.set()
        thread.join()
    assert len(seen) >= 3 and seen[-1] > seen[0], seen


def interrupt_after(seconds, action):
    timer = threading.Timer(seconds, action)
    timer.start()
    return timer


def test_ctrl_c_stops_a_search():
    sent = []
    timer = interrupt_after(1.0, lambda: (sent.append(time.monotonic()), os.kill(os.getpid(), signal.SIGINT)))
    try:
        with pytest.raises(KeyboardInterrupt):
            gen.restore(SLOW_CRYPT, jobs=2)
    finally:
        timer.cancel()
    # A bound for a search that does not stop, not a speed target.
    assert sent and time.monotonic() - sent[0] < 10


def test_an_exception_from_progress_stops_the_search():
    def progress(done, total):
        raise RuntimeError("enough")

    start = time.monotonic()
    with pytest.raises(RuntimeError, match="enough"):
        gen.restore(SLOW_CRYPT, jobs=2, progress=progress)
    assert time.monotonic() - start < 10


def test_the_module_says_what_it_is():
    assert gen.__version__.count(".") == 2
    assert "newest" in gen.restore.__doc__
    assert ("musl", "musl's rand()") in [(n, r) for n, _, r in gen.libc_families()]
