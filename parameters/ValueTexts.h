// The texts the editor's boxes and cells show for a value, padded as they are
// drawn. The command-line host prints the same texts, so they live here once.
// The arithmetic is part of the text: single precision where it says so.
#pragma once

#include <cstddef>
#include <cstdio>

#include "parameters/StepLengths.h"
#include "parameters/ValueScales.h"

// A step button has no text; a host shows whether the step plays (exactly 1.0).
inline void writeStepOnText(float value, char* text, std::size_t size) {
    std::snprintf(text, size, "%s", value == 1.0f ? "on" : "off");
}

// A VOL cell: 0..99.
inline void writeVolumeText(float value, char* text, std::size_t size) {
    std::snprintf(text, size, "%2.0f", 99.0 * static_cast<double>(value));
}

// A PAN cell: L99..C..R99. Comparisons and the product are single precision;
// the centre zone is open at both ends, so 0.49 and 0.51 themselves read L 2
// and R 2.
inline void writePanText(float value, char* text, std::size_t size) {
    if (value < 0.51f && value > 0.49f) {
        std::snprintf(text, size, "C");
    } else if (value < 0.5f) {
        const float amount = (0.5f - value) * 198.0f;
        std::snprintf(text, size, "L%2.0f", static_cast<double>(amount));
    } else {
        const float amount = (value - 0.5f) * 198.0f;
        std::snprintf(text, size, "R%2.0f", static_cast<double>(amount));
    }
}

// The shuffle box, in percent.
inline void writeShuffleText(float value, char* text, std::size_t size) {
    std::snprintf(text, size, "%2.0f%%", 0.05 + 99.0 * static_cast<double>(value));
}

// The step-length box: the multiple and the note value.
inline void writeStepLengthText(float value, char* text, std::size_t size) {
    const double selector = shownStepLengthSelector(value);
    const StepLengthRow& row = stepLengthRowFor(selector);
    std::snprintf(text, size, "%2.0f/%s", selector - row.base, row.note);
}

// The slider boxes; double precision on the value read as a float.
inline void writeTempoText(float value, char* text, std::size_t size) {
    std::snprintf(text, size, "%3.1f", static_cast<double>(value));
}

// The tempo the normalized tempo plays, as the BPM box shows it.
inline void writeTempoNormalizedText(float value, char* text, std::size_t size) {
    writeTempoText(tempoFromNormalized(value), text, size);
}

inline void writeSampleTimeText(float value, char* text, std::size_t size) {
    std::snprintf(text, size, "%1.3fs", sampleTimeSeconds(value));
}

inline void writeFeedbackText(float value, char* text, std::size_t size) {
    std::snprintf(text, size, "%2.0f%%", 99.0 * static_cast<double>(value));
}

inline void writeSensitivityText(float value, char* text, std::size_t size) {
    std::snprintf(text, size, "%2.0f", 99.0 * static_cast<double>(value));
}

// `shown` without its blanks, cut to size - 1 characters ("L 2" reads "L2").
inline void copyWithoutBlanks(const char* shown, char* text, std::size_t size) {
    if (size == 0) return;
    std::size_t length = 0;
    for (const char* c = shown; *c != '\0' && length + 1 < size; ++c)
        if (*c != ' ') text[length++] = *c;
    text[length] = '\0';
}

// `shown` cut to size - 1 characters.
inline void copyCutText(const char* shown, char* text, std::size_t size) {
    if (size == 0) return;
    std::size_t length = 0;
    while (shown[length] != '\0' && length + 1 < size) {
        text[length] = shown[length];
        ++length;
    }
    text[length] = '\0';
}
