// Runs the built pulsetrail tool as a subprocess, and reads and writes the
// sound files the tests hand it, in a scratch folder of their own.
#pragma once

#include <string>
#include <vector>

struct ToolResult {
    int exitCode;
    std::string out;
    std::string err;
};

ToolResult runTool(const std::vector<std::string>& arguments);
// Any program, run in `folder` (empty: here) with the environment changed by
// `environment`: "NAME=VALUE" sets, "NAME" removes.
ToolResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder = "", const std::vector<std::string>& environment = {});

struct Sound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    long frames() const { return channels == 0 ? 0 : static_cast<long>(samples.size()) / channels; }
    float at(long frame, int channel) const { return samples[static_cast<std::size_t>(frame * channels + channel)]; }
};

// A mono sound of `frames` samples at `sampleRate`, each `value`.
Sound monoSound(int sampleRate, long frames, float value = 0.0f);

// 32-bit float WAV unless a libsndfile format is given.
void writeSound(const std::string& path, const Sound& sound, int format = 0);
Sound readSound(const std::string& path);
// The libsndfile format of a file (container | sample format).
int soundFormatOf(const std::string& path);

// A file's bytes (empty when it cannot be read).
std::string contentsOf(const std::string& path);

// A folder that exists for one test and is removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> entries() const;  // sorted, without . and ..

private:
    std::string path;
};

// First frames at which channel `channel` rises above `level` after having
// been at or below it for at least `gap` frames.
std::vector<long> risingEdges(const Sound& sound, int channel, float level, long gap);
