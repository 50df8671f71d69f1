// The plug-in's parameters as a musician knows them: their names and ranges
// (the parameter table's), the texts its editor shows, and the NAME=VALUE
// settings of the command line in those units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parameters/Parameters.h"

namespace parameters {

// "Step 1", "Pan 3", "BPM", ...: the table's names; steps are counted 1..16 as on the panel.
std::string name(std::int32_t index);

// The --set key of a parameter: its table symbol with '_' written as '-'
// ("step1", "volume3", "sample-time").
std::string settingKey(std::int32_t index);

// The text a musician sees for the value, as the editor shows it (without the
// blanks that pad it in the editor's boxes). `values` holds every parameter's value, which
// parameter 48 needs because it shows the selected parameter.
std::string shownAs(std::int32_t index, const std::vector<float>& values);

// The editor's texts, one per kind of value, without the blanks that pad them
// ("L 2" reads "L2").
std::string volumeText(float value);
std::string panText(float value);
std::string stepLengthText(float value);

// "tempo 120.0 BPM, steps x..x..x...x..x.., step length 3/16, ..." for the
// settings that shape a render, from every parameter's value.
std::string settingsLine(const std::vector<float>& values);

struct Write {
    std::int32_t index;
    float value;
};

// Parses one --set argument into the writes it stands for, in order; throws
// ToolFailure (usage) naming the valid names or the valid range.
std::vector<Write> parseSetting(const std::string& setting);

// The lines of `render --help` that describe the settings.
std::string settingsHelp();

// Whether `name` is the name of a setting (tempo, steps, volume3, ...), and a
// value that shows how it is given ("120" for tempo).
bool isSettingName(const std::string& name);
std::string exampleValue(const std::string& name);
// Every setting name, for suggestions.
std::vector<std::string> settingNames();

}  // namespace parameters
