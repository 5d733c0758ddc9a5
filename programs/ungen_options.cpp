/*
 * Turns ungen's command line into an options value, or ends the process. Every usage error goes
 * through usage_error() with status 2. --help, --version and --libc help print on standard output
 * and end through exit_printed(), which exits 0 only once that output is known to have been
 * written. getopt_long runs with opterr cleared and a leading ':' in its option string, so it
 * prints nothing itself: a missing argument comes back as ':' and any other error is turned into a
 * message by bad_option(). After the options come the single crypt name, the conflict checks and
 * the GEN_SIMD check, in that order.
 */
#include "ungen_options.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

const char usage_text[] =
    "Usage: ungen [OPTIONS] [CRYPT]\n"
    "Restore the bytes that gen encoded into CRYPT (default: crypt; - reads\n"
    "standard input).\n"
    "\n"
    "Without --time, ungen reads the round count and every round's flip from\n"
    "CRYPT itself, then searches the second gen started at: newest first, from\n"
    "CRYPT's modification time back (the day before it first), wrapping round\n"
    "through all 2^32 seconds gen can be seeded with. It writes the bytes only\n"
    "where the seconds counted support one result.\n"
    "\n"
    "  -o, --output FILE    write the bytes to FILE (atomically) instead of\n"
    "                       standard output (- is standard output)\n"
    "  -f, --force          replace FILE if it exists\n"
    "  -t, --time SECONDS   the second gen started at, as date +%s prints it\n"
    "                       (0 to 4294967295): no search\n"
    "  -w, --window SECONDS gen ran at most this far back from CRYPT's\n"
    "                       modification time: search only there (a crypt\n"
    "                       that reads several ways is counted over every\n"
    "                       second, and this window tells its readings apart)\n"
    "  -j, --jobs N         search with N threads (default: the CPUs ungen may\n"
    "                       use)\n"
    "  -v, --verbose        say which second and how many rounds it was\n"
    "      --json           write one JSON document on standard output instead\n"
    "                       of the bytes: the status, the bytes in base64, the\n"
    "                       second, the rounds, the C library, or why it failed\n"
    "                       (with --output, the bytes still go to FILE)\n"
    "      --rounds R       only the reading of R rounds, where CRYPT reads\n"
    "                       several ways\n"
    "      --libc NAME[,NAME...]\n"
    "                       try only the rand() of these C libraries (default:\n"
    "                       glibc's, then every other one; --libc help lists them)\n"
    "      --unverified     decode from CRYPT's structure alone, with no second\n"
    "      --keep-zero      keep a final 0 byte that may be gen's padding\n"
    "  -h, --help           show this help\n"
    "      --version        show the version and the vector kernels in use\n"
    "\n"
    "GEN_SIMD=TARGET picks the search's vector kernels (avx2, neon, emu128, ...;\n"
    "--version lists those built in); every one finds the same seconds.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error, 3 several results fit\n"
    "and nothing tells them apart (they are listed; --rounds picks one).\n";

// Long-only options get codes from 256 up, beyond any option letter, so bad_option() can tell them
// apart from letters by optopt >= 256.
enum { keep_zero_opt = 256, version_opt, unverified_opt, rounds_opt, libc_opt, json_opt };

// Each long option maps to its short letter or to its code above. The all-null entry ends the
// table; both getopt_long and the prefix search in bad_option() stop there.
const option longs[] = {
    {"output", required_argument, nullptr, 'o'},
    {"force", no_argument, nullptr, 'f'},
    {"time", required_argument, nullptr, 't'},
    {"window", required_argument, nullptr, 'w'},
    {"jobs", required_argument, nullptr, 'j'},
    {"verbose", no_argument, nullptr, 'v'},
    {"json", no_argument, nullptr, json_opt},
    {"rounds", required_argument, nullptr, rounds_opt},
    {"unverified", no_argument, nullptr, unverified_opt},
    {"libc", required_argument, nullptr, libc_opt},
    {"keep-zero", no_argument, nullptr, keep_zero_opt},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_opt},
    {nullptr, 0, nullptr, 0},
};

// Status 2 keeps usage errors apart from 1 (failure) and 3 (several results).
[[noreturn]] void usage_error(const std::string &msg)
{
    fprintf(stderr, "ungen: %s\nTry 'ungen --help' for more information.\n", msg.c_str());
    exit(2);
}

// A decimal integer from lo to hi, digits only after an optional '-' (no
// spaces, no '+', no "-0"); `range` says what is allowed when it is not.
long long parse_integer(const char *arg, const char *name, long long lo, long long hi,
                        const char *range = nullptr)
{
    // d skips one leading '-', so the digit check looks at the first character after the sign.
    const char *d = arg[0] == '-' ? arg + 1 : arg;
    errno = 0;
    char *end;
    // strtoll alone would accept leading spaces and a '+'; requiring a digit at *d rejects both.
    // errno is cleared beforehand so that any ERANGE comes from this call. "-0" is refused through
    // v == 0 after a sign, "12x" through *end, and a number too big for long long through ERANGE.
    long long v = strtoll(arg, &end, 10);
    bool number = *d >= '0' && *d <= '9' && errno == 0 && *end == '\0' && !(d != arg && v == 0);
    // The range hint is added only for a real number outside lo to hi. "-t 5000000000" reads
    // "invalid time: '5000000000' (gen is seeded with 0 to 4294967295)"; "-t abc" gets no hint.
    if (!number || v < lo || v > hi)
        usage_error(std::string("invalid ") + name + ": '" + arg + "'" +
                    (number && range ? std::string(" (") + range + ")" : ""));
    return v;
}

// Exits 0 once what was printed on standard output is written, or 1 with
// the reason it could not be.
[[noreturn]] void exit_printed()
{
    // A standard output closed at the start now reaches /dev/null, which
    // takes everything: what was printed would be lost.
    if (was_closed_at_start(1)) {
        fprintf(stderr, "ungen: standard output: %s\n", strerror(EBADF));
        exit(1);
    }
    // A write may have failed in an earlier printf, which only ferror still shows; errno then may
    // be 0, and EIO is reported in its place.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        int err = errno;
        fprintf(stderr, "ungen: standard output: %s\n", strerror(err ? err : EIO));
        exit(1);
    }
    exit(0);
}

// The version, and the search's vector kernels: those in use, those built.
[[noreturn]] void print_version()
{
    const gen::simd_report simd = gen::simd();
    printf("ungen %s\n", gen::version());
    printf("vector kernels: %s (built for:", simd.in_use.empty() ? "none" : simd.in_use.c_str());
    for (const std::string &t : simd.compiled)
        printf(" %s", t.c_str());
    printf(")\n");
    exit_printed();
}

// GEN_SIMD, where it names a target this build or CPU cannot run: a usage
// error that lists those it can.
void check_simd()
{
    const gen::simd_report simd = gen::simd();
    // An empty in_use is the only case rejected; the message lists simd.runnable, separated by
    // commas.
    if (!simd.in_use.empty())
        return;
    std::string runs;
    for (const std::string &t : simd.runnable)
        runs += (runs.empty() ? "" : ", ") + t;
    usage_error("GEN_SIMD names '" + simd.requested + "', which this build or CPU cannot run; it runs: " + runs);
}

// Prints the families --libc takes and the C libraries of each.
[[noreturn]] void list_families()
{
    printf("The C libraries whose rand() ungen knows, by the name --libc takes:\n");
    for (const gen::libc_family &f : gen::libc_families())
        printf("  %-10s %s\n", f.name.c_str(), f.libraries.c_str());
    exit_printed();
}

// The names of --libc NAME[,NAME...], each one a family's.
std::vector<std::string> parse_families(const char *arg)
{
    std::vector<std::string> names;
    std::string list = arg;
    // Splits at each comma and needs every piece to equal a family's name. An empty piece, from
    // ",," or from a final comma, is checked like any other name, and a name given twice is kept
    // twice.
    for (size_t at = 0;;) {
        size_t comma = list.find(',', at);
        std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        bool known = false;
        for (const gen::libc_family &f : gen::libc_families())
            known = known || f.name == name;
        if (!known)
            usage_error("invalid C library: '" + name + "' (--libc help lists them)");
        names.push_back(name);
        if (comma == std::string::npos)
            return names;
        at = comma + 1;
    }
}

// The usage error for the option getopt could not take: argv[optind - 1].
[[noreturn]] void bad_option(char **argv)
{
    // optopt is 0 for an unknown or ambiguous long option, the option
    // itself for a long one given an argument it does not take, and the
    // letter for an unknown short one.
    std::string arg = argv[optind - 1];
    // Drops an "=value", so "--json=1" is reported as "--json".
    std::string name = arg.substr(0, arg.find('='));
    // Lists every long option that the typed name begins: "--ve" matches both verbose and version,
    // giving "option '--ve' is ambiguous: it may be --verbose, --version".
    if (optopt == 0 && name.compare(0, 2, "--") == 0) {
        std::string prefix = name.substr(2), matches;
        int count = 0;
        for (const option *o = longs; o->name; ++o)
            if (strncmp(o->name, prefix.c_str(), prefix.size()) == 0) {
                matches += std::string(count++ ? ", --" : "--") + o->name;
            }
        if (count > 1)
            usage_error("option '" + name + "' is ambiguous: it may be " + matches);
    }
    if (optopt == 0)
        usage_error("unknown option '" + name + "'");
    // Only an argument attached with '=' reaches this test, so the option is a long one. Long-only
    // codes and the letters f, v and h take no argument: "--force=1" reads "option '--force' takes
    // no argument".
    if (optopt >= 256 || strchr("fvh", optopt))
        usage_error("option '" + name + "' takes no argument");
    // An unknown letter, such as "-x", reads "unknown option '-x'".
    usage_error(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
}

// Options that would be dropped in silence together.
void check_conflicts(const options &o, bool window, bool output_dash)
{
    if (o.r.second && o.r.unverified)
        usage_error("--time and --unverified exclude each other: one verifies by the second, "
                    "the other by nothing");
    if (o.r.second && window)
        usage_error("--time and --window exclude each other: with the second there is no search");
    if (o.r.unverified && window)
        usage_error("--unverified and --window exclude each other: there is no search");
    // "-o -" leaves output null, so --force with it is refused as well, with a message that names
    // the '-'.
    if (o.force && o.output == nullptr)
        usage_error(std::string("--force needs --output FILE") +
                    (output_dash ? ", not -: standard output is never replaced"
                                 : ": standard output is never replaced"));
}

} // namespace

options parse_options(int argc, char **argv)
{
    options o;
    bool output_dash = false;  // -o - (standard output), given
    // Together with the leading ':' below, this makes a missing argument return ':' rather than
    // '?'.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":o:ft:w:j:vh", longs, nullptr)) != -1) {
        switch (c) {
        case 'o':
            if (*optarg == '\0')
                usage_error("the output file name is empty");
            // Only the last -o counts: "-o file -o -" writes to standard output, and "-o - -o
            // file" writes to the file.
            output_dash = strcmp(optarg, "-") == 0;
            o.output = output_dash ? nullptr : optarg;
            break;
        case 'f': o.force = true; break;
        case 't':
            o.r.second = static_cast<uint32_t>(
                parse_integer(optarg, "time", 0, UINT32_MAX, "gen is seeded with 0 to 4294967295"));
            break;
        case rounds_opt:
            o.r.rounds =
                static_cast<int>(parse_integer(optarg, "round count", 0, gen::most_rounds, "0 to 4010"));
            break;
        case 'w':
            // Any value from 0 to LLONG_MAX is taken, with no range hint, so "-w -5" reads only
            // "invalid window: '-5'".
            o.r.window = static_cast<uint64_t>(parse_integer(optarg, "window", 0, LLONG_MAX));
            break;
        case 'j': o.r.jobs = static_cast<int>(parse_integer(optarg, "jobs", 1, 1024, "1 to 1024")); break;
        case 'v': o.verbose = true; break;
        case unverified_opt: o.r.unverified = true; break;
        case libc_opt:
            // "help" ends the program here: the options after it are never read and no conflict is
            // checked.
            if (strcmp(optarg, "help") == 0)
                list_families();
            // A later --libc replaces the list of an earlier one.
            o.r.libc = parse_families(optarg);
            break;
        case keep_zero_opt: o.r.keep_zero = true; break;
        case json_opt: o.json = true; break;
        // Both -h and --version exit, so neither needs a break, and the options after them are
        // never read.
        case 'h': fputs(usage_text, stdout); exit_printed();
        case version_opt: print_version();
        // For a long option, argv[optind - 1] is the option as typed. For a short one it may be a
        // bundle such as "-vt", so the letter is rebuilt from optopt.
        case ':': {
            std::string opt = argv[optind - 1];
            if (opt.compare(0, 2, "--") != 0)
                opt = std::string("-") + static_cast<char>(optopt);
            usage_error("option '" + opt + "' needs an argument");
        }
        default: bad_option(argv);
        }
    }
    // At most one crypt name is taken; without one, o.crypt keeps its default.
    if (argc - optind > 1)
        usage_error("too many arguments");
    if (optind < argc) {
        if (*argv[optind] == '\0')
            usage_error("the crypt file name is empty");
        o.crypt = argv[optind];
    }
    // Conflicts are checked only after every option is read, so the order of options on the
    // command line does not matter.
    check_conflicts(o, o.r.window.has_value(), output_dash);
    // Run last, so --help, --version and --libc help still work when GEN_SIMD names a target that
    // cannot run.
    check_simd();
    return o;
}
