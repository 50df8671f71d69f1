#include "tools/Resampler.h"

#include <string>

#include "tools/ToolFailure.h"

Resampler::Resampler(double fromRate, double toRate, int channels)
    : ratio(toRate / fromRate), channelCount(channels) {
    if (src_is_valid_ratio(ratio) == 0)
        throw ToolFailure(exitcode::kInput, "cannot convert between " + std::to_string(static_cast<long>(fromRate)) +
                                                " and " + std::to_string(static_cast<long>(toRate)) + " Hz");
    int error = 0;
    state = src_new(SRC_SINC_BEST_QUALITY, channels, &error);
    if (state == nullptr)
        throw ToolFailure(exitcode::kInternal, std::string("cannot start the resampler: ") + src_strerror(error));
}

Resampler::~Resampler() {
    if (state != nullptr) src_delete(state);
}

void Resampler::convert(const float* interleaved, long frames, std::vector<float>& out) {
    long capacity = static_cast<long>(static_cast<double>(frames) * ratio) + 64;
    buffer.resize(static_cast<std::size_t>(capacity * channelCount));
    while (frames > 0) {
        SRC_DATA data{};
        data.data_in = interleaved;
        data.input_frames = frames;
        data.data_out = buffer.data();
        data.output_frames = capacity;
        data.src_ratio = ratio;
        data.end_of_input = 0;
        int error = src_process(state, &data);
        if (error != 0)
            throw ToolFailure(exitcode::kInternal, std::string("resampler failed: ") + src_strerror(error));
        out.insert(out.end(), buffer.begin(), buffer.begin() + data.output_frames_gen * channelCount);
        interleaved += data.input_frames_used * channelCount;
        frames -= data.input_frames_used;
        if (data.input_frames_used == 0 && data.output_frames_gen == 0) break;
    }
}
