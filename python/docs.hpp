// The module's docstrings: what help(gen) shows.
#pragma once

namespace docs {

// The module's docstring, assigned to m.doc() in PYBIND11_MODULE; as a raw string literal it keeps
// its quotes, indentation and newlines exactly as written, so help(gen) shows the example as laid
// out here.
constexpr const char *module = R"doc(Encode bytes as gen does, and restore them from a crypt as ungen does.

    import gen
    crypt = gen.encode(b"flag{...}", 1765432101, "musl")
    r = gen.restore(crypt)            # no second: it is searched for
    r.bytes, r.second, r.libc         # b'flag{...}', 1765432101, 'musl'

Failures are exceptions under gen.Error, one class per kind, with ungen's
messages: Malformed, NotACrypt, NoMatch, Ambiguous (with .candidates),
ReadFailed (an OSError), NoSuchRounds, NoSuchLibc, Conflict, Unconfirmed,
NoSuchSimd. Ctrl-C stops a search with KeyboardInterrupt.)doc";

// Docstring of encode(), passed as the last argument of m.def; the default "glibc" named here is
// the one py::arg("libc") gives in gen_module.cpp, so the two must change together.
constexpr const char *encode = R"doc(encode(data: bytes, second: int, libc: str = "glibc") -> str

The crypt text that gen writes for data when started at `second` (Unix
time), built on the C library of family `libc` (see libc_families()).
glibc's draws come from the C library's own random_r(), the others' from
models checked against the real libraries. Raises NoSuchLibc for an
unknown family.)doc";

// Docstring of restore(): every keyword and default listed must match the py::arg list after
// py::kw_only() in PYBIND11_MODULE, where crypt alone is positional and jobs defaults to 0.
constexpr const char *restore = R"doc(restore(crypt, *, second=None, newest=None, window=None, libc=None, rounds=None, jobs=0, unverified=False, keep_zero=False, progress=None) -> Restored

Restores the bytes of a crypt, verified: the second gen ran at is found
by searching the seconds back from `newest`, and the bytes are returned
only where one result fits.

crypt       the crypt text (str or bytes), or a path (os.PathLike), read as
            it goes; a path's modification time is where the search starts
second      the second gen started at (Unix time): no search
newest      where the search starts, going back (default: now, or the
            path's modification time)
window      search only this many seconds before newest (default: every
            second, the day before newest first)
libc        a family name or a list of them (default: every family,
            glibc's first)
rounds      only the reading with this round count
jobs        search threads; 0: one per CPU
unverified  decode from the crypt's structure alone, with no second
keep_zero   keep a final 0 byte that may be gen's padding
progress    progress(done, total), called a few times a second while a
            search runs, as ungen's status line is

The GIL is released while the library works. Raises a subclass of
gen.Error where no single verified result fits, with ungen's message;
KeyboardInterrupt within a second of Ctrl-C.)doc";

// Docstring of the Restored class: each name is a property bound in bind_restored, where
// same_draws reads the result's twins field and second, utc and libc give None when the result is
// unverified.
constexpr const char *restored = R"doc(What restore() found.

bytes            the restored bytes
text             the bytes as str, or None unless they are UTF-8
second           the second that makes the crypt (None when unverified)
utc              that second as an aware datetime in UTC (None when unverified)
rounds           the round count
libc             the family whose draws make it (None when unverified)
same_draws       other seconds whose draws are the same
verified         False only with unverified=True
dropped_padding  a final 0 byte, gen's padding of an odd length, was dropped
chosen_by_window other results fit seconds outside the day before newest,
                 and that day chose this one: they are in candidates
candidates       those other results (Candidate))doc";

// Docstring of Candidate: seconds and nearest are None exactly when the candidate's searched flag
// is false, as bind_candidate's properties test it.
constexpr const char *candidate = R"doc(One result a crypt can be read as (Ambiguous.candidates).

rounds   the round counts that read so, lowest first
length   its length in bytes
head     its first bytes, up to 64
text     whether its bytes look like text
seconds  how many (family, second) pairs make it, or None if not counted
nearest  of those, the one nearest to newest, or None)doc";

// Docstring of libc_families(): the tuple order (name, libraries, rand) is the order in which the
// binding builds each tuple with py::make_tuple.
constexpr const char *libc_families = R"doc(libc_families() -> list[tuple[str, str, str]]

Every family of C libraries that share one rand(), in the order a search
tries them: (name, libraries, rand), for example
('musl', 'musl 0.9.11 and later', "musl's rand()").)doc";

} // namespace docs
