// One line that tells what a program does, from its parameter values: which
// steps sound, how their volumes and pans run, the echo and the capture.
#pragma once

#include <string>
#include <vector>

// "7 taps fading, centred, x.x.x..; echo 1/8 at 20% feedback, 0.300 s captures"
// from all 58 values.
std::string describeProgram(const std::vector<float>& values);
