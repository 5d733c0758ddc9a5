/*
 * Draws one status line on standard error while a search runs, redraws it in place and erases it
 * again. The constructor decides whether anything is shown at all and whether the terminal takes
 * ESC[K. update() throttles the redraws, times the current pass and asks text() for the longest
 * wording that fits. show() writes that wording and registers a matching erase sequence with
 * set_line_to_erase(), so a signal that ends the process still clears the line. finish() erases
 * the line and withdraws that sequence; shown_ carries the widest line drawn between these calls.
 */
#include "progress_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "process.hpp"

namespace {

// Asks about descriptor 2, the one the line is drawn on; 80 columns when ioctl fails or reports 0.
int terminal_width()
{
    winsize ws{};
    if (ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 80;
}

// Picks the unit by size: 2.5e9 gives "2.5 billion", 3.4e6 gives "3 million", and 400 a second
// gives "0 thousand".
std::string rate_text(double per_second)
{
    char buf[48];
    if (per_second >= 1e9)
        snprintf(buf, sizeof buf, "%.1f billion", per_second / 1e9);
    else if (per_second >= 1e6)
        snprintf(buf, sizeof buf, "%.0f million", per_second / 1e6);
    else
        snprintf(buf, sizeof buf, "%.0f thousand", per_second / 1e3);
    return buf;
}

// Rounds to the nearest second first, so 3725.4 becomes 3725, printed as "1 h 2 min"; above an
// hour the seconds are dropped.
std::string time_text(double seconds)
{
    long s = static_cast<long>(seconds + 0.5);
    char buf[48];
    if (s < 60)
        snprintf(buf, sizeof buf, "%ld s", s);
    else if (s < 3600)
        snprintf(buf, sizeof buf, "%ld min %ld s", s / 60, s % 60);
    else
        snprintf(buf, sizeof buf, "%ld h %ld min", s / 3600, s / 60 % 60);
    return buf;
}

} // namespace

progress_line::progress_line(bool enabled)
    : enabled_(enabled && isatty(2)), start_(std::chrono::steady_clock::now()), pass_start_(start_),
      last_(start_)
{
    const char *term = getenv("TERM");
    escapes_ = term != nullptr && *term != '\0' && strcmp(term, "dumb") != 0;
}

// With elapsed 0 the rate is 0 and no time left is shown. For done 50, total 200 and elapsed 10:
// rate 5, "25%", and (200 - 50) / 5 = 30 gives "at most 30 s left".
std::string progress_line::text(uint64_t done, uint64_t total, double elapsed, size_t width)
{
    double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
    std::string share = std::to_string(total ? done * 100 / total : 0) + "%";
    std::string left = rate > 0 ? "at most " + time_text(static_cast<double>(total - done) / rate) + " left" : "";
    std::string speed = rate_text(rate) + " seconds a second";
    // The longest that fits, the time left before the rate.
    for (const std::string &line :
         {"ungen: " + share + " searched, " + speed + (left.empty() ? "" : ", " + left),
          "ungen: " + share + " searched" + (left.empty() ? "" : ", " + left),
          share + (left.empty() ? "" : ", " + left)})
        if (line.size() <= width)
            return line;
    // Not even the shortest wording fits, so the share itself is cut to the width.
    return share.substr(0, width);
}

void progress_line::update(uint64_t done, uint64_t total)
{
    if (!enabled_ || total == 0)
        return;
    auto now = std::chrono::steady_clock::now();
    // A new pass restarts the clock, so the rate counts only what this pass did.
    if (total != total_ || done < last_done_) {
        total_ = total;
        pass_start_ = now;
    }
    last_done_ = done;
    // Nothing shows in the first second of the whole run, and redraws come at most every 200 ms.
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
        return;
    last_ = now;
    // One column short of the edge: a line that fills it wraps on some
    // terminals.
    size_t width = static_cast<size_t>(terminal_width() - 1);
    show(text(done, total, std::chrono::duration<double>(now - pass_start_).count(), width));
}

void progress_line::show(const std::string &line)
{
    std::string out = "\r" + line;
    if (escapes_)
        out += "\033[K";
    else if (line.size() < shown_)
        out += std::string(shown_ - line.size(), ' ') + "\r" + line;
    // shown_ only grows, so every erase covers the widest line drawn so far.
    shown_ = std::max(shown_, line.size());
    fputs(out.c_str(), stderr);
    fflush(stderr);
    // What a signal that ends the process writes first.
    std::string erase = escapes_ ? "\r\033[K" : "\r" + std::string(shown_, ' ') + "\r";
    set_line_to_erase(erase.c_str());
}

void progress_line::finish()
{
    if (shown_ == 0)
        return;
    // Resetting shown_ makes a second call, such as the destructor's after an explicit finish(),
    // write nothing.
    fputs(escapes_ ? "\r\033[K" : ("\r" + std::string(shown_, ' ') + "\r").c_str(), stderr);
    fflush(stderr);
    set_line_to_erase(nullptr);
    shown_ = 0;
}
