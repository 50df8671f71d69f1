/*
 * Sends messages to stderr and keeps the process-wide state that shapes them: the quiet switch,
 * the current subject and the stream for results. note() and warning() both go through say(),
 * which reads that state on each call. ProgressBar redraws one stderr line in place and wipes it
 * when finished.
 */
#include "tools/Console.h"

#include <unistd.h>

#include <cstdio>

namespace console {
namespace {
bool silenced = false;
bool resultsToStderr = false;
std::string subject;

void say(const char* kind, const std::string& text) {
    if (silenced) return;
    // What went before on stdout belongs before this.
    std::fflush(results());
    std::fprintf(stderr, "pulsetrail: %s: %s%s\n", kind, subject.empty() ? "" : (subject + ": ").c_str(), text.c_str());
}
}  // namespace

void note(const std::string& text) { say("note", text); }

void warning(const std::string& text) { say("warning", text); }

void setQuiet(bool quiet) { silenced = quiet; }
// An empty name stays empty, which drops the prefix in say().
void setSubject(const std::string& file) { subject = inputName(file); }

std::FILE* results() { return resultsToStderr ? stderr : stdout; }
void setResultsToStderr(bool toStderr) { resultsToStderr = toStderr; }

std::string inputName(const std::string& path) { return path == "-" ? "the standard input" : path; }
std::string outputName(const std::string& path) { return path == "-" ? "the standard output" : path; }
bool quiet() { return silenced; }
}  // namespace console

// Quiet is read once here, so setQuiet() has to come before the bar is made.
ProgressBar::ProgressBar()
    : enabled(isatty(STDERR_FILENO) == 1 && !console::quiet()),
      start(std::chrono::steady_clock::now()),
      lastDraw(start) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(double done, double total, const char* label) {
    if (!enabled) return;
    auto now = std::chrono::steady_clock::now();
    if (now - start < std::chrono::seconds(1)) return;
    if (shown && now - lastDraw < std::chrono::milliseconds(100)) return;
    lastDraw = now;
    shown = true;
    constexpr int kWidth = 30;
    if (total > 0.0) {
        // Capped at 1 so that the fill stays inside the bar. 45 of 60 gives 0.75, which fills 22
        // of the 30 cells (22.5 cut down).
        double fraction = done / total > 1.0 ? 1.0 : done / total;
        int filled = static_cast<int>(fraction * kWidth);
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
        bar[kWidth] = '\0';
        std::fprintf(stderr, "\r[%s] %3d%%  %.1f of %.1f s %s\033[K", bar, static_cast<int>(fraction * 100.0), done,
                     total, label);
    } else {
        std::fprintf(stderr, "\r%.1f s %s\033[K", done, label);
    }
    std::fflush(stderr);
}

void ProgressBar::finish() {
    // With no bar on screen nothing is written, so the destructor may call this again after an
    // explicit finish().
    if (!shown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown = false;
}
