/*
 * Converts interleaved float audio between two sample rates as a stream: one soxr state lives as
 * long as the object and carries the filter's history from each convert call to the next, so
 * blocks must arrive in order.
 */
#include "tools/Resampler.h"

#include <string>

#include "tools/ToolFailure.h"

Resampler::Resampler(double fromRate, double toRate, int channels) : ratio(toRate / fromRate), channelCount(channels) {
    // Beyond these the filters would be longer than any sound file.
    if (!(fromRate >= 1.0 && toRate >= 1.0 && ratio >= 1.0 / 256.0 && ratio <= 256.0))
        throw ToolFailure(exitcode::kInput, "cannot convert between " + std::to_string(static_cast<long>(fromRate)) +
                                                " and " + std::to_string(static_cast<long>(toRate)) + " Hz");
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    state = soxr_create(fromRate, toRate, static_cast<unsigned>(channels), &error, &io, &quality, nullptr);
    if (state == nullptr || error != nullptr)
        throw ToolFailure(exitcode::kInternal, std::string("cannot start the resampler: ") + soxr_strerror(error));
}

Resampler::~Resampler() {
    if (state != nullptr) soxr_delete(state);
}

// Appends to `out` without clearing it. The end of input is never signalled to soxr, so the last
// frames stay inside the filter until more input, such as the renderer's silence, pushes them out.
void Resampler::convert(const float* interleaved, long frames, std::vector<float>& out) {
    // Room for the expected output plus 64 spare frames: 4096 frames from 48000 to 44100 Hz give
    // 3763 + 64 = 3827.
    std::size_t capacity = static_cast<std::size_t>(static_cast<double>(frames) * ratio) + 64;
    buffer.resize(capacity * static_cast<std::size_t>(channelCount));
    for (;;) {
        std::size_t used = 0;
        std::size_t made = 0;
        soxr_error_t error =
            soxr_process(state, interleaved, static_cast<std::size_t>(frames), &used, buffer.data(), capacity, &made);
        if (error != nullptr) throw ToolFailure(exitcode::kInternal, std::string("resampler failed: ") + error);
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(made * channelCount));
        // soxr may take only part of the input, so the next pass resumes after the frames it used.
        interleaved += used * static_cast<std::size_t>(channelCount);
        frames -= static_cast<long>(used);
        // Done once the input is taken and the output did not fill the buffer.
        if (frames <= 0 && made < capacity) break;
        // Without this, a pass that neither takes nor makes frames would repeat forever.
        if (used == 0 && made == 0) break;
    }
}
