#include "tools/PluginSetup.h"

#include "tools/InstallLayout.h"
#include "tools/PresetTransfer.h"
#include "tools/ToolFailure.h"

bool PluginSetup::takeOption(CommandLine& line) {
    std::string value;
    if (line.option("--plugin", value)) {
        path = value;
    } else if (line.option("--program", value)) {
        program = static_cast<std::int32_t>(CommandLine::wholeNumber("--program", value, 0, 7));
    } else if (line.option("--preset", value)) {
        // "factory" is the bank installed with the tool; ./factory names a file of that name.
        presetPath = value == "factory" ? factoryBankPath() : value;
    } else if (line.option("--set", value)) {
        settings.push_back(value);
    } else {
        return false;
    }
    return true;
}

void PluginSetup::parseSettings() {
    writes.clear();
    for (const std::string& setting : settings)
        for (const parameters::Write& write : parameters::parseSetting(setting)) writes.push_back(write);
    if (!presetPath.empty()) preset = preset::readFile(presetPath);
}

std::unique_ptr<PluginHost> PluginSetup::load(float sampleRate) const {
    auto plugin = std::make_unique<PluginHost>(path.empty() ? PluginHost::defaultPath() : path);
    plugin->open(sampleRate);
    if (program >= 0) {
        if (program >= plugin->programCount())
            throw ToolFailure(exitcode::kUsage, "--program " + std::to_string(program) + ": the plug-in has " +
                                                    std::to_string(plugin->programCount()) + " programs (0.." +
                                                    std::to_string(plugin->programCount() - 1) + ")");
        plugin->selectProgram(program);
    }
    if (preset) preset::restore(*plugin, *preset, program);
    for (const parameters::Write& write : writes) {
        if (write.index >= plugin->parameterCount())
            throw ToolFailure(exitcode::kUsage, "--set: the plug-in has no parameter " + std::to_string(write.index) +
                                                    " (it has " + std::to_string(plugin->parameterCount()) + ")");
        plugin->setParameter(write.index, write.value);
    }
    return plugin;
}

std::string PluginSetup::describe() const {
    std::string text = "program " + std::to_string(program < 0 ? 0 : program);
    if (!presetPath.empty()) text += " --preset " + presetPath;
    for (const std::string& setting : settings) text += " --set " + setting;
    return text;
}
