// The host record of the VST 1.0 plug-in interface, written from the interface's
// published layout. On 32-bit targets it is exactly 144 bytes with every field
// 4 bytes wide. On 64-bit targets the addresses, the five entry functions, the
// two reserved words and the dispatcher's and callback's `value` argument and
// answer are pointer-wide, which is what 64-bit hosts speak.
#pragma once

#include <cstddef>
#include <cstdint>

struct AEffect;

// Pointer-wide integer of the interface: 32 bits on 32-bit targets, 64 on 64-bit.
using VstIntPtr = std::intptr_t;

#if defined(_WIN32) && !defined(_WIN64)
#define PULSETRAIL_CALLBACK __cdecl
#else
#define PULSETRAIL_CALLBACK
#endif

using HostCallback = VstIntPtr(PULSETRAIL_CALLBACK*)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                                     VstIntPtr value, void* pointer, float option);
using DispatcherFunction = VstIntPtr(PULSETRAIL_CALLBACK*)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                                           VstIntPtr value, void* pointer, float option);
using ProcessFunction = void(PULSETRAIL_CALLBACK*)(AEffect* effect, float** inputs, float** outputs,
                                                   std::int32_t frames);
using SetParameterFunction = void(PULSETRAIL_CALLBACK*)(AEffect* effect, std::int32_t index, float value);
using GetParameterFunction = float(PULSETRAIL_CALLBACK*)(AEffect* effect, std::int32_t index);

struct AEffect {
    std::int32_t magic;
    DispatcherFunction dispatcher;
    ProcessFunction process;
    SetParameterFunction setParameter;
    GetParameterFunction getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    std::int32_t uniqueID;
    std::int32_t version;
    ProcessFunction processReplacing;
    char future[60];
};

// Record values and bits.
constexpr std::int32_t kEffectMagic = 0x56737450;     // 'VstP'
constexpr std::int32_t kEffectUniqueId = 0x4E6F4566;  // 'NoEf'
constexpr std::int32_t kEffectIdentify = 0x4E764566;  // 'NvEf', answer to effIdentify
constexpr std::int32_t effFlagsHasEditor = 1;
constexpr std::int32_t effFlagsHasClip = 2;
constexpr std::int32_t effFlagsHasVu = 4;
constexpr std::int32_t effFlagsCanMono = 8;
constexpr std::int32_t effFlagsCanReplacing = 16;

// Host operation codes, handled by the dispatcher.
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
};

// Requests of the interface's later versions that hosts of today make and
// that this effect answers: whether a parameter may be automated (answer 1 or
// 0), and the effect's, its maker's and its product's names, written into the
// host's buffer (at most 32, 64 and 64 bytes with the terminator).
enum : std::int32_t {
    effCanBeAutomated = 26,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
};
// Parameter names, units and texts hold at most this many characters and a
// terminator: some hosts hand buffers of exactly that size.
constexpr std::size_t kParameterTextPlaces = 8;
constexpr std::size_t kEffectNameBytes = 32;
constexpr std::size_t kVendorStringBytes = 64;
constexpr std::size_t kProductStringBytes = 64;

// Operation codes of the host callback that the effect calls.
enum : std::int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
};

#define PULSETRAIL_CHECK_OFFSET(field, offset) \
    static_assert(offsetof(AEffect, field) == (offset), "AEffect." #field " is misplaced")

#if UINTPTR_MAX == 0xFFFFFFFFu
// The interface's 144-byte layout.
PULSETRAIL_CHECK_OFFSET(magic, 0x00);
PULSETRAIL_CHECK_OFFSET(dispatcher, 0x04);
PULSETRAIL_CHECK_OFFSET(process, 0x08);
PULSETRAIL_CHECK_OFFSET(setParameter, 0x0C);
PULSETRAIL_CHECK_OFFSET(getParameter, 0x10);
PULSETRAIL_CHECK_OFFSET(numPrograms, 0x14);
PULSETRAIL_CHECK_OFFSET(numParams, 0x18);
PULSETRAIL_CHECK_OFFSET(numInputs, 0x1C);
PULSETRAIL_CHECK_OFFSET(numOutputs, 0x20);
PULSETRAIL_CHECK_OFFSET(flags, 0x24);
PULSETRAIL_CHECK_OFFSET(resvd1, 0x28);
PULSETRAIL_CHECK_OFFSET(resvd2, 0x2C);
PULSETRAIL_CHECK_OFFSET(initialDelay, 0x30);
PULSETRAIL_CHECK_OFFSET(realQualities, 0x34);
PULSETRAIL_CHECK_OFFSET(offQualities, 0x38);
PULSETRAIL_CHECK_OFFSET(ioRatio, 0x3C);
PULSETRAIL_CHECK_OFFSET(object, 0x40);
PULSETRAIL_CHECK_OFFSET(user, 0x44);
PULSETRAIL_CHECK_OFFSET(uniqueID, 0x48);
PULSETRAIL_CHECK_OFFSET(version, 0x4C);
PULSETRAIL_CHECK_OFFSET(processReplacing, 0x50);
PULSETRAIL_CHECK_OFFSET(future, 0x54);
static_assert(sizeof(AEffect) == 144, "AEffect must be 144 bytes on 32-bit targets");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
// The same fields, pointer-wide where they hold addresses, naturally aligned.
PULSETRAIL_CHECK_OFFSET(magic, 0x00);
PULSETRAIL_CHECK_OFFSET(dispatcher, 0x08);
PULSETRAIL_CHECK_OFFSET(process, 0x10);
PULSETRAIL_CHECK_OFFSET(setParameter, 0x18);
PULSETRAIL_CHECK_OFFSET(getParameter, 0x20);
PULSETRAIL_CHECK_OFFSET(numPrograms, 0x28);
PULSETRAIL_CHECK_OFFSET(numParams, 0x2C);
PULSETRAIL_CHECK_OFFSET(numInputs, 0x30);
PULSETRAIL_CHECK_OFFSET(numOutputs, 0x34);
PULSETRAIL_CHECK_OFFSET(flags, 0x38);
PULSETRAIL_CHECK_OFFSET(resvd1, 0x40);
PULSETRAIL_CHECK_OFFSET(resvd2, 0x48);
PULSETRAIL_CHECK_OFFSET(initialDelay, 0x50);
PULSETRAIL_CHECK_OFFSET(realQualities, 0x54);
PULSETRAIL_CHECK_OFFSET(offQualities, 0x58);
PULSETRAIL_CHECK_OFFSET(ioRatio, 0x5C);
PULSETRAIL_CHECK_OFFSET(object, 0x60);
PULSETRAIL_CHECK_OFFSET(user, 0x68);
PULSETRAIL_CHECK_OFFSET(uniqueID, 0x70);
PULSETRAIL_CHECK_OFFSET(version, 0x74);
PULSETRAIL_CHECK_OFFSET(processReplacing, 0x78);
PULSETRAIL_CHECK_OFFSET(future, 0x80);
static_assert(sizeof(AEffect) == 192, "AEffect must be 192 bytes on 64-bit targets");
#else
#error "unsupported pointer width"
#endif

#undef PULSETRAIL_CHECK_OFFSET
