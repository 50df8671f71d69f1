#include "tools/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/DryWetMix.h"
#include "tools/Console.h"
#include "tools/OnsetTally.h"
#include "tools/ParameterTable.h"
#include "tools/ToolFailure.h"

namespace {

constexpr long kReadFrames = 4096;
// -90 dBFS: below this the echo counts as gone.
constexpr float kSilence = 3.16227766e-5f;
constexpr double kLongestTailSeconds = 60.0;
// A queue of interleaved frames: pushed at the back, taken from the front.
class FrameQueue {
public:
    explicit FrameQueue(int channels) : channelCount(static_cast<std::size_t>(channels)) {}
    std::int64_t frames() const { return static_cast<std::int64_t>((samples.size() - head) / channelCount); }
    const float* front() const { return samples.data() + head; }
    void push(const float* interleaved, std::int64_t count) {
        samples.insert(samples.end(), interleaved, interleaved + count * static_cast<std::int64_t>(channelCount));
    }
    void pushSilence(std::int64_t count) {
        samples.resize(samples.size() + static_cast<std::size_t>(count) * channelCount, 0.0f);
    }
    void pop(std::int64_t count) {
        head += static_cast<std::size_t>(count) * channelCount;
        if (head > (1u << 16) && head * 2 > samples.size()) {
            samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
    }

private:
    std::size_t channelCount;
    std::vector<float> samples;
    std::size_t head = 0;
};

// Decides where the output ends once the input has: after a fixed tail, or
// after the last sample that is still audible once a whole bar has stayed quiet.
class TailCutter {
public:
    TailCutter(SoundWriter& out, double tailFrames, double barFrames, double capFrames)
        : writer(out), fixedTail(tailFrames), bar(barFrames), cap(capFrames) {}

    // Frames at output positions `position`...; `inputFrames` is -1 while the
    // input's end is not yet known. Answers true once the output is complete.
    bool take(const float* interleaved, std::int64_t count, std::int64_t position, std::int64_t inputFrames) {
        ready.clear();
        bool complete = cut(interleaved, count, position, inputFrames);
        writer.write(ready.data(), static_cast<std::int64_t>(ready.size() / 2));
        return complete;
    }

    // Whether the echo was still audible when the longest tail ran out, and
    // its peak over the last bar then.
    bool cutAtCap() const { return capped; }
    float levelAtCut() const { return capped ? lastBarPeak : 0.0f; }

private:
    bool cut(const float* interleaved, std::int64_t count, std::int64_t position, std::int64_t inputFrames) {
        std::int64_t i = 0;
        if (inputFrames < 0 || position < inputFrames) {
            i = inputFrames < 0 ? count : std::min(count, inputFrames - position);
            ready.insert(ready.end(), interleaved, interleaved + 2 * i);
        }
        for (; i < count; ++i) {
            std::int64_t at = position + i;
            double sinceEnd = static_cast<double>(at - inputFrames);
            const float* frame = interleaved + 2 * i;
            if (fixedTail >= 0.0) {
                if (sinceEnd >= fixedTail) return true;
                ready.insert(ready.end(), frame, frame + 2);
                continue;
            }
            pending.insert(pending.end(), frame, frame + 2);
            if (sinceEnd + bar >= cap) lastBarPeak = std::max({lastBarPeak, std::fabs(frame[0]), std::fabs(frame[1])});
            if (std::fabs(frame[0]) > kSilence || std::fabs(frame[1]) > kSilence) {
                ready.insert(ready.end(), pending.begin(), pending.end());
                pending.clear();
                lastAudible = at;
            }
            std::int64_t quietFrom = std::max(inputFrames, lastAudible + 1);
            if (static_cast<double>(at + 1 - quietFrom) >= bar) return true;
            if (sinceEnd + 1.0 >= cap) {
                capped = true;
                ready.insert(ready.end(), pending.begin(), pending.end());
                return true;
            }
        }
        return false;
    }

    SoundWriter& writer;
    double fixedTail;
    double bar;
    double cap;
    std::vector<float> pending;  // quiet frames that are kept only if sound follows
    std::vector<float> ready;
    std::int64_t lastAudible = -1;
    bool capped = false;
    float lastBarPeak = 0.0f;
};

}  // namespace

RenderReport render(PluginHost& plugin, AudioSource& source, SoundWriter& writer, const RenderOptions& options) {
    AEffect& record = plugin.record();
    plugin.requireOneInputTwoOutputs();
    const int rate = source.sampleRate();
    const int channels = source.channels();
    if (options.inputChannel >= channels)
        throw ToolFailure(exitcode::kUsage, "the input has " + std::to_string(channels) +
                                                " channel(s); --input-channel takes 1.." + std::to_string(channels) +
                                                " or mix");

    RenderReport report;
    report.framesAnnounced = source.announcedFrames();
    report.endMarked = source.endMarked();
    report.sampleRate = rate;

    // The tempo the engine ended with decides the tail's bar; a plug-in that
    // answers no sensible tempo gets the longest bar.
    float tempo = plugin.parameter(kParamTempo);
    if (!(tempo >= 50.0f && tempo <= 250.0f)) tempo = 50.0f;
    const double bar = 240.0 / tempo * rate;

    std::unique_ptr<OnsetTally> tally;
    if (plugin.parameterCount() == kParameterCount) {
        bool anyStepOn = false;
        for (std::int32_t i = 0; i < kStepCount; ++i) anyStepOn |= plugin.parameter(kParamStepOn + i) == 1.0f;
        tally = std::make_unique<OnsetTally>(plugin.parameter(kParamSensitivity), plugin.parameter(kParamSampleTime),
                                             anyStepOn, static_cast<float>(rate));
        report.anyStepOn = anyStepOn;
    }

    // The plug-in runs at the sound's rate, and takes every block length from
    // 1 to 16384 as it comes.
    plugin.announceSampleRate(static_cast<float>(rate));
    const std::int32_t block = options.blockSize;
    plugin.announceBlockSize(block);
    report.blockSize = block;

    auto started = std::chrono::steady_clock::now();

    FrameQueue pluginInput(1);
    FrameQueue dry(2);
    std::vector<float> chunk(static_cast<std::size_t>(kReadFrames * channels));
    std::vector<float> mono(kReadFrames);
    std::vector<float> dryChunk(2 * kReadFrames);
    std::int64_t framesRead = 0;
    std::int64_t inputFrames = -1;

    // Reads the next stretch of the input; past its end, silence.
    auto pull = [&]() {
        std::int64_t got = inputFrames < 0 ? source.read(chunk.data(), kReadFrames) : 0;
        framesRead += got;
        if (options.inputGain != 1.0f)
            for (std::int64_t i = 0; i < got * channels; ++i) chunk[static_cast<std::size_t>(i)] *= options.inputGain;
        // Sources fill every read until they end.
        if (got < kReadFrames && inputFrames < 0) inputFrames = framesRead;
        for (std::int64_t i = 0; i < kReadFrames; ++i) {
            float left = 0.0f;
            float right = 0.0f;
            float feed = 0.0f;
            if (i < got) {
                const float* frame = chunk.data() + i * channels;
                if (options.inputChannel >= 0) {
                    feed = frame[options.inputChannel];
                } else {
                    double sum = 0.0;
                    for (int c = 0; c < channels; ++c) sum += frame[c];
                    feed = static_cast<float>(sum / channels);
                }
                // A stereo file keeps its image in the dry signal; others give
                // the plug-in's input to both sides.
                left = channels == 2 ? frame[0] : feed;
                right = channels == 2 ? frame[1] : feed;
            }
            mono[static_cast<std::size_t>(i)] = feed;
            dryChunk[static_cast<std::size_t>(2 * i)] = left;
            dryChunk[static_cast<std::size_t>(2 * i + 1)] = right;
        }
        dry.push(dryChunk.data(), kReadFrames);
        pluginInput.push(mono.data(), kReadFrames);
    };

    // The plug-in adds into its outputs; the buffers it does not know of stay
    // silent scratch.
    const std::size_t blockLength = static_cast<std::size_t>(block);
    std::vector<std::vector<float>> inputBuffers(static_cast<std::size_t>(record.numInputs),
                                                 std::vector<float>(blockLength, 0.0f));
    std::vector<std::vector<float>> outputBuffers(static_cast<std::size_t>(record.numOutputs),
                                                  std::vector<float>(blockLength, 0.0f));
    std::vector<float*> inputs;
    std::vector<float*> outputs;
    for (auto& buffer : inputBuffers) inputs.push_back(buffer.data());
    for (auto& buffer : outputBuffers) outputs.push_back(buffer.data());
    std::vector<float> emitted(2 * blockLength);

    const double capFrames = kLongestTailSeconds * rate;
    // A tail asked for is rendered whole; the cap bounds only the search for the echo's end.
    const double tailFrames = options.tailSeconds >= 0.0 ? options.tailSeconds * rate : -1.0;
    TailCutter cutter(writer, tailFrames, bar, capFrames);
    const double expectedSeconds = source.frames() > 0 ? static_cast<double>(source.frames()) / rate : 0.0;
    ProgressBar progress;
    std::int64_t position = 0;

    // The changes by the block that takes them: the first whose start is at or
    // after the frame nearest the change's time; changes at one time keep their order.
    std::vector<std::pair<std::int64_t, const TimedWrite*>> changes;
    for (const TimedWrite& change : options.changes) changes.push_back({std::llround(change.second * rate), &change});
    std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t nextChange = 0;
    std::int64_t frame = 0;

    plugin.resume();
    // Silent blocks first, judged by the detector as any other, their echo (none) dropped.
    for (RenderObserver* observer : options.observers)
        observer->startsAt(-static_cast<std::int64_t>(options.prerollBlocks) * block);
    for (int k = 0; k < options.prerollBlocks; ++k) {
        std::fill(inputBuffers[0].begin(), inputBuffers[0].end(), 0.0f);
        if (tally) tally->judge(inputBuffers[0].data(), block);
        for (auto& buffer : outputBuffers) std::fill(buffer.begin(), buffer.end(), 0.0f);
        for (RenderObserver* observer : options.observers) observer->engineBlock(inputBuffers[0].data(), block);
        plugin.process(inputs.data(), outputs.data(), block);
    }
    bool complete = false;
    while (!complete) {
        for (; nextChange < changes.size() && changes[nextChange].first <= frame; ++nextChange)
            plugin.setParameter(changes[nextChange].second->index, changes[nextChange].second->value);
        frame += block;
        while (pluginInput.frames() < block) pull();
        std::copy(pluginInput.front(), pluginInput.front() + block, inputBuffers[0].begin());
        pluginInput.pop(block);
        if (tally) tally->judge(inputBuffers[0].data(), block);
        for (auto& buffer : outputBuffers) std::fill(buffer.begin(), buffer.end(), 0.0f);
        // At unit levels the dry signal goes in the output buffers and the
        // plug-in adds its echo, as in a host; otherwise the tool mixes them.
        const bool pluginMixes = pluginAddsEchoToDry(options.dryGain, options.wetGain);
        if (pluginMixes) {
            const float* frames = dry.front();
            for (std::size_t i = 0; i < blockLength; ++i) {
                outputBuffers[0][i] = frames[2 * i];
                outputBuffers[1][i] = frames[2 * i + 1];
            }
        }
        for (RenderObserver* observer : options.observers) observer->engineBlock(inputBuffers[0].data(), block);
        plugin.process(inputs.data(), outputs.data(), block);

        for (std::size_t i = 0; i < blockLength; ++i) {
            emitted[2 * i] = outputBuffers[0][i];
            emitted[2 * i + 1] = outputBuffers[1][i];
        }
        if (!pluginMixes) mixDryAndWet(dry.front(), emitted.data(), 2 * blockLength, options.dryGain, options.wetGain);
        dry.pop(block);
        for (RenderObserver* observer : options.observers) observer->outputFrames(emitted.data(), block);
        complete = cutter.take(emitted.data(), block, position, inputFrames);
        position += block;
        bool inTail = inputFrames >= 0 && position >= inputFrames;
        progress.update(static_cast<double>(position) / rate, inTail ? 0.0 : expectedSeconds,
                        inTail ? "(the echo's tail)" : "rendered");
    }
    plugin.suspend();
    progress.finish();

    report.framesIn = inputFrames;
    report.damage = source.damage();
    report.framesOut = writer.framesWritten();
    report.peak = writer.peak();
    report.clippedSamples = writer.clippedSamples();
    if (tally) {
        report.onsetsKnown = true;
        report.onsets = tally->onsets();
        report.loudestBlock = tally->loudestLevel();
        report.onsetThreshold = tally->threshold();
    }
    report.tailCutSeconds = cutter.cutAtCap() ? kLongestTailSeconds : 0.0;
    report.tailCutLevel = cutter.levelAtCut();
    report.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}

std::string summaryOf(const RenderReport& report) {
    double seconds = static_cast<double>(report.framesOut) / report.sampleRate;
    double wall = report.wallSeconds > 1e-6 ? report.wallSeconds : 1e-6;
    char peak[32];
    if (report.peak > 0.0f)
        std::snprintf(peak, sizeof peak, "%.1f dBFS", 20.0 * std::log10(static_cast<double>(report.peak)));
    else
        std::snprintf(peak, sizeof peak, "silent");
    char onsets[32] = "";
    if (report.onsetsKnown)
        std::snprintf(onsets, sizeof onsets, ", %ld onset%s", report.onsets, report.onsets == 1 ? "" : "s");
    char text[360];
    std::snprintf(text, sizeof text, "%lld frames in, %lld out (%.3f s at %d Hz)%s, %.2f s, %.0fx realtime, peak %s",
                  static_cast<long long>(report.framesIn), static_cast<long long>(report.framesOut), seconds,
                  report.sampleRate, onsets, report.wallSeconds, seconds / wall, peak);
    return text;
}
