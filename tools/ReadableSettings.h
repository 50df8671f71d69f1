// --set arguments as a musician writes them ("feedback=29%", "tempo=100",
// "sample-time=0.18s", "pan5=L60", "steps=x...|x...|....|....") that still give
// back exactly the value they stand for: as many decimals as that takes, the
// index form ("49=55") only where the value has no musician's unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace parameters {

// The most readable setting that gives parameter `index` exactly `value`.
std::string readableSetting(std::int32_t index, float value);

// The settings that turn the parameters `from` into `to` (all 58 values of
// each) where they shape the sound: the steps as one pattern, then the tempo,
// sample time, feedback, sensitivity, shuffle and step length, then each step's
// volume and pan; nothing for what is the same.
std::vector<std::string> readableChanges(const std::vector<float>& from, const std::vector<float>& to);

}  // namespace parameters
