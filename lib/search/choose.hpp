// Choosing among the readings of a crypt: which result its seconds
// support, if one alone is.
//
// Every decision stands on seconds counted, never on an estimate of how
// often draws agree by chance: some generators' flips depend on a few bits
// of the seed alone, and then thousands of seconds make the same run.
// - A crypt that reads one way only: the first second that makes it.
// - One that reads several ways: every (family, second) pair of the range
//   is counted, glibc's and every other family's (two results made in
//   the window settle it as ambiguous first). Where one result alone
//   is made, it is written. Where several are, the window (the day before
//   newest, or the whole range if that is shorter) picks result A only if
//   A is made in it, no other result is, and A is made nowhere else in the
//   range. Otherwise the crypt is ambiguous, and the results made are
//   listed with their counts over the range.
//
// Why A must have no maker outside the window: each maker of A out there
// predicts a chance maker of A in the window as often as the window's
// share of the range (a day: 2^-15.6 of 2^32 seconds), which is as often
// as the lone maker of a wrong result falls in it. No smaller count than
// one exists, so only none is negligible. The twins of a second (the
// seconds that make the same draws, 2^31 apart in Microsoft's and
// NetBSD's rand()) count as makers: a wrong result made by one stream of
// draws and its twin is exactly what such a family makes by chance.
#pragma once

#include <cstdint>
#include <vector>

#include "gen/gen.hpp"
#include "codec/numbers.hpp"
#include "search.hpp"
#include "codec/structure.hpp"

namespace gen {

struct choice {
    enum { found, none, ambiguous } kind = none;
    int reading = -1;            // found: the reading of the match chosen
    uint32_t second = 0;         // ... its second
    const family *by = nullptr;  // ... and the family whose draws make it
    bool by_window = false;      // found by the window rule
    uint64_t within = 0;         // by_window: the seconds of the window
    // Where the crypt reads several ways: every match of every family in
    // the seconds before newest counted (counted_over: the whole range, or
    // the window where two results made there settled it), and, found, how
    // many pairs make its result.
    search_result counted;
    uint64_t counted_over = 0;
    uint64_t made_by = 0;
};

// glibc's family first, then the others: the groups tried in turn.
std::vector<std::vector<const family *>> in_turn(const std::vector<const family *> &families);

// Searches the seconds of plan for st's readings and applies the rule,
// over (family, second) pairs, glibc's first where it is among the plan's
// families.
choice choose(const crypt_structure &st, const search_plan &plan, const search_tick &tick);

// The results of st as candidates: those with matches in counted (all of
// them if counted is null), with their round counts, lengths and first
// bytes, text first; except skip (a result index, or -1).
std::vector<candidate> candidates_of(const crypt_numbers &numbers, const crypt_structure &st,
                                     const search_result *counted, bool keep_zero, int skip);

} // namespace gen
