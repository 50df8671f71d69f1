// Streams a sound through the plug-in block by block, at the sound's own
// sample rate, and writes the result: channel selection, the dry signal, and
// the echo's tail after the input ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/PluginHost.h"
#include "tools/RenderObserver.h"
#include "tools/SoundFiles.h"

// A parameter change during the render, as a host's automation makes it: the
// value is written before the first block that starts at or after `second`
// (hosts write automation once per block, at its start).
struct TimedWrite {
    double second;
    std::int32_t index;
    float value;
};

// Silent blocks fed before the input by default: the plug-in's onset detector
// judges no block before its sixth, so after these a hit on the input's first
// sample fires like any other. They are whole blocks, so the block grid stays
// aligned with the input, and their output is dropped.
constexpr int kPrerollBlocks = 5;

struct RenderOptions {
    std::int32_t blockSize = 512;
    int inputChannel = -1;  // 0-based; -1 averages all channels
    // The input is scaled by this as it is read, before the plug-in or the dry
    // signal hears it.
    float inputGain = 1.0f;
    int prerollBlocks = kPrerollBlocks;
    // Levels the tool applies around the plug-in: the dry input and the
    // plug-in's echo, each scaled before they are summed (0 leaves one out).
    float dryGain = 1.0f;
    float wetGain = 1.0f;
    double tailSeconds = -1.0;  // < 0: until the echo has died away
    std::vector<RenderObserver*> observers;  // not owned
    std::vector<TimedWrite> changes;         // in the order given; each applied once
};

struct RenderReport {
    std::int64_t framesIn = 0;
    std::int64_t framesAnnounced = -1;  // what the input said it holds; -1 unknown
    bool endMarked = true;              // false: the input recorded no end (cut short)
    std::string damage;                 // why the decoder stopped early, if it did
    std::int64_t framesOut = 0;
    int sampleRate = 0;  // the sound's, which the plug-in ran at
    std::int32_t blockSize = 0;
    double wallSeconds = 0.0;
    float peak = 0.0f;
    std::int64_t clippedSamples = 0;
    // What the onset rule saw; only for a plug-in with Pulsetrail's 58 parameters.
    bool onsetsKnown = false;
    long onsets = 0;
    bool anyStepOn = false;
    float loudestBlock = 0.0f;
    float onsetThreshold = 0.0f;
    // The tail was cut at its longest while the echo was still at this level (> 0).
    double tailCutSeconds = 0.0;
    float tailCutLevel = 0.0f;
};

// The plug-in is built and its program and settings applied, but not yet opened
// for processing; the renderer announces the sound's rate and the block size,
// resumes it, processes and suspends it again.
RenderReport render(PluginHost& plugin, AudioSource& source, SoundWriter& writer, const RenderOptions& options);

// "441000 frames in, 529200 out (12.000 s at 44100 Hz), 12 onsets, 0.21 s, 57x realtime, peak -3.1 dBFS"
std::string summaryOf(const RenderReport& report);
