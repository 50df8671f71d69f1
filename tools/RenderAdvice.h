// What the tool says after a render besides its summary: why a render holds
// no echo and what to change, what was odd about the input, what clipped.
#pragma once

#include <string>

#include "tools/Renderer.h"
#include "tools/SoundFiles.h"

// Warns when the render holds no echo: no step on, or no onset fired (with
// the loudest block against the threshold, and what would make one fire).
void warnAboutSilence(const RenderReport& report, const RenderOptions& options, int channels);

// Warns when the input ended before it should have: a decoder that gave up on
// damaged data, fewer frames than the header announces, or an unmarked end.
void warnAboutInput(const RenderReport& report);

// What to do about samples clipped in an integer format: lower the levels, or
// keep them in a format that holds floats.
std::string clippingAdvice(const RenderReport& report, const OutputFormat& format, const std::string& outputPath);
