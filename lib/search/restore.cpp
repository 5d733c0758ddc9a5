// gen::restore: reading a crypt and deciding what it holds, with the
// second given, by searching for it, or from its structure alone.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <string>
#include <unistd.h>

#include "choose.hpp"
#include "decode_at.hpp"
#include "gen/gen.hpp"
#include "codec/numbers.hpp"
#include "rand/family.hpp"
#include "codec/scan.hpp"
#include "screen/screen.hpp"
#include "search.hpp"
#include "codec/structure.hpp"

namespace gen {

namespace {

// A crypt as text in memory or behind a descriptor.
struct crypt_source {
    bool in_memory;
    int fd;
    std::string_view text;

    // Reads from text when in_memory, otherwise from fd. The reader is built with a limit one
    // above max_digits, while read_numbers itself is given max_digits and max_whole.
    read_failure read(size_t max_digits, size_t max_whole, crypt_numbers &out) const
    {
        token_reader in = in_memory ? token_reader(text, max_digits + 1) : token_reader(fd, max_digits + 1);
        return read_numbers(in, max_digits, max_whole, out);
    }
};

restored failure(status kind, std::string message)
{
    restored r;
    r.kind = kind;
    r.message = std::move(message);
    return r;
}

restored unreadable(const read_failure &f)
{
    // A first byte that cannot start a number: most likely not a crypt.
    std::string where = "byte " + std::to_string(f.offset) + ": " + f.what;
    // A read error reports the system's message. not_a_crypt prefixes its reason. Any other
    // failure at offset 0 is called not a crypt with its place, and a later one gives only its
    // place, as "byte 12: ...".
    restored r = failure(f.kind, f.kind == status::read_failed   ? strerror(f.err)
                                 : f.kind == status::not_a_crypt ? "not a crypt of gen: " + f.what
                                 : f.offset == 0                 ? "not a crypt of gen (" + where + ")"
                                                                 : where);
    r.err = f.err;
    r.offset = f.offset;
    return r;
}

restored success(std::vector<unsigned char> bytes, int R, const restore_options &o)
{
    restored r;
    r.ok = true;
    r.rounds = R;
    r.bytes = std::move(bytes);
    // zero_elsewhere is set only when padding was dropped and a zero byte is still left in what
    // remains.
    r.dropped_padding = drop_padding(r.bytes, R, o.keep_zero);
    r.zero_elsewhere =
        r.dropped_padding && std::find(r.bytes.begin(), r.bytes.end(), 0) != r.bytes.end();
    return r;
}

// "3, 5, 7": the round counts of the readings.
std::string rounds_of(const std::vector<crypt_structure::reading> &readings)
{
    std::string out;
    // The separator goes before every count but the first, so readings of 3, 5 and 7 give "3, 5,
    // 7".
    for (const auto &r : readings)
        out += (out.empty() ? "" : ", ") + std::to_string(r.rounds);
    return out;
}

int cpus()
{
    // The CPUs this process may run on, at least 1. It falls back to the online count, and then to
    // 1 if that call fails too.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// One per CPU by default; more than a few per CPU only costs memory.
int search_jobs(int asked) { return asked > 0 ? std::min(asked, 4 * cpus()) : cpus(); }

// "glibc's rand()", or "the rand() of glibc, musl or msvc".
std::string rand_of(const std::vector<const family *> &families)
{
    // A single family gives its owner alone. Several are joined with commas and a final "or", so
    // three names a, b, c read "the rand() of a, b or c".
    if (families.size() == 1)
        return families[0]->owner;
    std::string names;
    for (size_t i = 0; i < families.size(); ++i)
        names += (i == 0 ? "" : i + 1 == families.size() ? " or " : ", ") + std::string(families[i]->name);
    return "the rand() of " + names;
}

restored found_by(restored r, const family &f, uint32_t second)
{
    r.second = second;
    r.libc = f.name;
    r.libc_rand = f.owner;
    // twins is optional per family. When present, it fills r.twins with the seconds that go with
    // this one.
    if (f.twins)
        f.twins(second, r.twins);
    return r;
}

restored ambiguous(std::vector<candidate> candidates)
{
    restored r = failure(status::ambiguous, "ambiguous: " + std::to_string(candidates.size()) +
                                                " different results fit; nothing written");
    r.candidates = std::move(candidates);
    return r;
}

// A candidate of bytes that R rounds read, not counted by any search.
candidate candidate_of(const std::vector<unsigned char> &bytes, int R, bool keep_zero)
{
    candidate c;
    c.rounds = {R};
    // Works on a copy, so drop_padding trims only the candidate's bytes. head keeps at most the
    // first 64 of them.
    std::vector<unsigned char> b = bytes;
    drop_padding(b, R, keep_zero);
    c.length = b.size();
    c.text = looks_like_text(b.data(), b.size());
    c.head.assign(b.begin(), b.begin() + static_cast<long>(std::min<size_t>(b.size(), 64)));
    return c;
}

// The families' results at second t, glibc's first: one result, or the
// list of them.
restored decide_at(const crypt_numbers &numbers, uint32_t t, const std::vector<const family *> &group,
                   const restore_options &o)
{
    // A family is skipped if a round count was asked and its draw at t differs. It is kept only if
    // it decodes and its bytes differ from every result already kept, so families that agree count
    // once, under the first of them.
    std::vector<std::pair<const family *, std::vector<unsigned char>>> made;
    for (const family *f : group) {
        std::vector<unsigned char> bytes;
        if ((!o.rounds || *o.rounds == rounds_at(*f, t)) && decode_at(numbers, *f, t, bytes) &&
            std::none_of(made.begin(), made.end(), [&](const auto &m) { return m.second == bytes; }))
            made.emplace_back(f, std::move(bytes));
    }
    // One distinct result is a success credited to the first family that made it. Several become
    // candidates. None gives a default restored, and restore_at then tries the next group.
    if (made.size() == 1) {
        int R = rounds_at(*made[0].first, t);
        return found_by(success(std::move(made[0].second), R, o), *made[0].first, t);
    }
    std::vector<candidate> all;
    for (const auto &m : made)
        all.push_back(candidate_of(m.second, rounds_at(*m.first, t), o.keep_zero));
    return all.empty() ? restored{} : ambiguous(std::move(all));
}

restored restore_at(const crypt_source &src, uint32_t t, const std::vector<const family *> &families,
                    const restore_options &o)
{
    std::string no_match = "no encoding run matches second " + std::to_string(t) + ", with " +
                           rand_of(families);
    // most is the largest round count drawn at t among the families that pass the o.rounds test,
    // and stays -1 if none passes.
    int most = -1;
    for (const family *f : families)
        if (!o.rounds || *o.rounds == rounds_at(*f, t))
            most = std::max(most, rounds_at(*f, t));
    if (most < 0) {
        // Reached when no family passes the o.rounds test. With a single family, the message names
        // the count it does draw.
        const std::string drawn = families.size() == 1 ? "it draws " + std::to_string(rounds_at(*families[0], t))
                                                       : "none draws that count";
        return failure(status::no_match, no_match + " with " + std::to_string(*o.rounds) + " rounds (" + drawn + ")");
    }
    crypt_numbers numbers;
    // Numbers are bounded by what most rounds can make, max_digits(most) digits and a max_whole of
    // 2 * most. A number that is too long means no run at t made this crypt, so the failure is a
    // no_match rather than an unreadable crypt.
    if (read_failure f = src.read(max_digits(most), 2 * static_cast<size_t>(most), numbers)) {
        if (!f.too_long)
            return unreadable(f);
        return failure(status::no_match, no_match + " (at byte " + std::to_string(f.offset) +
                                             ", a number longer than " + std::to_string(most) +
                                             " rounds make)");
    }
    // glibc's group goes first. A success or an ambiguity there returns before the other families
    // are decoded.
    for (const auto &group : in_turn(families)) {
        restored r = decide_at(numbers, t, group, o);
        if (r.ok || r.kind == status::ambiguous)
            return r;
    }
    return failure(status::no_match, no_match);
}

// The structure alone: one result, or the list of them.
restored restore_unverified(const crypt_numbers &numbers, const crypt_structure &st,
                            const restore_options &o)
{
    // Without a second, every result the structure allows is a candidate, and more than one is
    // ambiguous. Otherwise the last reading's round count decides the bytes, which are marked
    // unverified.
    std::vector<candidate> all = candidates_of(numbers, st, nullptr, o.keep_zero, -1);
    if (all.size() > 1)
        return ambiguous(std::move(all));
    std::vector<unsigned char> bytes;
    int R = st.readings.back().rounds;
    decode_reading(numbers, st, R, bytes);
    restored r = success(std::move(bytes), R, o);
    r.unverified = true;
    return r;
}

std::string range_of(const search_plan &plan, const std::vector<const family *> &families)
{
    std::string with = ", with " + rand_of(families) +
                       ": --unverified decodes its structure without the second";
    // A span of 2^32 covers every second a uint32_t can hold.
    if (plan.span == 1ull << 32)
        return "any second gen can be seeded with" + with;
    // oldest wraps modulo 2^32. With newest 5 and span 10, 5 - 10 + 1 gives 4294967292, which is
    // greater than newest, so the text notes that the range crosses 0.
    uint32_t oldest = static_cast<uint32_t>(plan.newest - plan.span + 1);
    std::string range = "the seconds from " + std::to_string(oldest) + " to " + std::to_string(plan.newest);
    if (oldest > plan.newest)
        range += ", round through 4294967295 and 0";
    return range + with;
}

// The second that the rule chose, confirmed with the draws that confirm
// its family's (the C library's own, for glibc).
restored restore_chosen(const crypt_numbers &numbers, const crypt_structure &st, const choice &c,
                        const restore_options &o)
{
    // The bytes are decoded from the structure at the chosen reading's round count. They are then
    // checked in compare mode against the run rebuilt from the family's authority draws at the
    // chosen second. Either failing means nothing is written.
    const auto &reading = st.readings[static_cast<size_t>(c.reading)];
    std::vector<unsigned char> bytes;
    if (!decode_reading(numbers, st, reading.rounds, bytes) ||
        !decode_at(numbers, *c.by, c.second, bytes, decode_mode::compare))
        return failure(status::unconfirmed,
                       "second " + std::to_string(c.second) + " fits the model of " + c.by->owner +
                           " but not the C library's own: nothing written");
    restored r = found_by(success(std::move(bytes), reading.rounds, o), *c.by, c.second);
    r.made_by = c.made_by;
    // A choice made by the window also lists the other results counted, leaving out the chosen
    // one, so the caller sees what was passed over.
    if (c.by_window) {
        r.chosen_by_window = true;
        r.chosen_within = c.within;
        r.candidates = candidates_of(numbers, st, &c.counted, o.keep_zero, reading.result);
    }
    return r;
}

restored restore_by_search(const crypt_source &src, const std::vector<const family *> &families,
                           const restore_options &o)
{
    crypt_numbers numbers;
    // With no second known, the numbers are bounded by most_rounds rather than by one second's
    // count.
    if (read_failure f = src.read(max_digits(most_rounds), 2 * static_cast<size_t>(most_rounds),
                                  numbers))
        return unreadable(f);
    crypt_structure st = read_structure(numbers, o.keep_zero);
    if (st.readings.empty())
        return failure(status::not_a_crypt, "not a crypt of gen: no round count undoes its numbers");
    // o.rounds keeps only the readings of that count. rounds_of is taken before the erase so that
    // the failure can list every count the crypt reads as.
    if (o.rounds) {
        const std::string all = rounds_of(st.readings);
        st.readings.erase(std::remove_if(st.readings.begin(), st.readings.end(),
                                         [&](const auto &x) { return x.rounds != *o.rounds; }),
                          st.readings.end());
        if (st.readings.empty())
            return failure(status::no_such_rounds,
                           "no reading has " + std::to_string(*o.rounds) + " rounds (it reads as " +
                               all + ")");
    }
    if (o.unverified)
        return restore_unverified(numbers, st, o);

    search_plan plan;
    // An unset newest means the current time.
    plan.newest = o.newest ? *o.newest : static_cast<uint32_t>(time(nullptr));
    // The window's seconds and newest itself, at most every second.
    plan.span = o.window && *o.window < (1ull << 32) - 1 ? *o.window + 1 : 1ull << 32;
    // An asked count is capped at four per CPU. With none asked, there is one job per CPU.
    plan.jobs = search_jobs(o.jobs);
    plan.families = families;
    plan.stop = o.stop;
    choice c = choose(st, plan, o.progress);
    restored r;
    // A stop takes precedence over whatever choose returned, since the range was not fully
    // searched.
    if (plan.stopped())
        r = failure(status::stopped, "stopped before the search was done");
    else if (c.kind == choice::none)
        r = failure(status::no_match, "no encoding run matches " + range_of(plan, families));
    else if (c.kind == choice::ambiguous)
        r = ambiguous(candidates_of(numbers, st, &c.counted, o.keep_zero, -1));
    else
        r = restore_chosen(numbers, st, c, o);
    // counted_over and newest are copied onto every outcome, failures included.
    r.counted_over = c.counted_over;
    r.newest = plan.newest;
    return r;
}

// Why options exclude each other, rather than one being dropped in
// silence; empty where they do not.
std::string conflict_of(const restore_options &o)
{
    // Each pair of exclusive options is refused with its reason instead of one option being
    // ignored. The first conflict found is the one reported.
    if (o.second && o.unverified)
        return "a second and unverified exclude each other: one verifies by the second, the other by nothing";
    if (o.second && o.window)
        return "a second and a window exclude each other: with the second there is no search";
    if (o.unverified && o.window)
        return "unverified and a window exclude each other: there is no search";
    return {};
}

restored restore_from(const crypt_source &src, const restore_options &o)
{
    // Checks run before any byte of the crypt is read: option conflicts, then the SIMD target,
    // then the library names, then glibc's model.
    std::string conflict = conflict_of(o);
    if (!conflict.empty())
        return failure(status::conflict, conflict);
    if (!simd_in_use())
        return failure(status::no_such_simd, "GEN_SIMD names '" + simd_requested() +
                                                 "', which this build or CPU cannot run");
    std::vector<const family *> families;
    // An unknown name fails at once. Duplicates are kept once, in the order first given, and an
    // empty list means every family.
    for (const std::string &name : o.libc) {
        const family *f = find_family(name);
        if (f == nullptr)
            return failure(status::no_such_libc, "no C library's rand() is named '" + name + "'");
        if (std::find(families.begin(), families.end(), f) == families.end())
            families.push_back(f);
    }
    if (families.empty())
        families = all_families();
    // glibc's model is checked only when glibc is among the families and the result will be
    // verified against its draws.
    if (std::find(families.begin(), families.end(), &glibc_family()) != families.end() &&
        !o.unverified && !glibc_model_fits())
        return failure(status::unconfirmed, "the model of glibc's rand() does not give the C library's "
                                            "own draws: nothing searched");
    if (o.second)
        return restore_at(src, *o.second, families, o);
    return restore_by_search(src, families, o);
}

} // namespace

const char *status_name(status s)
{
    static const char *const names[] = {"ok",           "read_failed",  "malformed", "not_a_crypt",
                                        "no_such_rounds", "no_match",   "ambiguous", "unconfirmed",
                                        "no_such_libc", "conflict",     "no_such_simd", "stopped"};
    const auto i = static_cast<size_t>(s);
    // A value past the end of the table gives "unknown" instead of reading out of bounds.
    return i < sizeof names / sizeof *names ? names[i] : "unknown";
}

bool rand_model_fits() { return glibc_model_fits(); }

std::vector<libc_family> libc_families()
{
    std::vector<libc_family> out;
    for (const family *f : all_families())
        out.push_back({f->name, f->libraries, f->owner});
    return out;
}

restored restore(std::string_view crypt, const restore_options &o)
{
    // Text held in memory; the fd of -1 goes unused on this path.
    return restore_from({true, -1, crypt}, o);
}

// Reads from fd, leaving the text view empty.
restored restore_fd(int fd, const restore_options &o) { return restore_from({false, fd, {}}, o); }

} // namespace gen
