"""ungen --json: one document that json.loads takes, for every outcome,
with the exit status ungen has without it."""

import base64
import json
import os
import subprocess

import pytest

UNGEN = os.environ["UNGEN"]
MADE = 1765432101  # the crypts' second, and an hour before their time


def write(tmp_path, name, text, mtime=MADE + 3600):
    path = tmp_path / name
    path.write_bytes(text)
    os.utime(path, (mtime, mtime))
    return path


@pytest.fixture
def crypt(tmp_path):
    """A crypt of b"flag{json}" made by gen at MADE (frozen with faketime)."""
    (tmp_path / "flag").write_bytes(b"flag{json}")
    subprocess.run(["faketime", f"@{MADE}", os.path.join(os.path.dirname(UNGEN), "gen")], cwd=tmp_path,
                   check=True, stdout=subprocess.DEVNULL, env=dict(os.environ, TZ="UTC"))
    os.utime(tmp_path / "crypt", (MADE + 3600, MADE + 3600))
    return tmp_path / "crypt"


def ungen(cwd, *args):
    run = subprocess.run([UNGEN, "--json", *args], cwd=cwd, capture_output=True)
    doc = json.loads(run.stdout)
    assert doc["schema"] == 1
    return run.returncode, doc


def test_a_restore_is_described_and_the_bytes_go_to_the_output_file(crypt):
    status, doc = ungen(crypt.parent, "-w", "86400")
    assert status == 0
    assert (base64.b64decode(doc["bytes_base64"]), doc["text"]) == (b"flag{json}", "flag{json}")
    assert (doc["second"], doc["utc"], doc["libc"]) == (MADE, "2025-12-11T05:48:21Z", "glibc")
    assert doc["verified"] and not doc["dropped_padding"] and isinstance(doc["rounds"], int)
    status, doc = ungen(crypt.parent, "-t", str(MADE), "-o", "restored")
    assert status == 0 and doc["status"] == "ok"
    assert (crypt.parent / "restored").read_bytes() == b"flag{json}"


CASES = [
    # name, crypt text, arguments, exit status, status, check
    ("ambiguous", b"1 1 1 0 ", [], 3, "ambiguous",
     lambda d: sorted(c["length"] for c in d["candidates"]) == [3, 4]
     and [[1, 4010]] in [c["rounds"] for c in d["candidates"]]),
    ("malformed", b"12 3x4 ", [], 1, "malformed", lambda d: d["offset"] == 4),
    ("not a crypt", b"300 ", [], 1, "not_a_crypt", None),
    ("no match", b"12 3 ", ["-w", "10", "--libc", "msvc"], 1, "no_match", None),
    ("no such rounds", b"5 ", ["--rounds", "7", "--unverified"], 1, "no_such_rounds", None),
    ("binary bytes, unverified", b"255 ", ["--unverified"], 0, "ok",
     lambda d: "text" not in d and d["second"] is None and d["bytes_base64"] == "/w=="),
]


@pytest.mark.parametrize("text,args,exit_status,status,check", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
def test_each_outcome_is_one_document(tmp_path, text, args, exit_status, status, check):
    write(tmp_path, "crypt", text)
    code, doc = ungen(tmp_path, *args)
    assert (code, doc["status"]) == (exit_status, status), doc
    assert ("message" in doc) == (status != "ok")
    if check:
        assert check(doc), doc


def test_failures_outside_the_library_are_documents_too(crypt):
    # A name that is not UTF-8 still makes valid JSON.
    status, doc = ungen(crypt.parent, os.fsdecode(b"missing-\xff"))
    assert (status, doc["status"]) == (1, "read_failed")
    assert "missing-" in doc["message"] and "No such file" in doc["message"]
    (crypt.parent / "taken").write_bytes(b"mine")
    status, doc = ungen(crypt.parent, "-t", str(MADE), "-o", "taken")
    assert (status, doc["status"]) == (1, "write_failed")
    assert (crypt.parent / "taken").read_bytes() == b"mine"
