// What the tool tells the person at the terminal besides its results: notes,
// warnings, and a progress bar for long renders.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace console {
// "pulsetrail: note: ..." on stderr.
void note(const std::string& text);
// "pulsetrail: warning: ..." on stderr: the result is probably not what was meant.
void warning(const std::string& text);
// --quiet: notes, warnings and summaries stay unsaid; failures are still told.
void setQuiet(bool quiet);
bool quiet();
// The file the notes and warnings are about from now on ("pulsetrail:
// warning: in.wav: ..."); empty: none.
void setSubject(const std::string& file);
// Where results go (the settings, the tempo found, summaries): stdout, or
// stderr while stdout carries the rendered sound.
std::FILE* results();
void setResultsToStderr(bool toStderr);
// "in.wav", or "the standard input" / "the standard output" for "-".
std::string inputName(const std::string& path);
std::string outputName(const std::string& path);
}  // namespace console

// A one-line bar on stderr, shown only when stderr is a terminal and the work
// has taken longer than a second.
class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // `done` of `total` (total <= 0: unknown); `label` says what is counted.
    void update(double done, double total, const char* label);
    void finish();

private:
    bool enabled;
    bool shown = false;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
};
