// Reading and writing sound files with libsndfile. Output goes to a temporary
// file beside the target and replaces the target only once it is complete.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/TemporaryOutput.h"

enum class SampleFormat { kDefault, kPcm16, kPcm24, kFloat32 };

// Interleaved frames of some channel count, read front to back.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    // Total frames, or -1 when the source cannot tell.
    virtual std::int64_t frames() const = 0;
    // Reads up to `count` frames into `interleaved`; answers the number read, 0 at the end.
    virtual std::int64_t read(float* interleaved, std::int64_t count) = 0;
    // The output format that keeps what the source holds; floats by default.
    virtual SampleFormat sampleFormat() const { return SampleFormat::kFloat32; }
    // The frames the source says it holds, which a damaged file may not
    // deliver; -1 when unknown or only estimated.
    virtual std::int64_t announcedFrames() const { return frames(); }
    // Whether the source records where it ends (a file cut short mid-stream does not).
    virtual bool endMarked() const { return true; }
    // Why reading stopped before the end, when a decoder gave up on damaged
    // data after delivering some frames; empty otherwise.
    virtual std::string damage() const { return ""; }
};

class SoundReader : public AudioSource {
public:
    // Throws ToolFailure (input) for a missing, unreadable or unknown file.
    explicit SoundReader(const std::string& path);
    ~SoundReader() override;
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    int sampleRate() const override { return info.samplerate; }
    int channels() const override { return info.channels; }
    std::int64_t frames() const override { return lengthKnown ? info.frames : -1; }
    // A decoder that loses its way in damaged data after delivering some
    // frames ends the input there (damage() says why); at the start it is an
    // input failure.
    std::int64_t read(float* interleaved, std::int64_t count) override;
    // 16 bits for 8- and 16-bit, companded, ADPCM and lossy files, 24 for
    // 20- and 24-bit ones, floats for 32-bit integers, floats and doubles.
    SampleFormat sampleFormat() const override;
    std::int64_t announcedFrames() const override { return announced; }
    bool endMarked() const override { return lengthKnown; }
    std::string damage() const override { return stopReason; }

private:
    std::string path;
    SNDFILE* file = nullptr;
    SF_INFO info{};
    std::int64_t announced = -1;
    bool lengthKnown = true;
    std::int64_t delivered = 0;
    std::string stopReason;
};

// Frames held in memory (the demo's drum loop).
class MemorySource : public AudioSource {
public:
    MemorySource(std::vector<float> interleaved, int channels, int sampleRate);
    int sampleRate() const override { return rate; }
    int channels() const override { return channelCount; }
    std::int64_t frames() const override;
    std::int64_t read(float* interleaved, std::int64_t count) override;

private:
    std::vector<float> samples;
    int channelCount;
    int rate;
    std::size_t position = 0;
};

// The libsndfile format for the target's extension and the wanted sample
// format (by default `input`'s, where the container holds it: FLAC holds no
// floats and takes 24 bits instead); throws ToolFailure (usage or output) for
// a folder, an unknown extension or a sample format the file type cannot hold.
struct OutputFormat {
    int sndfileFormat;
    bool integer;  // samples are clipped to -1..1 when written
    bool lossy;
    bool holdsFloat;  // the container can hold 32-bit float samples
    std::string description;
};
OutputFormat outputFormatFor(const std::string& target, SampleFormat wanted,
                             SampleFormat input = SampleFormat::kFloat32);

class SoundWriter {
public:
    // Creates the temporary file at once, so that an unwritable folder is
    // found before any work is done; throws ToolFailure (output).
    SoundWriter(const std::string& target, const OutputFormat& format, int sampleRate, int channels);
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    void write(const float* interleaved, std::int64_t frames);
    // Closes the file and moves it over the target.
    void commit();

    std::int64_t framesWritten() const { return written; }
    std::int64_t clippedSamples() const { return clipped; }
    float peak() const { return peakLevel; }

private:
    void closeFile();

    TemporaryOutput output;
    SNDFILE* file = nullptr;
    bool integer;
    int channelCount;
    std::int64_t written = 0;
    std::int64_t clipped = 0;
    float peakLevel = 0.0f;
};
