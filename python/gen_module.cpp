// The Python module gen: encode() and restore() in Python's own shapes,
// each failure an exception under gen.Error with ungen's message.
#include <pybind11/eval.h>
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "docs.hpp"
#include "gen/gen.hpp"

namespace py = pybind11;

namespace {

// The exception classes, in Python: each status its own, with the
// standard class a caller may already catch as a second base.
const char *const exceptions = R"(
class Error(Exception):
    """A crypt that could not be restored; the message is ungen's."""

class ReadFailed(Error, OSError):
    """Reading the crypt failed: errno and strerror as OSError has them."""

class Malformed(Error, ValueError):
    """Not crypt text: offset is the first byte, from 0, that does not fit."""
    offset = 0

class NotACrypt(Error, ValueError):
    """Crypt text, but no run of gen writes these numbers."""

class NoSuchRounds(Error, ValueError):
    """rounds= is not a round count the crypt reads as."""

class NoMatch(Error, LookupError):
    """No second of the range searched makes the crypt."""

class Ambiguous(Error):
    """Several results fit and nothing tells them apart: candidates, text first."""
    candidates = []

class Unconfirmed(Error):
    """The search's model chose a second that the C library does not confirm."""

class NoSuchLibc(Error, ValueError):
    """libc= names no family of libc_families()."""

class Conflict(Error, ValueError):
    """Options that exclude each other."""

class NoSuchSimd(Error):
    """GEN_SIMD names a target that this build or CPU cannot run."""
)";

// Pairs a library status with the name of its Python class in the module's dictionary, which is
// filled by executing the exceptions source at import.
struct exception_of {
    gen::status kind;
    const char *name;
};
// Lookup table for throw_for; a status absent from it is raised as the base class Error.
const exception_of exception_names[] = {
    {gen::status::read_failed, "ReadFailed"},     {gen::status::malformed, "Malformed"},
    {gen::status::not_a_crypt, "NotACrypt"},      {gen::status::no_such_rounds, "NoSuchRounds"},
    {gen::status::no_match, "NoMatch"},           {gen::status::ambiguous, "Ambiguous"},
    {gen::status::unconfirmed, "Unconfirmed"},    {gen::status::no_such_libc, "NoSuchLibc"},
    {gen::status::conflict, "Conflict"},          {gen::status::no_such_simd, "NoSuchSimd"},
};

// Copies the vector's bytes into a new Python bytes object; an empty vector gives b''.
py::bytes as_bytes(const std::vector<unsigned char> &v)
{
    return py::bytes(reinterpret_cast<const char *>(v.data()), v.size());
}

// The bytes as str where they are UTF-8, else None.
py::object text_of(const std::vector<unsigned char> &v)
{
    // Strict decoding makes any invalid UTF-8 sequence fail, returning null with a Python error
    // set rather than replacing bytes.
    PyObject *s = PyUnicode_DecodeUTF8(reinterpret_cast<const char *>(v.data()),
                                       static_cast<Py_ssize_t>(v.size()), "strict");
    if (s == nullptr) {
        // The failed decode left a UnicodeDecodeError pending; clearing it keeps that error from
        // surfacing later at an unrelated call.
        PyErr_Clear();
        return py::none();
    }
    // The decoder returned a new reference, so stealing it hands ownership to the py::object
    // without an extra increment.
    return py::reinterpret_steal<py::object>(s);
}

py::object utc_of(uint32_t second)
{
    py::module_ dt = py::module_::import("datetime");
    // Passing timezone.utc to fromtimestamp yields an aware datetime in UTC instead of local time.
    return dt.attr("datetime").attr("fromtimestamp")(second, dt.attr("timezone").attr("utc"));
}

// The exception for a failed restore, raised.
[[noreturn]] void throw_for(const gen::restored &r, const std::string &path)
{
    // Importing gen returns the already loaded module, whose dictionary holds the classes made
    // from the exceptions source.
    py::module_ m = py::module_::import("gen");
    if (r.kind == gen::status::read_failed) {
        // OSError's constructor maps (errno, strerror) to its errno and strerror attributes, and a
        // third argument to filename, so a path is given only when the crypt came from one.
        py::object e = path.empty() ? m.attr("ReadFailed")(r.err, r.message)
                                    : m.attr("ReadFailed")(r.err, r.message, path);
        // The instance is set as the pending Python error; error_already_set then carries it out
        // through pybind11 to the caller.
        PyErr_SetObject(m.attr("ReadFailed").ptr(), e.ptr());
        throw py::error_already_set();
    }
    const char *name = "Error";
    // The scan runs over the whole table and keeps the last match; a status with no entry leaves
    // name as "Error".
    for (const exception_of &x : exception_names)
        if (x.kind == r.kind)
            name = x.name;
    py::object e = m.attr(name)(r.message);
    if (r.kind == gen::status::malformed)
        e.attr("offset") = r.offset;
    // Set on every kind, so the instance attribute shadows the class default of an empty list; for
    // Ambiguous it holds the results that fit.
    e.attr("candidates") = r.candidates;
    PyErr_SetObject(m.attr(name).ptr(), e.ptr());
    throw py::error_already_set();
}

// restore()'s keyword arguments, as the library's options.
struct restore_args {
    // Kept as Python objects so that None can mean "not given"; options() casts only those that
    // are set.
    py::object second, newest, window, libc, rounds;
    int jobs;
    bool unverified, keep_zero;

    // Builds the library's options from the keywords; a cast of an out-of-range or wrongly typed
    // value raises a Python exception before any search starts.
    gen::restore_options options() const
    {
        gen::restore_options o;
        if (!second.is_none())
            o.second = second.cast<uint32_t>();
        if (!newest.is_none())
            o.newest = newest.cast<uint32_t>();
        if (!window.is_none())
            o.window = window.cast<uint64_t>();
        if (!rounds.is_none())
            o.rounds = rounds.cast<int>();
        // A single str is tested first, because a str would otherwise be cast to a list of
        // one-character names; any other non-None value must be a sequence of str.
        if (py::isinstance<py::str>(libc))
            o.libc = {libc.cast<std::string>()};
        else if (!libc.is_none())
            o.libc = libc.cast<std::vector<std::string>>();
        o.jobs = jobs;
        o.unverified = unverified;
        o.keep_zero = keep_zero;
        return o;
    }
};

// Runs the library with the GIL released. Every tick (from this thread,
// a few times a second while a search runs) takes the GIL back to run
// Python's signal handlers and the caller's progress: an exception from
// either stops the search and is raised here.
template <class Restore>
gen::restored run_released(gen::restore_options o, const py::object &progress, Restore restore)
{
    // Shared with the library through o.stop; setting it asks a running search to end early.
    std::atomic<bool> stop{false};
    // Hold the Python exception caught in a tick until the GIL-released call has returned, where
    // it can be raised.
    py::object error_type, error_value, error_trace;
    o.stop = &stop;
    // Captures by reference: the atomic, the saved error and the caller's progress all live in
    // this frame, which outlasts the call that uses the callback.
    o.progress = [&](uint64_t done, uint64_t total) {
        // Ticks arrive while the GIL is released, so each takes it back before touching any Python
        // object.
        py::gil_scoped_acquire gil;
        // After a first exception nothing more runs, so the first saved error is the one raised
        // and progress is not called again.
        if (stop.load())
            return;
        try {
            // Runs Python's signal handlers; with Ctrl-C the default handler raises
            // KeyboardInterrupt, which ends up saved here and stops the search.
            if (PyErr_CheckSignals() != 0)
                throw py::error_already_set();
            if (!progress.is_none())
                progress(done, total);
        } catch (py::error_already_set &e) {
            error_type = e.type();
            error_value = e.value();
            error_trace = e.trace();
            stop = true;
        }
    };
    gen::restored r;
    {
        // Released only around the library call; the callback re-acquires it on each tick, and on
        // leaving this scope the GIL is held again for the code below.
        py::gil_scoped_release released;
        r = restore(o);
    }
    // Drops the callback, whose captures refer to this frame's locals, before the options go out
    // of scope.
    o.progress = nullptr;
    if (error_type) {
        // release() hands over each reference, because PyErr_Restore steals them;
        // error_already_set then picks up the restored error.
        PyErr_Restore(error_type.release().ptr(), error_value.release().ptr(), error_trace.release().ptr());
        throw py::error_already_set();
    }
    // A signal that came when no search ran is handled now.
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
    return r;
}

// The crypt as text, or an open file for a path (the search then starts
// from its modification time unless newest is given).
struct crypt_input {
    // text holds str or bytes input; path is set only when a path-like object was given, and is
    // reported in ReadFailed.
    std::string text, path;
    int fd = -1;

    explicit crypt_input(const py::object &crypt)
    {
        // A str is cast to its UTF-8 encoding; bytes are taken as they are.
        if (py::isinstance<py::str>(crypt) || py::isinstance<py::bytes>(crypt)) {
            text = py::isinstance<py::str>(crypt) ? crypt.cast<std::string>()
                                                  : std::string(crypt.cast<py::bytes>());
            return;
        }
        // os.fsdecode accepts str, bytes or any os.PathLike and gives the file name as str, so
        // path objects work like plain strings.
        path = py::module_::import("os").attr("fsdecode")(crypt).cast<std::string>();
        // O_CLOEXEC keeps the descriptor from leaking into child processes; the file is read later
        // through restore_fd.
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // A failed open is raised as ReadFailed with the errno and its text, through the same
            // throw_for as the library's own read failures.
            gen::restored r;
            r.kind = gen::status::read_failed;
            r.err = errno;
            r.message = strerror(errno);
            throw_for(r, path);
        }
    }
    // The descriptor closes on every exit from restore_py, including an exception raised by
    // throw_for.
    ~crypt_input()
    {
        if (fd >= 0)
            close(fd);
    }
    void take_mtime(gen::restore_options &o) const
    {
        struct stat st;
        // The modification time becomes newest only when the caller gave neither newest nor
        // second, and only for a regular file; a pipe or device keeps the library's default start.
        if (fd >= 0 && !o.newest && !o.second && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            o.newest = static_cast<uint32_t>(st.st_mtime);
    }
};

// The wrapper exposed to Python as Restored; it owns the library's result and every property reads
// from it.
struct restored_py {
    gen::restored r;
};

py::object restore_py(const py::object &crypt, const restore_args &a, const py::object &progress)
{
    crypt_input in(crypt);
    // Options are built before take_mtime so that an explicit newest or second wins over the
    // file's time.
    gen::restore_options o = a.options();
    in.take_mtime(o);
    // Runs with the GIL released, so the lambda touches only C++ objects: the descriptor when a
    // path was opened, the text otherwise.
    gen::restored r = run_released(o, progress, [&](const gen::restore_options &opts) {
        return in.fd >= 0 ? gen::restore_fd(in.fd, opts) : gen::restore(in.text, opts);
    });
    // Any failed result becomes the matching gen.Error subclass, with the path for read failures.
    if (!r.ok)
        throw_for(r, in.path);
    // Moves the result into the wrapper, so its vectors are not copied again.
    return py::cast(restored_py{std::move(r)});
}

std::string encode_py(const py::bytes &data, uint32_t second, const std::string &libc)
{
    // The bytes are copied into a std::string while the GIL is still held, since the py::bytes
    // object may not be read once it is released.
    std::string bytes = data;
    std::optional<std::string> crypt;
    {
        py::gil_scoped_release released;
        crypt = gen::encode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), second, libc);
    }
    // gen::encode gives no value for a family name it does not know; that is raised as NoSuchLibc
    // with a message naming the family.
    if (!crypt) {
        gen::restored r;
        r.kind = gen::status::no_such_libc;
        r.message = "no C library's rand() is named '" + libc + "'";
        throw_for(r, "");
    }
    return *crypt;
}

void bind_candidate(py::module_ &m)
{
    // Read-only view of one library candidate; head is converted to bytes, and seconds and nearest
    // become None when the candidate's searched flag is false.
    py::class_<gen::candidate>(m, "Candidate", docs::candidate)
        .def_readonly("rounds", &gen::candidate::rounds)
        .def_readonly("length", &gen::candidate::length)
        .def_property_readonly("head", [](const gen::candidate &c) { return as_bytes(c.head); })
        .def_readonly("text", &gen::candidate::text)
        .def_property_readonly("seconds",
                               [](const gen::candidate &c) -> py::object {
                                   return c.searched ? py::cast(c.seconds) : py::none();
                               })
        .def_property_readonly("nearest",
                               [](const gen::candidate &c) -> py::object {
                                   return c.searched ? py::cast(c.nearest) : py::none();
                               })
        .def("__repr__", [](const gen::candidate &c) {
            return "<gen.Candidate " + std::to_string(c.length) + " bytes, " + std::to_string(c.rounds.size()) +
                   " round counts>";
        });
}

void bind_restored(py::module_ &m)
{
    // Every reading that depends on a verified second, such as second, utc and libc, gives None
    // when the result is unverified; rounds and bytes are always given.
    auto verified = [](const restored_py &x) { return !x.r.unverified; };
    auto second = [](const restored_py &x) -> py::object {
        return x.r.unverified ? py::none() : py::cast(x.r.second);
    };
    py::class_<restored_py>(m, "Restored", docs::restored)
        .def_property_readonly("bytes", [](const restored_py &x) { return as_bytes(x.r.bytes); })
        .def_property_readonly("text", [](const restored_py &x) { return text_of(x.r.bytes); })
        .def_property_readonly("second", second)
        .def_property_readonly("utc",
                               [](const restored_py &x) {
                                   return x.r.unverified ? py::none() : utc_of(x.r.second);
                               })
        .def_property_readonly("rounds", [](const restored_py &x) { return x.r.rounds; })
        .def_property_readonly("libc",
                               [](const restored_py &x) -> py::object {
                                   return x.r.unverified ? py::none() : py::cast(x.r.libc);
                               })
        .def_property_readonly("same_draws", [](const restored_py &x) { return x.r.twins; })
        .def_property_readonly("verified", verified)
        .def_property_readonly("dropped_padding", [](const restored_py &x) { return x.r.dropped_padding; })
        .def_property_readonly("chosen_by_window", [](const restored_py &x) { return x.r.chosen_by_window; })
        .def_property_readonly("candidates", [](const restored_py &x) { return x.r.candidates; })
        .def("__repr__", [](const restored_py &x) {
            return "<gen.Restored " + std::to_string(x.r.bytes.size()) + " bytes, second " +
                   std::to_string(x.r.second) + ", " + std::to_string(x.r.rounds) + " rounds, " +
                   (x.r.unverified ? std::string("unverified") : x.r.libc) + ">";
        });
}

} // namespace

PYBIND11_MODULE(gen, m)
{
    // The module's help text comes from docs.hpp.
    m.doc() = docs::module;
    m.attr("__version__") = gen::version();
    // Executes the Python source of the exception classes inside the module's own dictionary, so
    // they become attributes of gen, which throw_for looks up by name.
    py::exec(exceptions, m.attr("__dict__"));
    bind_candidate(m);
    bind_restored(m);
    m.def("encode", &encode_py, py::arg("data"), py::arg("second"), py::arg("libc") = "glibc", docs::encode);
    // Everything after crypt is keyword-only, matching the signature line in docs::restore;
    // restore_py receives the keywords bundled as a restore_args.
    m.def(
        "restore",
        [](const py::object &crypt, py::object second, py::object newest, py::object window, py::object libc,
           py::object rounds, int jobs, bool unverified, bool keep_zero, const py::object &progress) {
            return restore_py(crypt, {second, newest, window, libc, rounds, jobs, unverified, keep_zero},
                              progress);
        },
        py::arg("crypt"), py::kw_only(), py::arg("second") = py::none(), py::arg("newest") = py::none(),
        py::arg("window") = py::none(), py::arg("libc") = py::none(), py::arg("rounds") = py::none(),
        py::arg("jobs") = 0, py::arg("unverified") = false, py::arg("keep_zero") = false,
        py::arg("progress") = py::none(), docs::restore);
    m.def(
        "libc_families",
        [] {
            // A std::vector of tuples is converted to a Python list by the pybind11 stl.h caster.
            std::vector<py::tuple> out;
            for (const gen::libc_family &f : gen::libc_families())
                out.push_back(py::make_tuple(f.name, f.libraries, f.rand));
            return out;
        },
        docs::libc_families);
}
