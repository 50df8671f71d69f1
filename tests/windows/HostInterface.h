// The plug-in interface as a host sees it, written from the host's side and
// kept apart from the plug-in's own headers, so that a mistake in those cannot
// hide itself here. The record is read as raw bytes at the interface's offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32) && !defined(_WIN64)
#define HOST_CDECL __cdecl
#else
#define HOST_CDECL
#endif

namespace host {

struct Record;  // never dereferenced as a struct: see Layout

using Callback = std::intptr_t(HOST_CDECL*)(Record* effect, std::int32_t opcode, std::int32_t index,
                                            std::intptr_t value, void* pointer, float option);
using Dispatcher = Callback;
using Process = void(HOST_CDECL*)(Record* effect, float** inputs, float** outputs, std::int32_t frames);
using SetParameter = void(HOST_CDECL*)(Record* effect, std::int32_t index, float value);
using GetParameter = float(HOST_CDECL*)(Record* effect, std::int32_t index);
using MainEntry = Record*(HOST_CDECL*)(Callback callback);

// Byte offsets of the record's fields. On 32-bit systems every field is 4 bytes
// and the record 144; 64-bit hosts make the addresses, the five functions and the
// two reserved words pointer-wide and align them naturally.
struct Layout {
    std::size_t magic, dispatcher, process, setParameter, getParameter;
    std::size_t numPrograms, numParams, numInputs, numOutputs, flags, resvd1, resvd2;
    std::size_t initialDelay, realQualities, offQualities, ioRatio, object, user;
    std::size_t uniqueID, version, processReplacing, future, size;
};

constexpr Layout kLayout32{0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C,
                           0x30, 0x34, 0x38, 0x3C, 0x40, 0x44, 0x48, 0x4C, 0x50, 0x54, 144};
constexpr Layout kLayout64{0x00, 0x08, 0x10, 0x18, 0x20, 0x28, 0x2C, 0x30, 0x34, 0x38, 0x40, 0x48,
                           0x50, 0x54, 0x58, 0x5C, 0x60, 0x68, 0x70, 0x74, 0x78, 0x80, 192};
constexpr Layout kLayout = sizeof(void*) == 4 ? kLayout32 : kLayout64;

// Operation codes of the dispatcher and of the host callback.
enum : std::int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,
    effCanBeAutomated = 26,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
};
enum : std::int32_t { audioMasterAutomate = 0, audioMasterVersion = 1 };

// Four-character codes, most significant byte first.
constexpr std::int32_t fourCharacters(const char (&text)[5]) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(text[0]) << 24) |
                                     (static_cast<std::uint32_t>(text[1]) << 16) |
                                     (static_cast<std::uint32_t>(text[2]) << 8) | static_cast<std::uint32_t>(text[3]));
}

// Our own hosts' private request for the report of each block's onset and
// booked taps: opcode 'PtHS', the key 'Evts' in the index, the version in the
// value. The report's fields at their byte offsets, the same in every build.
namespace blockevents {
constexpr std::int32_t kVersion = 1;
constexpr std::size_t kSize = 296;
constexpr std::size_t kSizeField = 0, kVersionField = 4, kBlockStart = 8, kFrames = 16, kOnset = 20, kLevel = 24,
                      kThreshold = 28, kTapCount = 32, kTaps = 40;
// One booked tap: step 1..16, its offset in samples from the block's start, gain and pan.
constexpr std::size_t kTapBytes = 16, kTapStep = 0, kTapOffset = 4, kTapGain = 8, kTapPan = 12;
}  // namespace blockevents

// The editor's rectangle as the plug-in hands it over: four 16-bit values.
struct EditorRect {
    std::int16_t top, left, bottom, right;
};

template <class T>
T readField(const Record* record, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

// One plug-in instance, driven only through the functions its record holds.
class Plugin {
public:
    explicit Plugin(Record* record) : record(record) {}

    Record* get() const { return record; }
    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* pointer = nullptr, float option = 0.0f) const {
        return readField<Dispatcher>(record, kLayout.dispatcher)(record, opcode, index, value, pointer, option);
    }
    void setParameter(std::int32_t index, float value) const {
        readField<SetParameter>(record, kLayout.setParameter)(record, index, value);
    }
    float getParameter(std::int32_t index) const {
        return readField<GetParameter>(record, kLayout.getParameter)(record, index);
    }
    void process(float** inputs, float** outputs, std::int32_t frames) const {
        readField<Process>(record, kLayout.process)(record, inputs, outputs, frames);
    }
    // Answers what the dispatcher answered (1 expected); the record is gone after.
    std::intptr_t close() {
        const std::intptr_t answer = dispatch(effClose);
        record = nullptr;
        return answer;
    }

private:
    Record* record;
};

inline std::uint32_t floatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace host
