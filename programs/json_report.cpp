#include "json_report.hpp"

#include <ctime>

#include "json.hpp"

namespace {

void bytes_of(json_writer &j, const char *name, const std::vector<unsigned char> &bytes, const char *text)
{
    j.member(name, base64(bytes));
    if (is_utf8(bytes.data(), bytes.size()))
        j.member(text, std::string(bytes.begin(), bytes.end()));
}

// A candidate with the fields of ungen's listing of it.
void candidate_of(json_writer &j, const gen::candidate &c)
{
    // Round counts as runs [first, last], as the listing writes "1 to 4010".
    j.open('{').member("length", c.length).key("rounds").open('[');
    for (size_t i = 0, k; i < c.rounds.size(); i = k) {
        for (k = i + 1; k < c.rounds.size() && c.rounds[k] == c.rounds[k - 1] + 1;)
            ++k;
        j.open('[').value(c.rounds[i]).value(c.rounds[k - 1]).close('[');
    }
    j.close('[');
    bytes_of(j, "head_base64", c.head, "head_text");
    j.member("text", c.text);
    if (c.searched)
        j.member("seconds", c.seconds).member("nearest", uint64_t{c.nearest}).member("nearest_utc",
                                                                                      iso_utc(c.nearest));
    j.close('{');
}

void candidates_of(json_writer &j, const gen::restored &r)
{
    j.key("candidates").open('[');
    for (const gen::candidate &c : r.candidates)
        candidate_of(j, c);
    j.close('[');
}

void found(json_writer &j, const gen::restored &r)
{
    bytes_of(j, "bytes_base64", r.bytes, "text");
    if (r.unverified)
        j.key("second").null().key("utc").null().key("libc").null();
    else
        j.member("second", uint64_t{r.second}).member("utc", iso_utc(r.second)).member("libc", r.libc);
    j.member("rounds", r.rounds).key("same_draws").open('[');
    for (uint32_t t : r.twins)
        j.value(uint64_t{t});
    j.close('[');
    j.member("verified", !r.unverified).member("dropped_padding", r.dropped_padding);
    j.member("chosen_by_window", r.chosen_by_window);
    if (r.chosen_by_window)
        candidates_of(j, r);
}

} // namespace

std::string iso_utc(uint32_t second)
{
    time_t t = second;
    struct tm tm;
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", gmtime_r(&t, &tm));
    return buf;
}

std::string json_of(const gen::restored &r)
{
    json_writer j;
    j.open('{').member("schema", 1).member("status", gen::status_name(r.kind));
    if (r.ok) {
        found(j, r);
    } else {
        j.member("message", r.message);
        if (r.kind == gen::status::malformed)
            j.member("offset", r.offset);
        if (r.kind == gen::status::read_failed)
            j.member("errno", r.err);
        if (r.kind == gen::status::ambiguous)
            candidates_of(j, r);
    }
    return j.close('{').text() + "\n";
}

std::string json_failure(const char *status, const std::string &message)
{
    json_writer j;
    j.open('{').member("schema", 1).member("status", status).member("message", message);
    return j.close('{').text() + "\n";
}
