// Runs the built gen and ungen together in scratch directories.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gen/gen.hpp"
#include "gen/version.hpp"
#include "random_bytes.hpp"
#include "run.hpp"
#include "scratch.hpp"
#include "seconds.hpp"

namespace {

const std::string gen = GEN_BIN, ungen = UNGEN_BIN;

// Runs gen on flag in s at a second that gives R rounds; returns it.
long encode_at(const scratch &s, const std::string &flag, int R, long from = 1780000000)
{
    long t = second_for_rounds(R, from);
    s.write("flag", flag);
    run_result r = run(s.dir, frozen_at(t, gen), utc());
    EXPECT_EQ(r.status, 0) << r.err;
    return t;
}

TEST(Ungen, RestoresTheFlagOfFrozenRuns)
{
    for (int R : {0, 1, 2, 3, 4010})
        for (size_t n : {1, 2, 7, 100, 2001}) {
            SCOPED_TRACE("R=" + std::to_string(R) + " length " + std::to_string(n));
            scratch s;
            std::string flag = random_bytes(n, 99 + static_cast<unsigned>(n), 1);
            long t = encode_at(s, flag, R, 1780000000 + static_cast<long>(n));
            run_result r = run(s.dir, {ungen, "-t", std::to_string(t)});
            EXPECT_EQ(r.status, 0);
            // gen padded an odd length: the padding goes, quietly, as no
            // other byte is 0.
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(r.out == flag);
            r = run(s.dir, {ungen, "--time=" + std::to_string(t), "-o", "restored", "crypt"});
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(s.read("restored") == flag);
        }
}

TEST(Ungen, FindsTheSecondOfARealRunFromTheFileTime)
{
    scratch s;
    std::string flag = random_bytes(500, 599, 1);
    s.write("flag", flag);
    ASSERT_EQ(run(s.dir, {gen}).status, 0);
    run_result r = run(s.dir, {ungen, "-v"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == flag);
    // "second S (its UTC date), R rounds", S at most the file time.
    long t = std::atol(r.err.c_str() + r.err.find("second ") + 7);
    struct stat st;
    ASSERT_EQ(stat(s.path("crypt").c_str(), &st), 0);
    EXPECT_LE(st.st_mtime - t, 10);
    srand(static_cast<unsigned>(t));
    EXPECT_EQ(r.err, "ungen: crypt: second " + std::to_string(t) + " (" + utc_stamp(t) + " UTC), " +
                         std::to_string(rand() % 4011) + " rounds, glibc's rand()\n");

    r = run(s.dir, {ungen, "--unverified"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == flag);
    EXPECT_NE(r.err.find("nothing was verified"), std::string::npos) << r.err;
}

TEST(Ungen, RejectsWhatDoesNotVerifyAndWritesNothing)
{
    scratch s;
    long t = encode_at(s, random_bytes(30, 129, 1), 4010);
    std::string crypt = s.read("crypt");
    crypt[crypt.find(' ', crypt.size() / 2) + 5] ^= 1;  // another digit
    s.write("crypt", crypt);
    // With the second, and by the structure alone: the library's words.
    for (auto args : {std::vector<std::string>{"-t", std::to_string(t)}, {"-w", "100"}}) {
        gen::restore_options o;
        if (args[0] == "-t")
            o.second = static_cast<uint32_t>(t);
        std::vector<std::string> argv{ungen, args[0], args[1]};
        run_result r = run(s.dir, argv);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ungen: crypt: " + gen::restore(crypt, o).message + "\n");
        argv.insert(argv.end(), {"-o", "restored"});
        EXPECT_EQ(run(s.dir, argv).status, 1);
        EXPECT_EQ(s.names(), (std::set<std::string>{"crypt", "flag"}));
    }
}

TEST(Ungen, ACryptThatNoSecondMakesIsRejectedWithNothingWritten)
{
    // Draws that no second gives: 50 rounds, then arbitrary flips.
    std::string script = "50";
    std::mt19937 rng(50);
    for (int j = 0; j < 50; ++j)
        script += " " + std::to_string(rng() >> 1);
    scratch s;
    s.write("flag", random_bytes(40, 51));
    run_opts o;
    o.env = {{"LD_PRELOAD", preload(TRACE_LIB)}, {"RAND_SCRIPT", script}};
    ASSERT_EQ(run(s.dir, {gen}, o).status, 0);
    run_result r = run(s.dir, {ungen, "-o", "restored"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ungen: crypt: no encoding run matches any second gen can be seeded with, with the "
                     "rand() of glibc, musl, msvc, macos, freebsd, freebsd10, netbsd, newlib, klibc or "
                     "dietlibc: --unverified decodes its structure without the second\n");
    EXPECT_EQ(s.names(), (std::set<std::string>{"crypt", "flag"}));
}

TEST(Ungen, NamesTheCLibraryWhoseDrawsMadeTheCrypt)
{
    // A crypt of every family, an hour before its modification time: found
    // by the search and at its second, and -v names the family; with
    // --libc glibc only glibc's is found.
    const std::string flag = "The quick brown fox jumps over the lazy dog.";
    const uint32_t t = 1765432101;
    const std::string T = std::to_string(t), when = " (" + utc_stamp(t) + " UTC), ";
    for (const gen::libc_family &f : gen::libc_families()) {
        SCOPED_TRACE(f.name);
        scratch s;
        s.write("crypt", *gen::encode(reinterpret_cast<const unsigned char *>(flag.data()), flag.size(),
                                      t, f.name));
        timespec mtime[2] = {{t + 3600, 0}, {t + 3600, 0}};
        utimensat(AT_FDCWD, s.path("crypt").c_str(), mtime, 0);
        gen::restore_options at;
        at.second = t;
        std::string rounds = std::to_string(gen::restore(s.read("crypt"), at).rounds) + " rounds, ";
        for (auto args : {std::vector<std::string>{ungen, "-v", "-w", "172800"},
                          std::vector<std::string>{ungen, "-v", "-t", T}}) {
            run_result r = run(s.dir, args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.out == flag);
            EXPECT_EQ(r.err.substr(0, r.err.find(';')).substr(0, r.err.find('\n')),
                      "ungen: crypt: second " + T + when + rounds + f.rand);
        }
        run_result r = run(s.dir, {ungen, "--libc", "glibc", "-w", "172800"});
        EXPECT_EQ(r.status, f.name == "glibc" ? 0 : 1) << r.err;
        if (f.name != "glibc") {
            EXPECT_EQ(r.err.rfind("ungen: crypt: no encoding run matches the seconds from", 0), 0u) << r.err;
        }
    }
    run_result help = run(".", {ungen, "--libc", "help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("  musl       musl 0.9.11 and later"), std::string::npos) << help.out;
}

TEST(Ungen, OutputFileIsReplacedOnlyWhenForced)
{
    scratch s;
    long t = encode_at(s, "secret", 7);
    s.write("restored", "mine");
    std::string when = std::to_string(t);
    run_result r = run(s.dir, {ungen, "-t", when, "-o", "restored"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ungen: restored: File exists (use --force to replace it)\n");
    EXPECT_EQ(s.read("restored"), "mine");
    r = run(s.dir, {ungen, "-t", when, "-f", "--output", "restored"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(s.read("restored"), "secret");
    EXPECT_EQ(s.names(), (std::set<std::string>{"crypt", "flag", "restored"}));
}

TEST(Ungen, UsageAndFileErrorsHaveTheirOwnStatus)
{
    scratch s;
    struct {
        std::vector<std::string> args;
        int status;
        std::string err_start;
    } cases[] = {
        {{"--bogus"}, 2, "ungen: unknown option '--bogus'\n"},
        {{"-t"}, 2, "ungen: option '-t' needs an argument\n"},
        {{"-t", "12x"}, 2, "ungen: invalid time: '12x'\n"},
        {{"-w", "-5"}, 2, "ungen: invalid window: '-5'\n"},
        // The seconds gen can be seeded with, and options that exclude each other.
        {{"-t", "6060169870"}, 2, "ungen: invalid time: '6060169870' (gen is seeded with 0 to 4294967295)\n"},
        {{"-t", "-5"}, 2, "ungen: invalid time: '-5' (gen is seeded with 0 to 4294967295)\n"},
        {{"-t", "5", "--unverified"}, 2, "ungen: --time and --unverified exclude each other"},
        {{"-t", "5", "-w", "3"}, 2, "ungen: --time and --window exclude each other"},
        {{"--unverified", "-w", "3"}, 2, "ungen: --unverified and --window exclude each other"},
        {{"-f"}, 2, "ungen: --force needs --output FILE"},
        {{"-o", "-", "-f"}, 2, "ungen: --force needs --output FILE, not -"},
        {{"-t", "-0"}, 2, "ungen: invalid time: '-0'\n"},
        {{"--v"}, 2, "ungen: option '--v' is ambiguous: it may be --verbose, --version\n"},
        {{"a", "b"}, 2, "ungen: too many arguments\n"},
        {{"--libc", "glibc,bionic"}, 2, "ungen: invalid C library: 'bionic' (--libc help lists them)\n"},
        {{}, 1, "ungen: crypt: No such file or directory\n"},
        {{"."}, 1, "ungen: .: Is a directory\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv{ungen};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run(s.dir, argv);
        EXPECT_EQ(r.status, c.status) << argv.back();
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
        EXPECT_EQ(r.out, "");
    }
    run_result help = run(s.dir, {ungen, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: ungen", 0), 0u);
    run_result version = run(s.dir, {ungen, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "ungen " GEN_VERSION "\n");
    EXPECT_NE(version.out.find("\nvector kernels: " + gen::simd().in_use + " (built for: "), std::string::npos)
        << version.out;
    // What they print would be lost on a closed standard output.
    run_opts closed;
    closed.out = out_mode::closed;
    for (const char *opt : {"--help", "--version", "--libc=help"}) {
        run_result r = run(s.dir, {ungen, opt}, closed);
        EXPECT_EQ(r.status, 1) << opt;
        EXPECT_EQ(r.err, "ungen: standard output: Bad file descriptor\n") << opt;
    }
}

} // namespace

namespace {

TEST(Ungen, EveryVectorTargetFindsTheSameSecond)
{
    // Random bytes, which read one way, three days before the file time:
    // the day misses, the screen by seed of a longer window finds it (the
    // unit tests give each target the orbit walk too).
    const std::string flag = random_bytes(200, 4242, 1);
    const uint32_t t = 1765432101;
    scratch s;
    s.write("crypt", *gen::encode(reinterpret_cast<const unsigned char *>(flag.data()), flag.size(), t, "glibc"));
    timespec mtime[2] = {{t + 3 * 86400, 0}, {t + 3 * 86400, 0}};
    utimensat(AT_FDCWD, s.path("crypt").c_str(), mtime, 0);
    const gen::simd_report simd = gen::simd();
    ASSERT_FALSE(simd.runnable.empty());
    EXPECT_EQ(simd.compiled.back(), "emu128");
    for (const std::string &target : simd.runnable) {
        SCOPED_TRACE(target);
        run_opts o;
        o.env = {{"GEN_SIMD", target}};
        run_result r = run(s.dir, {ungen, "-v", "--libc", "glibc", "-w", "400000"}, o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == flag);
        EXPECT_EQ(r.err.rfind("ungen: crypt: second " + std::to_string(t) + " ", 0), 0u) << r.err;
        r = run(s.dir, {ungen, "--version"}, o);
        EXPECT_NE(r.out.find("vector kernels: " + target + " (built for: "), std::string::npos) << r.out;
    }
    // A target this CPU or build cannot run is a usage error that lists
    // those it can.
    run_opts o;
    o.env = {{"GEN_SIMD", "no-such-target"}};
    run_result r = run(s.dir, {ungen}, o);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("ungen: GEN_SIMD names 'no-such-target', which this build or CPU cannot run; it runs: " +
                              simd.runnable.front(),
                          0),
              0u)
        << r.err;
    EXPECT_EQ(s.read("crypt").empty(), false);
}

} // namespace

namespace {

// Runs ungen -o restored on s's crypt, sends it sig once it searches (its
// first progress line), and returns how it ended (128 + signal) and the
// seconds it took to end after the signal.
std::pair<int, double> interrupt_ungen(const scratch &s, int sig)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(s.dir.c_str()) != 0)
            _exit(126);
        dup2(open(s.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        execl(ungen.c_str(), ungen.c_str(), "-j", "2", "-o", "restored", static_cast<char *>(nullptr));
        _exit(127);
    }
    // Progress lines go to a terminal only: wait out the day before now
    // instead, searched first and in a fraction of a second.
    usleep(1500 * 1000);
    kill(pid, sig);
    auto sent = std::chrono::steady_clock::now();
    int st = 0;
    waitpid(pid, &st, 0);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    return {WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st), took};
}

} // namespace

TEST(Ungen, AnInterruptStopsTheSearchAndEndsByTheSignal)
{
    // One 1 and three 0 bytes over 40 rounds, made a year before: it reads
    // so many ways that every family's whole range is counted, far longer
    // than the wait.
    const unsigned char flag[] = {1, 0, 0, 0};
    const auto made = static_cast<uint32_t>(second_for_rounds(40, 1765200000));
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        scratch s;
        s.write("crypt", gen::encode(flag, sizeof flag, made));
        auto [status, took] = interrupt_ungen(s, sig);
        EXPECT_EQ(status, 128 + sig) << s.read("err");
        // A bound for a stuck search, not a speed target.
        EXPECT_LT(took, 20.0);
        EXPECT_EQ(s.names(), (std::set<std::string>{"crypt", "err"}));
    }
}
