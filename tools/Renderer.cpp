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

// The input as the plug-in and the dry signal hear it, read a stretch at a
// time into two queues that stay side by side: the plug-in's one channel and
// the dry pair. Past the input's end, silence.
class InputFeed {
public:
    InputFeed(AudioSource& input, const RenderOptions& options)
        : source(input),
          channels(input.channels()),
          inputChannel(options.inputChannel),
          gain(options.inputGain),
          chunk(static_cast<std::size_t>(kReadFrames * channels)),
          mono(kReadFrames),
          dryChunk(2 * kReadFrames) {}

    // The plug-in's next `frames` samples into `block`; the dry frames of the
    // same stretch stay queued until dropDry.
    void take(float* block, std::int32_t frames) {
        while (pluginInput.frames() < frames) pull();
        std::copy(pluginInput.front(), pluginInput.front() + frames, block);
        pluginInput.pop(frames);
    }
    const float* dryFrames() const { return dry.front(); }
    void dropDry(std::int32_t frames) { dry.pop(frames); }
    // The input's length once its end has been read, -1 until then.
    std::int64_t endFrame() const { return inputFrames; }

private:
    void pull() {
        std::int64_t got = inputFrames < 0 ? source.read(chunk.data(), kReadFrames) : 0;
        framesRead += got;
        if (gain != 1.0f)
            for (std::int64_t i = 0; i < got * channels; ++i) chunk[static_cast<std::size_t>(i)] *= gain;
        // Sources fill every read until they end.
        if (got < kReadFrames && inputFrames < 0) inputFrames = framesRead;
        for (std::int64_t i = 0; i < kReadFrames; ++i) {
            float left = 0.0f;
            float right = 0.0f;
            float feed = 0.0f;
            if (i < got) {
                const float* frame = chunk.data() + i * channels;
                feed = pluginSample(frame);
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
    }

    // The channel chosen, or all of them averaged.
    float pluginSample(const float* frame) const {
        if (inputChannel >= 0) return frame[inputChannel];
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) sum += frame[c];
        return static_cast<float>(sum / channels);
    }

    AudioSource& source;
    const int channels;
    const int inputChannel;
    const float gain;
    FrameQueue pluginInput{1};
    FrameQueue dry{2};
    std::vector<float> chunk;
    std::vector<float> mono;
    std::vector<float> dryChunk;
    std::int64_t framesRead = 0;
    std::int64_t inputFrames = -1;
};

// The plug-in's buffers of one block. The plug-in adds into its outputs; the
// buffers it does not know of stay silent scratch.
class BlockBuffers {
public:
    BlockBuffers(const AEffect& record, std::int32_t block)
        : length(static_cast<std::size_t>(block)),
          inputBuffers(static_cast<std::size_t>(record.numInputs), std::vector<float>(length, 0.0f)),
          outputBuffers(static_cast<std::size_t>(record.numOutputs), std::vector<float>(length, 0.0f)) {
        for (auto& buffer : inputBuffers) inputs.push_back(buffer.data());
        for (auto& buffer : outputBuffers) outputs.push_back(buffer.data());
    }

    float* input() { return inputBuffers[0].data(); }
    void silenceInput() { std::fill(inputBuffers[0].begin(), inputBuffers[0].end(), 0.0f); }
    void silenceOutputs() {
        for (auto& buffer : outputBuffers) std::fill(buffer.begin(), buffer.end(), 0.0f);
    }
    // The dry signal in the two outputs, for the plug-in to add its echo to.
    void dryIntoOutputs(const float* interleaved) {
        for (std::size_t i = 0; i < length; ++i) {
            outputBuffers[0][i] = interleaved[2 * i];
            outputBuffers[1][i] = interleaved[2 * i + 1];
        }
    }
    void interleaveOutputs(float* interleaved) const {
        for (std::size_t i = 0; i < length; ++i) {
            interleaved[2 * i] = outputBuffers[0][i];
            interleaved[2 * i + 1] = outputBuffers[1][i];
        }
    }
    // One block through the plug-in, as the observers see it.
    void process(PluginHost& plugin, std::int32_t block, const std::vector<RenderObserver*>& observers) {
        for (RenderObserver* observer : observers) observer->engineBlock(input(), block);
        plugin.process(inputs.data(), outputs.data(), block);
        for (RenderObserver* observer : observers) observer->blockProcessed(block);
    }

private:
    std::size_t length;
    std::vector<std::vector<float>> inputBuffers;
    std::vector<std::vector<float>> outputBuffers;
    std::vector<float*> inputs;
    std::vector<float*> outputs;
};

// The timed writes by the block that takes them: the first whose start is at
// or after the frame nearest the change's time; changes at one time keep their
// order.
class ChangeSchedule {
public:
    ChangeSchedule(const std::vector<TimedWrite>& writes, int rate) {
        for (const TimedWrite& change : writes) changes.push_back({std::llround(change.second * rate), &change});
        std::stable_sort(changes.begin(), changes.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // Writes those due by the block starting at `frame`.
    void applyDue(PluginHost& plugin, std::int64_t frame) {
        for (; next < changes.size() && changes[next].first <= frame; ++next)
            plugin.setParameter(changes[next].second->index, changes[next].second->value);
    }

private:
    std::vector<std::pair<std::int64_t, const TimedWrite*>> changes;
    std::size_t next = 0;
};

void refuseMissingChannel(const RenderOptions& options, int channels) {
    if (options.inputChannel >= channels)
        throw ToolFailure(exitcode::kUsage, "the input has " + std::to_string(channels) +
                                                " channel(s); --input-channel takes 1.." + std::to_string(channels) +
                                                " or mix");
}

// The tempo the engine ended with decides the tail's bar; a plug-in that
// answers no sensible tempo gets the longest bar.
double barFrames(PluginHost& plugin, int rate) {
    float tempo = plugin.parameter(kParamTempo);
    if (!(tempo >= 50.0f && tempo <= 250.0f)) tempo = 50.0f;
    return 240.0 / tempo * rate;
}

// The onset rule beside a plug-in with Pulsetrail's parameters; null for others.
std::unique_ptr<OnsetTally> onsetTallyFor(PluginHost& plugin, int rate, RenderReport& report) {
    if (plugin.parameterCount() != kParameterCount) return nullptr;
    bool anyStepOn = false;
    for (std::int32_t i = 0; i < kStepCount; ++i) anyStepOn |= plugin.parameter(kParamStepOn + i) == 1.0f;
    report.anyStepOn = anyStepOn;
    return std::make_unique<OnsetTally>(plugin.parameter(kParamSensitivity), plugin.parameter(kParamSampleTime),
                                        anyStepOn, static_cast<float>(rate));
}

// Silent blocks first, judged by the detector as any other, their echo (none) dropped.
void runPreroll(PluginHost& plugin, BlockBuffers& buffers, OnsetTally* tally, const RenderOptions& options) {
    const std::int32_t block = options.blockSize;
    for (RenderObserver* observer : options.observers)
        observer->startsAt(-static_cast<std::int64_t>(options.prerollBlocks) * block);
    for (int k = 0; k < options.prerollBlocks; ++k) {
        buffers.silenceInput();
        if (tally) tally->judge(buffers.input(), block);
        buffers.silenceOutputs();
        buffers.process(plugin, block, options.observers);
    }
}

void reportOutcome(RenderReport& report, const InputFeed& feed, const AudioSource& source, const SoundWriter& writer,
                   const OnsetTally* tally, const TailCutter& cutter) {
    report.framesIn = feed.endFrame();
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
}

}  // namespace

RenderReport render(PluginHost& plugin, AudioSource& source, SoundWriter& writer, const RenderOptions& options) {
    plugin.requireOneInputTwoOutputs();
    const int rate = source.sampleRate();
    refuseMissingChannel(options, source.channels());

    RenderReport report;
    report.framesAnnounced = source.announcedFrames();
    report.endMarked = source.endMarked();
    report.sampleRate = rate;
    const double bar = barFrames(plugin, rate);
    std::unique_ptr<OnsetTally> tally = onsetTallyFor(plugin, rate, report);

    // The plug-in runs at the sound's rate, and takes every block length from
    // 1 to 16384 as it comes.
    plugin.announceSampleRate(static_cast<float>(rate));
    const std::int32_t block = options.blockSize;
    plugin.announceBlockSize(block);
    report.blockSize = block;

    auto started = std::chrono::steady_clock::now();
    InputFeed feed(source, options);
    BlockBuffers buffers(plugin.record(), block);
    std::vector<float> emitted(2 * static_cast<std::size_t>(block));
    // A tail asked for is rendered whole; the cap bounds only the search for the echo's end.
    const double tailFrames = options.tailSeconds >= 0.0 ? options.tailSeconds * rate : -1.0;
    TailCutter cutter(writer, tailFrames, bar, kLongestTailSeconds * rate);
    const double expectedSeconds = source.frames() > 0 ? static_cast<double>(source.frames()) / rate : 0.0;
    ProgressBar progress;
    ChangeSchedule changes(options.changes, rate);
    // At unit levels the dry signal goes in the output buffers and the
    // plug-in adds its echo, as in a host; otherwise the tool mixes them.
    const bool pluginMixes = pluginAddsEchoToDry(options.dryGain, options.wetGain);

    plugin.resume();
    runPreroll(plugin, buffers, tally.get(), options);
    bool complete = false;
    for (std::int64_t position = 0; !complete; position += block) {
        changes.applyDue(plugin, position);
        feed.take(buffers.input(), block);
        if (tally) tally->judge(buffers.input(), block);
        buffers.silenceOutputs();
        if (pluginMixes) buffers.dryIntoOutputs(feed.dryFrames());
        buffers.process(plugin, block, options.observers);
        buffers.interleaveOutputs(emitted.data());
        if (!pluginMixes) mixDryAndWet(feed.dryFrames(), emitted.data(), emitted.size(), options.dryGain, options.wetGain);
        feed.dropDry(block);
        for (RenderObserver* observer : options.observers) observer->outputFrames(emitted.data(), block);
        complete = cutter.take(emitted.data(), block, position, feed.endFrame());
        const bool inTail = feed.endFrame() >= 0 && position + block >= feed.endFrame();
        progress.update(static_cast<double>(position + block) / rate, inTail ? 0.0 : expectedSeconds,
                        inTail ? "(the echo's tail)" : "rendered");
    }
    plugin.suspend();
    progress.finish();

    reportOutcome(report, feed, source, writer, tally.get(), cutter);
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
