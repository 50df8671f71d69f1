/*
 * Turns the calls a host makes through the record's function pointers into method calls on the
 * object behind the record. The constructor fills the record with the entries; each entry finds
 * its object again and passes the call on, and the dispatcher's requests are sorted by operation
 * code to small methods whose bodies here are mostly neutral defaults. In the other direction, the
 * object calls the host through a callback that may be null. The text formatters at the end share
 * one limit of eight characters and a terminator, so their buffers must hold nine bytes.
 */
#include "host/EffectBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/EditorBase.h"
#include "base/FloatingPointGuard.h"
#include "base/RecordVersion.h"
#if !defined(_WIN32)
#include "base/BlockEvents.h"
#include "platform/HostServices.h"

// One private request of our hosts, told apart by the key in its index.
static_assert(kHostServicesRequest == kPrivateRequest && kHostServicesKey != kBlockEventsKey);
#endif

namespace {

// Must stay exactly eight characters long, because writeFixed copies that many without looking for
// a terminator.
constexpr char kHugeText[] = " Huge!  ";
constexpr int kTextPlaces = 8;

// Each entry a host calls holds the floating-point guard for the whole call.
VstIntPtr PULSETRAIL_CALLBACK dispatchEntry(AEffect* effect, std::int32_t opcode, std::int32_t index, VstIntPtr value,
                                            void* pointer, float option) {
    // Declared first so that it is destroyed last: on effClose it still covers the deletion of the
    // object.
    const FloatingPointGuard guard;
    EffectBase* object = EffectBase::fromRecord(effect);
    const VstIntPtr answer = object->handleRequest(opcode, index, value, pointer, option);
    // The object is deleted only after handleRequest has returned, so onClose runs on a whole
    // object. The record goes with it, so the host's pointer is dead from here on, and the answer
    // is 1 in place of the 0 from handleRequest.
    if (opcode == effClose) {
        delete object;
        return 1;
    }
    return answer;
}

void PULSETRAIL_CALLBACK processEntry(AEffect* effect, float** inputs, float** outputs, std::int32_t frames) {
    const FloatingPointGuard guard(FloatingPointGuard::Work::audio);
    EffectBase::fromRecord(effect)->processBlock(inputs, outputs, frames);
}

void PULSETRAIL_CALLBACK processReplacingEntry(AEffect* effect, float** inputs, float** outputs, std::int32_t frames) {
    const FloatingPointGuard guard(FloatingPointGuard::Work::audio);
    EffectBase::fromRecord(effect)->processBlockReplacing(inputs, outputs, frames);
}

void PULSETRAIL_CALLBACK setParameterEntry(AEffect* effect, std::int32_t index, float value) {
    const FloatingPointGuard guard;
    EffectBase::fromRecord(effect)->writeParameter(index, value);
}

float PULSETRAIL_CALLBACK getParameterEntry(AEffect* effect, std::int32_t index) {
    const FloatingPointGuard guard;
    return EffectBase::fromRecord(effect)->readParameter(index);
}

void writeEmpty(char* text) {
    if (text != nullptr) text[0] = '\0';
}

// Writes nine bytes and checks nothing: callers must rule out a null text first and pass a fixed
// text of at least eight characters.
void writeFixed(char* text, const char* fixed) {
    std::memcpy(text, fixed, kTextPlaces);
    text[kTextPlaces] = '\0';
}

}  // namespace

EffectBase::EffectBase(HostCallback hostCallback, std::int32_t programCount, std::int32_t parameterCount)
    : editor(nullptr),
      sampleRate(44100.0f),
      hostCallback(hostCallback),
      programCount(programCount),
      parameterCount(parameterCount),
      currentProgram(0),
      blockSize(1024) {
    // Clears the reserved fields and the flags, so no capability is announced until one of the
    // announce methods sets its bit. It has to come before the assignments below, which it would
    // otherwise wipe out.
    std::memset(&record, 0, sizeof(record));
    record.magic = kEffectMagic;
    record.dispatcher = dispatchEntry;
    record.process = processEntry;
    record.setParameter = setParameterEntry;
    record.getParameter = getParameterEntry;
    record.processReplacing = processReplacingEntry;
    record.numPrograms = programCount;
    record.numParams = parameterCount;
    record.numInputs = 1;
    record.numOutputs = 2;
    record.ioRatio = 1.0f;
    record.object = this;
    record.uniqueID = kEffectUniqueId;
    record.version = kRecordVersion;
}

// The editor belongs to the effect, and deleting a null one does nothing.
EffectBase::~EffectBase() { delete editor; }

void EffectBase::writeParameter(std::int32_t, float) {}

float EffectBase::readParameter(std::int32_t) { return 0.0f; }

// Stores the value before the host hears of it, so a host that reads the parameter back from
// inside the callback meets the new state. The host is given the value as passed in, not as read
// back.
void EffectBase::writeParameterAndTellHost(std::int32_t index, float value) {
    writeParameter(index, value);
    if (hostCallback != nullptr) hostCallback(&record, audioMasterAutomate, index, 0, nullptr, value);
}

// Leaves the output buffers untouched, so an effect should announce replacing only when it
// supplies its own version.
void EffectBase::processBlockReplacing(float**, float**, std::int32_t) {}

VstIntPtr EffectBase::handleRequest(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* pointer,
                                    float option) {
    char* text = static_cast<char*>(pointer);
    switch (opcode) {
        case effOpen:
            onOpen();
            return 0;
        case effClose:
            onClose();
            return 0;
        case effSetProgram:
            // The range is tested at full pointer width before narrowing. On a 64-bit host
            // 4294967296 is refused here, whereas cutting it to 32 bits first would turn it into
            // program 0.
            if (value >= 0 && value < programCount) selectProgram(static_cast<std::int32_t>(value));
            return 0;
        case effGetProgram:
            return currentProgramIndex();
        // A host that passes no buffer gets nothing written rather than a crash.
        case effSetProgramName:
            if (text != nullptr) renameProgram(text);
            return 0;
        case effGetProgramName:
            if (text != nullptr) copyProgramName(text);
            return 0;
        case effGetParamLabel:
            if (text != nullptr) copyParameterUnit(index, text);
            return 0;
        case effGetParamDisplay:
            if (text != nullptr) copyParameterText(index, text);
            return 0;
        case effGetParamName:
            if (text != nullptr) copyParameterTitle(index, text);
            return 0;
        case effGetVu: {
            // Full scale 1.0 becomes 32767, and 0.5 gives 16383.5, answered as 16383. The tests
            // below come before the cast because converting a double that does not fit an integer
            // is undefined; not a number goes first, since it would fail both range comparisons.
            const double level = static_cast<double>(takeVuLevel()) * 32767.0;
            // Truncation toward zero; a level outside the integer range is held at its end.
            if (!(level == level)) return 0;
            if (level >= 2147483647.0) return 2147483647;
            // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the lowest
            // value cannot be spelled as one negated literal.
            if (level <= -2147483648.0) return -2147483647 - 1;
            return static_cast<std::int32_t>(level);
        }
        case effSetSampleRate:
            changeSampleRate(option);
            return 0;
        case effSetBlockSize:
            changeBlockSize(static_cast<std::int32_t>(value));
            return 0;
        case effMainsChanged:
            if (value == 0)
                onSuspend();
            else
                onResume();
            return 0;
        case effEditGetRect:
            // Here the host's pointer is the address of a rectangle pointer, not of a rectangle.
            if (editor == nullptr || pointer == nullptr) return 0;
            return editor->getRectangle(static_cast<EditorRectangle**>(pointer));
        case effEditOpen:
            if (editor == nullptr) return 0;
            return editor->open(pointer);
        case effEditClose:
            if (editor != nullptr) editor->close();
            return 0;
        case effEditIdle:
            if (editor != nullptr) editor->idle();
            return 0;
        case effIdentify:
            return kEffectIdentify;
#if !defined(_WIN32)
        // Our own hosts' way to the window layer linked into the library
        // (platform/HostServices.h); every other index or value answers 0.
        case kHostServicesRequest:
            if (index != kHostServicesKey || value != kHostServicesVersion) return 0;
            // The address travels in the answer itself, which works because VstIntPtr is as wide
            // as a pointer.
            return reinterpret_cast<VstIntPtr>(ptHostServices());
#endif
        // Codes without a case, such as effEditDraw, effEditKey or effGetEffectName, end here; 0
        // tells the host that nothing was done.
        default:
            return 0;
    }
}

void EffectBase::onOpen() {}
void EffectBase::onClose() {}
// Relaxed order makes the index itself free of torn reads between threads but orders nothing else:
// seeing a new index does not mean that other data written before it is visible.
std::int32_t EffectBase::currentProgramIndex() { return currentProgram.load(std::memory_order_relaxed); }
// Does not check the index; effSetProgram does so before calling, and any direct caller has to do
// the same.
void EffectBase::selectProgram(std::int32_t index) { currentProgram.store(index, std::memory_order_relaxed); }
void EffectBase::renameProgram(char* text) { writeEmpty(text); }
void EffectBase::copyProgramName(char* text) { writeEmpty(text); }
void EffectBase::copyParameterUnit(std::int32_t, char* text) { writeEmpty(text); }
void EffectBase::copyParameterText(std::int32_t, char* text) { writeEmpty(text); }
void EffectBase::copyParameterTitle(std::int32_t, char* text) { writeEmpty(text); }
float EffectBase::takeVuLevel() { return 0.0f; }
void EffectBase::changeSampleRate(float rate) { sampleRate = rate; }
void EffectBase::changeBlockSize(std::int32_t size) { blockSize = size; }
void EffectBase::onSuspend() {}
void EffectBase::onResume() {}
void EffectBase::assignUniqueId(std::int32_t id) { record.uniqueID = id; }
void EffectBase::assignInputCount(std::int32_t count) { record.numInputs = count; }
void EffectBase::assignOutputCount(std::int32_t count) { record.numOutputs = count; }

// Changes the one bit and keeps the others, so the announce methods can be called in any order and
// repeatedly.
void EffectBase::setFlag(std::int32_t bit, std::int16_t on) {
    if (on)
        record.flags |= bit;
    else
        record.flags &= ~bit;
}

void EffectBase::announceVu(std::int16_t flag) { setFlag(effFlagsHasVu, flag); }
void EffectBase::announceClip(std::int16_t flag) { setFlag(effFlagsHasClip, flag); }
void EffectBase::announceMono(std::int16_t flag) { setFlag(effFlagsCanMono, flag); }
void EffectBase::announceReplacing(std::int16_t flag) { setFlag(effFlagsCanReplacing, flag); }
void EffectBase::assignRealQualities(std::int32_t count) { record.realQualities = count; }
void EffectBase::assignOffQualities(std::int32_t count) { record.offQualities = count; }
void EffectBase::assignInitialDelay(std::int32_t delay) { record.initialDelay = delay; }
float EffectBase::currentSampleRate() { return sampleRate; }
std::int32_t EffectBase::currentBlockSize() { return blockSize; }

// Never answers 0: a missing callback and a host that answers 0 both count as version 1.
VstIntPtr EffectBase::askHostVersion() {
    if (hostCallback == nullptr) return 1;
    const VstIntPtr answer = hostCallback(&record, audioMasterVersion, 0, 0, nullptr, 0.0f);
    return answer == 0 ? 1 : answer;
}

VstIntPtr EffectBase::askHostCurrentId() {
    if (hostCallback == nullptr) return 0;
    return hostCallback(&record, audioMasterCurrentId, 0, 0, nullptr, 0.0f);
}

void EffectBase::giveHostIdle() {
    if (hostCallback != nullptr) hostCallback(&record, audioMasterIdle, 0, 0, nullptr, 0.0f);
}

// The host answers 0 for a connected pin.
std::int16_t EffectBase::isInputPinConnected(std::int32_t index) {
    // With no host to ask, the pin is taken as connected.
    if (hostCallback == nullptr) return 1;
    return hostCallback(&record, audioMasterPinConnected, index, 0, nullptr, 0.0f) == 0 ? 1 : 0;
}

// Differs from the input query only in the value argument, where 1 asks about an output and 0
// about an input.
std::int16_t EffectBase::isOutputPinConnected(std::int32_t index) {
    if (hostCallback == nullptr) return 1;
    return hostCallback(&record, audioMasterPinConnected, index, 1, nullptr, 0.0f) == 0 ? 1 : 0;
}

// Shows a linear gain as 20 times its base-ten logarithm: 1 gives "0.000000" and 10 gives
// "20.00000". Zero and negative gains have no logarithm and get a fixed text.
void EffectBase::formatDecibels(float value, char* text) {
    if (text == nullptr) return;
    // Not a number goes by the quiet test first, the ordered one would raise invalid.
    if (value != value || value <= 0.0f) {
        writeFixed(text, "   -\xB0   ");
        return;
    }
    formatReal(static_cast<float>(20.0 * std::log10(static_cast<double>(value))), text);
}

// Takes a period in samples and shows its frequency: 100 samples at 44100 give "441.0000". A
// period of zero is shown as 0 instead of being divided by.
void EffectBase::formatHertz(float samples, char* text) {
    if (samples == 0.0f) {
        formatReal(0.0f, text);
        return;
    }
    formatReal(static_cast<float>(static_cast<double>(currentSampleRate()) / samples), text);
}

// 441 samples at a rate of 44100 are 10 ms, shown as "10.00000".
void EffectBase::formatMilliseconds(float samples, char* text) {
    formatReal(static_cast<float>(static_cast<double>(samples) * 1000.0 / currentSampleRate()), text);
}

// Fills the eight places with sign, integer digits, point and as many decimals as still fit,
// cutting rather than rounding: 1234.5 gives "1234.500" and -2.5 gives "-2.50000".
void EffectBase::formatReal(float value, char* text) {
    if (text == nullptr) return;
    double v = value;
    // Not a number has no digits to show; it gets a fixed text of its own.
    if (v != v) {
        writeFixed(text, "  NaN   ");
        return;
    }
    const bool negative = v < 0.0;
    // The largest integer that fits: eight nines, or seven when the minus sign takes a place.
    // Infinities exceed it as well and end as the huge text.
    double limit = 99999999.0;
    if (negative) {
        v = -v;
        limit = 9999999.0;
    }
    if (v > limit) {
        writeFixed(text, kHugeText);
        return;
    }
    // Integer parts wider than the field (10,000,000 and up, or 1,000,000 and up
    // when negative) but within the limit: the whole integer without a point,
    // which fills the eight places exactly.
    if (v >= (negative ? 1000000.0 : 10000000.0)) {
        // Floor cuts the fraction before the format can round it: -1234567.5 becomes "-1234567",
        // not "-1234568".
        std::snprintf(text, kTextPlaces + 1, negative ? "-%.0f" : "%.0f", std::floor(v));
        return;
    }

    // Holds the integer digits, lowest first and without a terminator. Seven is the most it gets,
    // since places starts at 1 or 2 and the loop stops at eight.
    char digits[kTextPlaces];
    int digitCount = 0;
    int places = negative ? 2 : 1;  // the sign and the point
    double integer = std::floor(v);
    // Runs at least once, so that 0 still yields a digit. The quotient keeps its fraction and the
    // cast drops it: 123 gives 3, then 12.3 gives 2, then 1.23 gives 1.
    do {
        digits[digitCount++] = static_cast<char>('0' + static_cast<int>(std::fmod(integer, 10.0)));
        integer = integer / 10.0;
        ++places;
    } while (integer >= 1.0 && places < kTextPlaces);

    int length = 0;
    if (negative) text[length++] = '-';
    while (digitCount > 0) text[length++] = digits[--digitCount];
    text[length++] = '.';

    // Seven integer digits and the point already fill the field, so 1234567.5 ends as "1234567."
    // with no decimals.
    if (places < kTextPlaces) {
        const int n = kTextPlaces - places;
        // Shifts the decimals into an integer and writes them from the right, which keeps leading
        // zeros: for 20.0625 five places remain, 6250 is left to write, and the text becomes
        // "20.06250".
        double fraction = std::fmod(v, 1.0) * std::pow(10.0, n);
        for (int k = n - 1; k >= 0; --k) {
            text[length + k] = static_cast<char>('0' + static_cast<int>(std::fmod(fraction, 10.0)));
            fraction = fraction / 10.0;
        }
        length += n;
    }
    text[length] = '\0';
}

// Right-aligns in seven places, so 42 gets five leading spaces; an eight-digit number uses the
// full width.
void EffectBase::formatInteger(std::int32_t value, char* text) {
    if (text == nullptr) return;
    if (value >= 100000000) {
        writeFixed(text, kHugeText);
        return;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%7d", static_cast<int>(value));
    // Keeps the copy below within nine bytes; a shorter text ends at its own earlier terminator.
    buffer[kTextPlaces] = '\0';
    std::memcpy(text, buffer, std::strlen(buffer) + 1);
}
