/*
 * Words the warnings and hints that follow a render, working from the figures in its report.
 * Silence is explained from the outside in: first whether onsets are known at all, then whether a
 * step is on, then why no block reached the threshold, which remedies answers with changes that
 * fit the block length and level. Input warnings and clipping advice are independent of that path.
 * Nothing here alters the render or its files.
 */
#include "tools/RenderAdvice.h"

#include <cmath>
#include <cstdio>

#include "parameters/ValueScales.h"
#include "tools/Console.h"

namespace {

std::string formatted(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// What would make a block fire, given that none did.
std::string remedies(const RenderReport& report, const RenderOptions& options, int channels) {
    // Sensitivity 0 gives the lowest threshold there is. A block shorter than that cannot fire at
    // any setting, so this case is settled before the threshold in force is looked at.
    const double lowest = onsetArmLevel(0.0f);
    const double threshold = report.onsetThreshold;
    const double block = report.blockSize;
    // A block of full-scale samples sums to its length, no more.
    if (block < lowest)
        return "a block of " + formatted("%.0f", block) + " samples sums to at most " + formatted("%.0f", block) +
               ", so it can never reach even the lowest threshold (" + formatted("%.0f", lowest) +
               ", at sensitivity 0); use --block " + formatted("%.0f", lowest) + " or more";
    std::string advice;
    // Puts a comma before each remedy but the first, so the branches below can add theirs in any
    // combination.
    auto add = [&advice](const std::string& remedy) { advice += (advice.empty() ? "" : ", ") + remedy; };
    if (block < threshold) {
        // This is the threshold formula solved for the sensitivity. With a lowest level of 28, a
        // block of 128 gives (128 - 28) / 400 = 0.25, or 24.75 on the 99 scale; rounding down to
        // 24% keeps the threshold within the block's reach.
        add("a block of " + formatted("%.0f", block) + " samples sums to at most " + formatted("%.0f", block) +
            ", under this threshold: lower the sensitivity (to at most " +
            formatted("%.0f%%", std::floor((block - lowest) / 400.0 * 99.0)) + ") or use a longer --block");
    } else {
        if (threshold > lowest) add("lower the sensitivity");
        // Digital silence has no level to raise, and the ratio below needs a divisor above zero. A
        // threshold of 100 against a loudest block of 50 needs 6.02 dB; the added 0.05 and the
        // rounding up make that 7.
        if (report.loudestBlock > 0.0f) {
            // Whole decibels, rounded up: the gain that brings the loudest block to the threshold.
            double needed = std::ceil(20.0 * std::log10(threshold / report.loudestBlock) + 0.05);
            add("raise the input with --gain " + formatted("%.0f", needed) +
                " (it brings the loudest block to the "
                "threshold)");
        }
        if (block < 1024) add("use a longer --block (the level is a sum over the block)");
    }
    // A negative channel stands for the mix. A sound in just one of two channels reaches the mix
    // at half its level, so picking its channel can be enough to fire.
    if (channels > 1 && options.inputChannel < 0)
        add("pick one channel with --input-channel (the mix averages " + std::to_string(channels) + " channels)");
    return advice;
}

}  // namespace

// The steps are checked before the onsets, since with no step on even a fired onset would leave no
// echo and advice on levels would miss the point.
void warnAboutSilence(const RenderReport& report, const RenderOptions& options, int channels) {
    if (!report.onsetsKnown) return;
    if (!report.anyStepOn) {
        console::warning(
            "no step is on, so the render holds no echo (turn steps on, e.g. --set steps=x...x...x...x...)");
        return;
    }
    if (report.onsets > 0) return;
    char text[200];
    std::snprintf(text, sizeof text,
                  "no onset fired: the loudest input block of %d samples judged sums to %.1f, under the onset "
                  "threshold of %.1f; ",
                  report.blockSize, static_cast<double>(report.loudestBlock),
                  static_cast<double>(report.onsetThreshold));
    console::warning(text + remedies(report, options, channels));
}

// At most one warning is given, the most specific first: a decoder's own complaint outranks a
// short frame count, and a missing end mark is mentioned only when neither applies.
void warnAboutInput(const RenderReport& report) {
    const std::string read = std::to_string(report.framesIn) + " frames";
    if (!report.damage.empty()) {
        // The header's count is quoted only when it promises more than was read; otherwise it
        // would explain nothing.
        std::string of = report.framesAnnounced > report.framesIn
                             ? " of the " + std::to_string(report.framesAnnounced) + " its header announces"
                             : "";
        console::warning("the decoder stopped after " + read + of + " (" + report.damage +
                         "); the file looks damaged or truncated, and the render holds what decoded");
    } else if (report.framesAnnounced > report.framesIn) {
        console::warning("ended after " + std::to_string(report.framesIn) + " of the " +
                         std::to_string(report.framesAnnounced) +
                         " frames its header announces; it looks truncated, and the render holds what was there");
    } else if (!report.endMarked && report.framesIn > 0) {
        console::warning("ended after " + read +
                         " without the mark a complete stream ends with; it looks truncated, and the render holds "
                         "what was there");
    }
}

// Call it only when samples were clipped, as adviseOnRender does: the peak goes into a logarithm.
// A peak of 2.0 is shown as +6.0 dBFS, and the same 6.0 dB is how far to lower the levels.
std::string clippingAdvice(const RenderReport& report, const OutputFormat& format, const std::string& outputPath) {
    char text[320];
    double over = 20.0 * std::log10(static_cast<double>(report.peak));
    std::snprintf(text, sizeof text,
                  "%lld samples above 0 dBFS were clipped in %s (the peak was %+.1f dBFS); lower the levels "
                  "with --wet DB and --dry DB (by %.1f dB to fit)",
                  static_cast<long long>(report.clippedSamples), format.description.c_str(), over, over);
    std::string advice = text;
    if (format.holdsFloat) return advice + ", or keep them with --bits 32f";
    if (outputPath == "-")
        return advice + ", or keep them in a format that holds floats: --format wav (aiff, caf, w64) with --bits 32f";
    // A dot counts as the start of an extension only after the last slash: "out.d/take.flac"
    // suggests "out.d/take.wav", while "out.d/take" keeps its whole path and suggests
    // "out.d/take.wav" too.
    std::size_t dot = outputPath.rfind('.');
    std::size_t slash = outputPath.rfind('/');
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string stem = hasExtension ? outputPath.substr(0, dot) : outputPath;
    return advice + ", or keep them in a format that holds floats: " + stem +
           ".wav (.aiff, .caf, .w64) with --bits 32f";
}
