#include "choose.hpp"

#include <algorithm>
#include <set>
#include <tuple>

namespace gen {

std::vector<std::vector<const family *>> in_turn(const std::vector<const family *> &families)
{
    std::vector<const family *> glibc, others;
    for (const family *f : families)
        (f == &glibc_family() ? glibc : others).push_back(f);
    std::vector<std::vector<const family *>> out;
    for (auto *group : {&glibc, &others})
        if (!group->empty())
            out.push_back(std::move(*group));
    return out;
}

namespace {

size_t results_read(const crypt_structure &st)
{
    std::set<int> all;
    for (const auto &r : st.readings)
        all.insert(r.result);
    return all.size();
}

// The plan's families in the order they are searched: glibc's alone first,
// then the others together, each group its own plan of the same range.
struct search_groups {
    std::vector<search_plan> plans;
    // A whole-range walk of glibc's screens the families that share it too,
    // for the others' search.
    shared_walk shared;

    explicit search_groups(const search_plan &plan)
    {
        for (auto &group : in_turn(plan.families)) {
            shared.riders = group;  // the others, where there are any
            search_plan &p = plans.emplace_back(plan);
            p.families = std::move(group);
            p.shared = &shared;
        }
    }
};

// A match, in search order: glibc's before every other family's, then by
// rank, then by family.
struct ordered_match {
    size_t fam = SIZE_MAX;  // index in the families searched
    int reading = -1;
    uint64_t rank = UINT64_MAX;
};

// The first match in search order of result `result` (any, if -1) among
// ranks below `limit`.
ordered_match first_match(const crypt_structure &st, const search_result &res,
                          const std::vector<const family *> &fams, int result, uint64_t limit)
{
    ordered_match best;
    auto order = [&](size_t f, uint64_t rank) { return std::make_tuple(fams[f] != &glibc_family(), rank, f); };
    for (size_t f = 0; f < res.matches.size(); ++f)
        for (size_t i = 0; i < res.matches[f].size(); ++i) {
            const auto &m = res.matches[f][i];
            if (m.ranks.empty() || m.ranks.front() >= limit ||
                (result >= 0 && st.readings[i].result != result))
                continue;
            if (best.fam == SIZE_MAX || order(f, m.ranks.front()) < order(best.fam, best.rank))
                best = {f, static_cast<int>(i), m.ranks.front()};
        }
    return best;
}

choice found_at(const ordered_match &m, const search_plan &plan, const std::vector<const family *> &fams)
{
    choice c;
    c.kind = choice::found;
    c.reading = m.reading;
    c.second = static_cast<uint32_t>(plan.newest - m.rank);
    c.by = fams[m.fam];
    return c;
}

// How many pairs make each result: over the range, and in the window.
struct result_count {
    uint64_t all = 0, within = 0;
};

std::vector<result_count> count_results(const crypt_structure &st, const search_result &res)
{
    std::vector<result_count> out(st.results.size());
    for (const auto &f : res.matches)
        for (size_t i = 0; i < f.size(); ++i) {
            auto &c = out[static_cast<size_t>(st.readings[i].result)];
            c.all += f[i].seconds;
            c.within += f[i].within;
        }
    return out;
}

// The results that some pair makes, by index.
std::vector<int> results_made(const std::vector<result_count> &counts)
{
    std::vector<int> made;
    for (size_t r = 0; r < counts.size(); ++r)
        if (counts[r].all > 0)
            made.push_back(static_cast<int>(r));
    return made;
}

// The window rule: the one result made in the window and nowhere else in
// the range, or -1.
int window_pick(const std::vector<result_count> &counts)
{
    int pick = -1;
    for (size_t r = 0; r < counts.size(); ++r)
        if (counts[r].within > 0) {
            if (pick >= 0)
                return -1;
            pick = static_cast<int>(r);
        }
    return pick >= 0 && counts[static_cast<size_t>(pick)].all == counts[static_cast<size_t>(pick)].within
               ? pick
               : -1;
}

// The rule on every match of the whole range, of every family. Where the
// caller gave the range (given), it is the window, and results made only
// outside it are no match.
choice from_counts(const crypt_structure &st, search_result res, const std::vector<const family *> &fams,
                   const search_plan &plan, bool given)
{
    std::vector<result_count> counts = count_results(st, res);
    std::vector<int> made = results_made(counts);
    choice c;
    bool any_within = std::any_of(counts.begin(), counts.end(), [](const result_count &k) { return k.within > 0; });
    if (made.empty() || (given && !any_within))
        return c;
    int pick = made.size() == 1 ? made[0] : window_pick(counts);
    c.kind = choice::ambiguous;  // unless one result is picked
    if (pick >= 0) {
        // A result made in the caller's window is reported there.
        bool by_window = made.size() > 1;
        uint64_t limit = by_window || given ? plan.window : UINT64_MAX;
        c = found_at(first_match(st, res, fams, pick, limit), plan, fams);
        c.by_window = by_window;
        c.within = by_window ? plan.window : 0;
        c.made_by = counts[static_cast<size_t>(pick)].all;
    }
    c.counted = std::move(res);
    return c;
}

// Windows up to this long are counted in order first, where two results
// made in them settle the crypt as ambiguous before the whole range goes
// by (a crypt of a pair or two reads as every round count, and its
// results are made many times a day). Longer ones are counted with the
// range.
constexpr uint64_t window_counted_first = 1u << 20;

// The passes of a search, each group's in turn: the progress goes once
// from 0 to every pair of family and second that they may try.
struct passes {
    const search_tick &tick;
    uint64_t whole, from = 0;

    // The tick of a pass over `seconds` seconds of group g.
    search_tick next(const search_plan &g, uint64_t seconds)
    {
        uint64_t share = seconds * g.families.size();
        from += share;
        return scaled_tick(tick, from - share, share, whole);
    }
};

// Every group's matches side by side, in the groups' order.
struct counted_groups {
    search_result res;
    std::vector<const family *> fams;
    void add(const search_result &r, const search_plan &g)
    {
        res.matches.insert(res.matches.end(), r.matches.begin(), r.matches.end());
        fams.insert(fams.end(), g.families.begin(), g.families.end());
    }
};

// A crypt that reads one way: the first second that makes it, each group
// in turn.
choice first_found(const crypt_structure &st, const search_plan &plan, const search_tick &tick)
{
    search_groups groups(plan);
    passes p{tick, plan.span * plan.families.size()};
    for (const search_plan &g : groups.plans) {
        search_result res = search_seconds(st, g, true, p.next(g, plan.span));
        if (res.found())
            return found_at(first_match(st, res, g.families, -1, UINT64_MAX), plan, g.families);
    }
    return {};
}

// A crypt that reads several ways: every family counted over the whole
// range. The window is the range the caller gave, or the day.
choice counted(const crypt_structure &st, const search_plan &plan, const search_tick &tick)
{
    const bool given = plan.span < (1ull << 32);
    search_plan all = plan;
    all.window = given ? plan.span : day_window;
    all.span = 1ull << 32;
    search_groups groups(all);
    groups.shared.later_runs = true;
    const bool first = all.window <= window_counted_first;
    passes p{tick, (all.span + (first ? all.window : 0)) * all.families.size()};
    if (first) {
        counted_groups near;
        for (const search_plan &g : groups.plans)
            near.add(search_in_order(st, g, 0, all.window, false, p.next(g, all.window)), g);
        size_t made = results_made(count_results(st, near.res)).size();
        if (made == 0 && given)
            return {};
        if (made > 1) {
            choice c;
            c.kind = choice::ambiguous;
            c.counted = std::move(near.res);
            c.counted_over = all.window;
            return c;
        }
    }
    counted_groups whole;
    for (const search_plan &g : groups.plans)
        whole.add(search_by_units(st, g, p.next(g, all.span)), g);
    choice c = from_counts(st, std::move(whole.res), whole.fams, all, given);
    c.counted_over = all.span;
    return c;
}

} // namespace

choice choose(const crypt_structure &st, const search_plan &plan, const search_tick &tick)
{
    return results_read(st) == 1 ? first_found(st, plan, tick) : counted(st, plan, tick);
}

std::vector<candidate> candidates_of(const crypt_numbers &numbers, const crypt_structure &st,
                                     const search_result *counted, bool keep_zero, int skip)
{
    // Heads are decoded for this many; the rest are only counted.
    constexpr size_t decoded = 16, head = 64;
    std::vector<candidate> out;
    for (size_t r = 0; r < st.results.size(); ++r) {
        if (static_cast<int>(r) == skip)
            continue;
        candidate c;
        reading_matches m;
        for (size_t i = 0; i < st.readings.size(); ++i)
            if (st.readings[i].result == static_cast<int>(r)) {
                c.rounds.push_back(st.readings[i].rounds);
                if (counted)
                    m.merge(counted->of_reading(i));
            }
        if (c.rounds.empty() || (counted && m.seconds == 0))
            continue;
        c.searched = counted != nullptr;
        c.seconds = m.seconds;
        c.nearest = m.nearest;
        c.text = st.results[r].text;
        bool drop = c.rounds.back() > 0 && st.results[r].ends_in_zero && !keep_zero;
        c.length = static_cast<uint64_t>(st.count) - drop;
        out.push_back(std::move(c));
    }
    std::stable_sort(out.begin(), out.end(), [](const candidate &a, const candidate &b) {
        return a.text != b.text ? a.text : a.rounds.back() > b.rounds.back();
    });
    std::vector<unsigned char> bytes;
    for (size_t k = 0; k < out.size() && k < decoded; ++k)
        if (decode_reading(numbers, st, out[k].rounds.back(), bytes))
            out[k].head.assign(bytes.begin(),
                               bytes.begin() + static_cast<long>(std::min<uint64_t>(out[k].length, head)));
    return out;
}

} // namespace gen
