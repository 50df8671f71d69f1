/*
 * Moves sound between files, standard streams or memory and interleaved float frames. A reader
 * opens its input, works out how many frames were promised, and hands out frames until the end or
 * a decoder error, which it remembers so that the part already decoded stays usable. On the output
 * side the target's name and the sample widths are first turned into a container and encoding; a
 * writer then encodes frames into a descriptor taken from its output object, tracking peak and
 * clipping. A written sound is finished only by commit; destroying the writer merely closes the
 * file.
 */
#include "tools/SoundFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/Console.h"
#include "tools/ToolFailure.h"

namespace {

std::string extensionOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder's name: "a.b/out" has no extension, while
    // "a.b/out.WAV" gives "wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Bytes per frame of the uncompressed sample formats; 0 for the others.
int bytesPerFrame(const SF_INFO& info) {
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return info.channels;
        case SF_FORMAT_PCM_16:
            return 2 * info.channels;
        case SF_FORMAT_PCM_24:
            return 3 * info.channels;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4 * info.channels;
        case SF_FORMAT_DOUBLE:
            return 8 * info.channels;
        default:
            return 0;
    }
}

// The frames a file's header announces. libsndfile counts only the frames
// present and notes a data chunk that claims more as "data : N (should be M)";
// a claim of 0xFFFFFFFF marks a file written as a stream, of unknown length.
std::int64_t announcedFramesOf(SNDFILE* file, const SF_INFO& info) {
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    const char* line = std::strstr(log, "data : ");
    int frameBytes = bytesPerFrame(info);
    if (line != nullptr && frameBytes > 0) {
        long long claimed = 0;
        long long present = 0;
        // Both numbers must be found, so a plain "data : N" line falls through to the library's
        // own count. With 16-bit stereo, "data : 1000 (should be 400)" announces 1000 / 4 = 250
        // frames.
        if (std::sscanf(line, "data : %lld (should be %lld)", &claimed, &present) == 2 && claimed > present &&
            claimed < 0xFFFFFFFFLL)
            return claimed / frameBytes;
    }
    return info.frames;
}

// The standard input as a file that can be read from its start again (for
// the tempo, then the render) and searched (FLAC from a pipe needs that): a
// pipe is first copied whole into an unnamed temporary file.
int standardInputFile() {
    // Kept for the life of the process, because a pipe can be drained only once: later calls get
    // the same descriptor back.
    static int spooled = -1;
    if (spooled >= 0) return spooled;
    // Asking for the current offset moves nothing and fails on a pipe, so a redirected file is
    // used directly, without a copy.
    if (lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0) return spooled = STDIN_FILENO;
    int copy = unnamedTemporaryFile("in");
    if (copy < 0)
        throw ToolFailure(exitcode::kInput,
                          "cannot keep the standard input: no temporary file: " + std::string(std::strerror(errno)));
    // The sign of the result tells the side that failed, negative for reading and positive for
    // writing; its magnitude is the errno value.
    if (int failure = copyAll(STDIN_FILENO, copy); failure != 0)
        throw ToolFailure(exitcode::kInput, std::string(failure < 0 ? "cannot read the standard input: "
                                                                    : "cannot keep the standard input: ") +
                                                std::strerror(std::abs(failure)));
    return spooled = copy;
}

}  // namespace

SoundReader::SoundReader(const std::string& inputPath) : path(console::inputName(inputPath)) {
    if (inputPath == "-") {
        // A descriptor of its own on the standard input, read from its start.
        int descriptor = dup(standardInputFile());
        // dup shares the file offset with the original, so the seek undoes what an earlier reader
        // consumed. For the same reason two readers on the standard input must not be read in
        // turns.
        if (descriptor < 0 || lseek(descriptor, 0, SEEK_SET) != 0)
            throw ToolFailure(exitcode::kInput, "cannot read " + path + ": " + std::strerror(errno));
        file = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
        if (file == nullptr) close(descriptor);
    } else {
        struct stat status {};
        if (stat(path.c_str(), &status) != 0)
            throw ToolFailure(exitcode::kInput, "cannot read " + path + ": " + std::strerror(errno));
        if (S_ISDIR(status.st_mode)) throw ToolFailure(exitcode::kInput, "cannot read " + path + ": it is a folder");
        file = sf_open(path.c_str(), SFM_READ, &info);
    }
    // With no handle to ask, sf_strerror(nullptr) gives the error of the last failed open.
    if (file == nullptr) throw ToolFailure(exitcode::kInput, "cannot read " + path + ": " + sf_strerror(nullptr));
    // The handle is closed by hand here because a constructor that throws never gets its
    // destructor run.
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        file = nullptr;
        throw ToolFailure(exitcode::kInput, "cannot read " + path + ": it holds no audio channels");
    }
    // An Ogg stream cut short records no length: libsndfile says the largest count.
    lengthKnown = info.frames >= 0 && info.frames < SF_COUNT_MAX;
    // An MP3's frame count is an estimate from its first frames: no promise to hold it to.
    bool estimated = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    // -1 stands for a length that is unknown or only estimated, so nobody compares the frames
    // delivered with it.
    announced = lengthKnown && !estimated ? announcedFramesOf(file, info) : -1;
}

SoundReader::~SoundReader() {
    if (file != nullptr) sf_close(file);
}

std::int64_t SoundReader::read(float* interleaved, std::int64_t count) {
    // Once a decoder error has been noted the source counts as ended; the decoder is not called
    // again.
    if (!stopReason.empty()) return 0;
    sf_count_t got = sf_readf_float(file, interleaved, count);
    // A short read without an error is the ordinary end of the sound.
    if (got < count && sf_error(file) != SF_ERR_NO_ERROR) {
        std::string reason = sf_strerror(file);
        // An error before the first frame is fatal, as there is nothing to keep. Later the frames
        // got so far are still returned and the reason is stored instead.
        if (delivered + got == 0) throw ToolFailure(exitcode::kInput, "cannot read " + path + ": " + reason);
        // libsndfile's decoders say "Error : flac decoder lost sync." and the like.
        if (reason.rfind("Error : ", 0) == 0) reason = reason.substr(8);
        while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
        // The stored reason must not be empty, since read() takes an empty one to mean that no
        // error occurred.
        stopReason = reason.empty() ? "a read error" : reason;
    }
    delivered += got;
    return got;
}

MemorySource::MemorySource(std::vector<float> interleaved, int channels, int sampleRate)
    : samples(std::move(interleaved)), channelCount(channels), rate(sampleRate) {}

std::int64_t MemorySource::frames() const {
    return static_cast<std::int64_t>(samples.size() / static_cast<std::size_t>(channelCount));
}

// `position` counts samples, not frames. With 10 stereo samples and position 6, a request for 4
// frames wants 8 samples, finds 4 and returns 2 frames; the next call returns 0.
std::int64_t MemorySource::read(float* interleaved, std::int64_t count) {
    std::size_t available = samples.size() - position;
    std::size_t wanted = std::min(available, static_cast<std::size_t>(count) * static_cast<std::size_t>(channelCount));
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(position),
              samples.begin() + static_cast<std::ptrdiff_t>(position + wanted), interleaved);
    position += wanted;
    return static_cast<std::int64_t>(wanted / static_cast<std::size_t>(channelCount));
}

// Picks the output width that suits the input when the user names none: 20-bit sound goes up to 24
// bits, 32-bit integers and doubles become float, and the rest, lossy formats included, gets 16
// bits.
SampleFormat SoundReader::sampleFormat() const {
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_DWVW_24:
        case SF_FORMAT_ALAC_20:
        case SF_FORMAT_ALAC_24:
            return SampleFormat::kPcm24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_ALAC_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
            return SampleFormat::kFloat32;
        default:
            return SampleFormat::kPcm16;
    }
}

OutputFormat outputFormatFor(const std::string& target, SampleFormat wanted, SampleFormat input) {
    struct stat status {};
    bool folder = !target.empty() && target.back() == '/';
    // A target such as "-.flac" means the standard output, with the container named after the dot;
    // it is no path, so the folder test skips it.
    const bool stream = target.rfind("-.", 0) == 0;
    if (!stream && (folder || (stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode)))) {
        std::string inside = folder ? target : target + "/";
        throw ToolFailure(exitcode::kOutput,
                          "cannot write " + target + ": it is a folder; name a file in it, e.g. " + inside + "out.wav");
    }
    std::string extension = extensionOf(target);
    struct Container {
        const char* extension;
        int format;
        const char* name;
    };
    static const Container containers[] = {
        {"wav", SF_FORMAT_WAV, "WAV"},        {"aif", SF_FORMAT_AIFF, "AIFF"},      {"aiff", SF_FORMAT_AIFF, "AIFF"},
        {"caf", SF_FORMAT_CAF, "CAF"},        {"w64", SF_FORMAT_W64, "W64"},        {"flac", SF_FORMAT_FLAC, "FLAC"},
        {"ogg", SF_FORMAT_OGG, "Ogg Vorbis"}, {"oga", SF_FORMAT_OGG, "Ogg Vorbis"},
    };
    const Container* container = nullptr;
    for (const Container& c : containers)
        if (extension == c.extension) container = &c;
    if (container == nullptr)
        throw ToolFailure(exitcode::kUsage, "cannot write " + (stream ? "the standard output" : target) +
                                                ": unknown output format \"" +
                                                (extension.empty() ? std::string("(no extension)") : "." + extension) +
                                                "\"; use .wav, .aiff, .caf, .w64, .flac or .ogg");

    // Vorbis has no sample width, so this returns before `wanted` is looked at.
    if (container->format == SF_FORMAT_OGG) {
        return {SF_FORMAT_OGG | SF_FORMAT_VORBIS, false, true, false, "Ogg Vorbis"};
    }
    // Whether the user chose the width is noted before `wanted` is overwritten, because FLAC
    // treats the two cases differently: float taken over from the input drops to 24 bits, float
    // asked for is refused.
    const bool chosen = wanted != SampleFormat::kDefault;
    if (!chosen) wanted = input;
    if (container->format == SF_FORMAT_FLAC) {
        if (!chosen && wanted == SampleFormat::kFloat32) wanted = SampleFormat::kPcm24;
        if (wanted == SampleFormat::kFloat32)
            throw ToolFailure(exitcode::kUsage, "FLAC holds 16 or 24 bits, not 32-bit float; use --bits 16 or 24");
        bool sixteen = wanted == SampleFormat::kPcm16;
        return {SF_FORMAT_FLAC | (sixteen ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24), true, false, false,
                sixteen ? "FLAC, 16 bits" : "FLAC, 24 bits"};
    }
    std::string name = container->name;
    switch (wanted) {
        case SampleFormat::kPcm16:
            return {container->format | SF_FORMAT_PCM_16, true, false, true, name + ", 16 bits"};
        case SampleFormat::kPcm24:
            return {container->format | SF_FORMAT_PCM_24, true, false, true, name + ", 24 bits"};
        default:
            return {container->format | SF_FORMAT_FLOAT, false, false, true, name + ", 32-bit float"};
    }
}

SoundWriter::SoundWriter(const std::string& targetPath, const OutputFormat& format, int sampleRate, int channels)
    : output(targetPath), integer(format.integer), channelCount(channels) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format.sndfileFormat;
    // Checked before the descriptor is taken, so an impossible mix of format, channels and rate
    // gets a message of its own.
    if (sf_format_check(&info) == 0)
        throw ToolFailure(exitcode::kOutput, "cannot write " + console::outputName(targetPath) + ": " +
                                                 format.description + " does not take " + std::to_string(channels) +
                                                 " channels at " + std::to_string(sampleRate) + " Hz");
    int descriptor = output.takeDescriptor();
    file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (file == nullptr) {
        close(descriptor);
        throw ToolFailure(exitcode::kOutput,
                          "cannot write " + console::outputName(targetPath) + ": " + sf_strerror(nullptr));
    }
    // Without this setting libsndfile lets samples beyond full scale wrap around in integer
    // formats; with it they stop at the limit.
    if (integer) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

SoundWriter::~SoundWriter() { closeFile(); }

void SoundWriter::write(const float* interleaved, std::int64_t frames) {
    std::int64_t samples = frames * channelCount;
    for (std::int64_t i = 0; i < samples; ++i) {
        float level = std::fabs(interleaved[i]);
        if (level > peakLevel) peakLevel = level;
        // Counts samples, not frames: a stereo frame with both sides above 1.0 adds two, and
        // exactly 1.0 adds none. Float and Vorbis outputs count nothing.
        if (integer && level > 1.0f) ++clipped;
    }
    if (sf_writef_float(file, interleaved, frames) != frames)
        throw ToolFailure(exitcode::kOutput,
                          "cannot write " + console::outputName(output.targetPath()) + ": " + sf_strerror(file));
    written += frames;
}

// Closing comes first because it writes out what is still buffered and completes the header; the
// output is committed only if that succeeded.
void SoundWriter::commit() {
    int status = sf_close(file);
    // Cleared before the status is tested, so that the destructor does not close the handle again
    // when this throws.
    file = nullptr;
    if (status != 0)
        throw ToolFailure(exitcode::kOutput,
                          "cannot write " + console::outputName(output.targetPath()) + ": " + sf_error_number(status));
    output.commit();
}

// The destructor's way out: it ignores the close status and does not commit the output. After
// commit() the handle is null and nothing happens.
void SoundWriter::closeFile() {
    if (file != nullptr) sf_close(file);
    file = nullptr;
}
