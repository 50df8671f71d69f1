/*
 * Drives an effect through the functions in its record and closes it at the end. The entry runs
 * while the harness's own host, a member declared ahead of the record, is already current on this
 * thread, so calls made during construction are recorded. That host also outlives the destructor
 * body and so receives calls made during effClose.
 */
#include "tests/support/EffectHarness.h"

#include <algorithm>

EffectHarness::EffectHarness(AEffect* (*entry)(HostCallback)) { record = entry(RecordingHost::callback); }

EffectHarness::~EffectHarness() {
    if (record != nullptr) record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
}

EffectHarness::Output EffectHarness::process(const std::vector<float>& input, int block, float preset) {
    Output out;
    out.left.assign(input.size(), preset);
    out.right.assign(input.size(), preset);
    std::vector<float> in(static_cast<std::size_t>(block));
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    // The last block may be short: 10 samples in blocks of 4 run as 4, 4 and 2. `block` must be at
    // least 1.
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(block)) {
        const std::size_t n = std::min(input.size() - start, static_cast<std::size_t>(block));
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(start), n, in.begin());
        // Hands the effect the preset values, so a test can tell adding to the outputs from
        // overwriting them.
        std::copy_n(out.left.begin() + static_cast<std::ptrdiff_t>(start), n, left.begin());
        std::copy_n(out.right.begin() + static_cast<std::ptrdiff_t>(start), n, right.begin());
        float* inputs[1] = {in.data()};
        float* outputs[2] = {left.data(), right.data()};
        record->process(record, inputs, outputs, static_cast<std::int32_t>(n));
        std::copy_n(left.begin(), n, out.left.begin() + static_cast<std::ptrdiff_t>(start));
        std::copy_n(right.begin(), n, out.right.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return out;
}
