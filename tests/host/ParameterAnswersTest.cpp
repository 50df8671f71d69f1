// The parameter table, and what the built library tells a host of each row:
// its name, unit, text and whether it may be automated.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "parameters/Parameters.h"
#include "tests/support/LoadedEffect.h"
#include "tests/support/PluginLibrary.h"
#include "tests/support/RecordingHost.h"

namespace {

bool isPortSymbol(const std::string& symbol) {
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0]))) return false;
    for (char c : symbol)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Hosts save projects, programs and banks by index: the count and the
// positions of the rows are part of every file saved so far.
TEST(ParameterTable, KeepsFiftyEightRowsInIndexOrder) {
    EXPECT_EQ(kParameterCount, 58);
    for (std::int32_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(describeParameter(i).index, i);
    // The selection names any parameter.
    EXPECT_EQ(describeParameter(kParamSelection).maximum, static_cast<float>(kParameterCount - 1));
}

TEST(ParameterTable, EveryRowIsCompleteAndConsistent) {
    std::set<std::string> symbols, names;
    for (const ParameterDescription& row : kParameterTable) {
        SCOPED_TRACE(row.index);
        EXPECT_TRUE(isPortSymbol(row.symbol)) << row.symbol;
        EXPECT_TRUE(symbols.insert(row.symbol).second) << "symbol used twice: " << row.symbol;
        EXPECT_TRUE(names.insert(row.shortName).second) << "short name used twice: " << row.shortName;
        EXPECT_GT(std::strlen(row.name), 0u);
        EXPECT_GT(std::strlen(row.shortName), 0u);
        EXPECT_LE(std::strlen(row.shortName), 8u);
        EXPECT_LE(std::strlen(row.unit), 8u);
        EXPECT_LT(row.minimum, row.maximum);
        EXPECT_GE(row.defaultValue, row.minimum);
        EXPECT_LE(row.defaultValue, row.maximum);
        // The knob and its selection belong to the editor, 57 to no one; the rest shape the sound.
        const bool editors = row.index == kParamValue || row.index == kParamSelection;
        EXPECT_EQ(row.has(kEditorOnly), editors);
        EXPECT_EQ(row.has(kUnused), row.index == kParamSelected);
        EXPECT_EQ(row.has(kAutomatable), !editors && row.index != kParamSelected);
        // The normalized tempo follows from the tempo; a program stores the tempo.
        EXPECT_EQ(row.has(kStoredInPrograms), row.has(kAutomatable) && row.index != kParamTempoNorm);
        EXPECT_EQ(row.writeText == nullptr, editors || row.index == kParamSelected);
    }
}

class ParameterAnswers : public LoadedEffectTest {
protected:

    // The text a request writes, checked to stay within the interface's eight
    // characters and a terminator (hosts hand buffers of exactly that size).
    std::string text(std::int32_t opcode, std::int32_t index) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(effect->dispatcher(effect, opcode, index, 0, buffer, 0.0f), 0);
        const void* end = std::memchr(buffer, '\0', 9);
        EXPECT_NE(end, nullptr) << "opcode " << opcode << " index " << index << " wrote no terminator in 9 bytes";
        for (std::size_t i = 9; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '#') << "opcode " << opcode << " index " << index << " wrote byte " << i;
        return end == nullptr ? std::string() : std::string(buffer);
    }
    std::string shown(std::int32_t index, float value) {
        effect->setParameter(effect, index, value);
        return text(effGetParamDisplay, index);
    }
};

TEST_F(ParameterAnswers, NameUnitAndAutomationOfEveryRow) {
    for (const ParameterDescription& row : kParameterTable) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(text(effGetParamName, row.index), row.shortName);
        EXPECT_EQ(text(effGetParamLabel, row.index), row.unit);
        EXPECT_EQ(effect->dispatcher(effect, effCanBeAutomated, row.index, 0, nullptr, 0.0f),
                  row.has(kAutomatable) ? 1 : 0);
        text(effGetParamDisplay, row.index);
    }
    EXPECT_EQ(text(effGetParamName, 3), "Step 4");
    EXPECT_EQ(text(effGetParamName, kParamStepVolume + 2 * 15), "Vol 16");
    EXPECT_EQ(text(effGetParamName, kParamStepLength), "Step Len");
    EXPECT_EQ(text(effGetParamLabel, kParamTempo), "BPM");
    for (std::int32_t outside : {-1, kParameterCount, 1000}) {
        EXPECT_EQ(text(effGetParamName, outside), "");
        EXPECT_EQ(text(effGetParamLabel, outside), "");
        EXPECT_EQ(text(effGetParamDisplay, outside), "");
        EXPECT_EQ(effect->dispatcher(effect, effCanBeAutomated, outside, 0, nullptr, 0.0f), 0);
    }
}

// The editor's texts without their padding, at the bottom, the top and the
// default of each kind of row (default last, so the next row starts fresh).
TEST_F(ParameterAnswers, TextsAreTheEditorsAtTheEndsAndTheDefault) {
    const struct {
        std::int32_t index;
        const char *atMinimum, *atMaximum, *atDefault;
    } cases[] = {
        {kParamStepOn + 5, "off", "on", "off"},
        {kParamStepVolume + 2, "0", "99", "50"},
        {kParamStepPan + 8, "L99", "R99", "C"},
        {kParamTempoNorm, "50.0", "250.0", "120.0"},
        {kParamSampleTime, "0.100s", "8.000s", "1.500s"},
        {kParamFeedback, "0%", "99%", "30%"},
        {kParamSensitivity, "0", "99", "2"},
        {kParamTempo, "50.0", "250.0", "120.0"},
        {kParamShuffle, "0%", "98%", "0%"},
        {kParamStepLength, "1/16T", "2/4.", "2/8."},
        {kParamSelected, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const ParameterDescription& row = describeParameter(c.index);
        EXPECT_EQ(shown(c.index, row.minimum), c.atMinimum);
        EXPECT_EQ(shown(c.index, row.maximum), c.atMaximum);
        EXPECT_EQ(shown(c.index, row.defaultValue), c.atDefault);
    }
    // The knob shows what it edits; the selection names it.
    EXPECT_EQ(text(effGetParamDisplay, kParamSelection), "Vol 1");
    EXPECT_EQ(text(effGetParamDisplay, kParamValue), "50");
    effect->setParameter(effect, kParamSelection, static_cast<float>(kParamStepPan + 2));
    effect->setParameter(effect, kParamStepPan + 2, 0.2f);
    EXPECT_EQ(text(effGetParamDisplay, kParamSelection), "Pan 2");
    EXPECT_EQ(text(effGetParamDisplay, kParamValue), "L59");
    effect->setParameter(effect, kParamSelection, static_cast<float>(kParamFeedback));  // a slider: no knob text
    EXPECT_EQ(text(effGetParamDisplay, kParamSelection), "Feedback");
    EXPECT_EQ(text(effGetParamDisplay, kParamValue), "");
    effect->setParameter(effect, kParamSelection, 300.0f);
    EXPECT_EQ(text(effGetParamDisplay, kParamSelection), "");
    EXPECT_EQ(text(effGetParamDisplay, kParamValue), "");
}

TEST_F(ParameterAnswers, EveryProgramStartsAtTheTablesDefaults) {
    for (std::int32_t program = 0; program < kProgramCount; ++program) {
        effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
        for (const ParameterDescription& row : kParameterTable)
            EXPECT_EQ(effect->getParameter(effect, row.index), row.defaultValue)
                << "program " << program << " parameter " << row.index;
    }
}

}  // namespace
