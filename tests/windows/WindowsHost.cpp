// The Windows test host: loads the plug-in DLL with LoadLibrary, finds `main`
// with GetProcAddress and checks the library as a host would meet it: the
// exports, the record byte by byte, the dispatcher, the parameters, processing
// (against samples of the Linux build), the report of each block's onset and
// taps our own hosts ask for, the editor in a real top-level
// window, and all of it again in a host that unmasks floating-point exceptions.
// Exit code 0 only when every check passed.
//
//   pulsetrail-host <pulsetrail.dll> <golden samples> [<session folder>]
//
// With a session folder the editor stays open for scripts/stages/60-windows.sh,
// which drags a control with the real mouse; the two sides meet through files
// in that folder:
//   host checks the face's pixels, writes editor-ready ("origin <x> <y>", the
//   editor's screen position, and "press <x> <y>", where to drag), waits for drag-done, checks the drag and the
//   pixels, writes parameters, idles, checks the pixels again, closes the
//   editor and the effect.
// The pixel checks read the editor's layout (editor/FaceLayout.h) and its
// bitmaps from the DLL's own resources; the face as it opens is also held
// against the Linux build's picture of it (linux-face.rgb in the session folder).
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "editor/BitmapIds.h"
#include "editor/FaceLayout.h"
#include "base/RecordVersion.h"
#include "engine/ProcessorFeatures.h"
#include "parameters/Parameters.h"
#include "tests/windows/HostChecks.h"
#include "tests/windows/HostInterface.h"
#include "tests/windows/HostileEnvironment.h"
#include "tests/windows/ProcessingScenario.h"

namespace {

// Shared by all the checks below and handed to the hostile-environment check as well; main asks it
// for the final verdict, which becomes the exit code.
HostChecks checks;

// One audioMasterAutomate call as it arrived, kept in order so that checkDrag can follow the
// values from one call to the next.
struct AutomateCall {
    host::Record* effect;
    std::int32_t index;
    float option;
};

// What the plug-in told the host through its callback.
struct HostLog {
    // What the callback answers to the version request. checkRefusal sets it to 0 to play a host
    // that the plug-in must turn down; a reset of the log brings 2400 back.
    std::intptr_t versionAnswer = 2400;
    int versionCalls = 0;
    // The record passed with the latest version request. It is expected to be null, since main
    // asks before it has an effect to show.
    host::Record* versionRecord = nullptr;
    // Calls with an opcode other than version and automate. The checks expect none, so a plug-in
    // that starts asking the host for something new fails here.
    int otherCalls = 0;
    std::vector<AutomateCall> automations;
} hostLog;

// The callback handed to main for the instances built here. It only writes to hostLog, which is
// global because the interface's callback has no argument for a context of the host's own.
std::intptr_t HOST_CDECL hostCallback(host::Record* effect, std::int32_t opcode, std::int32_t index, std::intptr_t,
                                      void*, float option) {
    if (opcode == host::audioMasterVersion) {
        ++hostLog.versionCalls;
        hostLog.versionRecord = effect;
        return hostLog.versionAnswer;
    }
    if (opcode == host::audioMasterAutomate) {
        hostLog.automations.push_back({effect, index, option});
        return 0;
    }
    ++hostLog.otherCalls;
    return 0;
}

// ---------------------------------------------------------------- library

void checkExports(HMODULE module) {
    checks.section("exports");
    FARPROC mainEntry = GetProcAddress(module, "main");
    FARPROC alternative = GetProcAddress(module, "VSTPluginMain");
    checks.expect(mainEntry != nullptr, "GetProcAddress(\"main\") found nothing (error %lu)", GetLastError());
    checks.expect(alternative != nullptr, "GetProcAddress(\"VSTPluginMain\") found nothing");
    // Both names must lead to one address: a host may look up either, and both have to reach the
    // same entry.
    checks.expect(mainEntry == alternative, "main and VSTPluginMain are different functions");
    // Internal names stay inside; a decorated or doubled export would show here.
    for (const char* inner : {"pulsetrailEntry", "pulsetrailMain", "_main", "DllMain", "DllMain@12"})
        checks.expect(GetProcAddress(module, inner) == nullptr, "the library exports %s", inner);
}

// Plays a host that answers 0 to the version request: main must ask once, pass no record and build
// nothing. The log is replaced before and after, and checkRecord, which runs next, counts its
// version requests from that clean log.
void checkRefusal(host::MainEntry entry) {
    checks.section("host refused");
    hostLog = HostLog{};
    hostLog.versionAnswer = 0;
    host::Record* record = entry(hostCallback);
    checks.expect(record == nullptr, "main built an effect for a host that answered 0 to the version");
    checks.expectEqual(hostLog.versionCalls, 1, "version requests made by main");
    checks.expect(hostLog.versionRecord == nullptr, "the version request carried a record");
    // An effect built against expectation is closed all the same, so that the failure does not
    // leave an instance behind for the later checks.
    if (record != nullptr) host::Plugin(record).close();
    hostLog = HostLog{};
}

// Tells whether an address lies in the loaded library. A module handle is the address where the
// image starts, so the headers found there give its size in memory; the range is half open, from
// the start up to but not including start + SizeOfImage.
bool insideModule(HMODULE module, std::uintptr_t address) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, base, sizeof dos);
    IMAGE_NT_HEADERS nt;
    // e_lfanew is the offset of the NT headers from the start of the image. IMAGE_NT_HEADERS takes
    // the 32-bit or the 64-bit shape with the build, and so matches a library loaded into this
    // same process.
    std::memcpy(&nt, base + dos.e_lfanew, sizeof nt);
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    return address >= start && address < start + nt.OptionalHeader.SizeOfImage;
}

// Reads a fresh record field by field at the layout's offsets, then builds a second instance to
// show that the two share nothing, and closes both. It relies on the log that checkRefusal left
// reset: exactly one version request is expected after the first call of main.
void checkRecord(host::MainEntry entry, HMODULE module) {
    checks.section(sizeof(void*) == 4 ? "record (32-bit, 144 bytes)" : "record (64-bit, 192 bytes)");
    host::Record* record = entry(hostCallback);
    if (!checks.expect(record != nullptr, "main answered null")) return;
    checks.expectEqual(hostLog.versionCalls, 1, "version requests made by main");
    const host::Layout& at = host::kLayout;
    // Fields are read by byte offset and not through a struct, so that the check holds the layout
    // itself and not a compiler's idea of it.
    const auto int32At = [&](std::size_t offset) { return host::readField<std::int32_t>(record, offset); };
    const auto addressAt = [&](std::size_t offset) { return host::readField<std::uintptr_t>(record, offset); };
    // One buffer for the labels of all the integer fields; expectInt rewrites it before each
    // comparison.
    char what[64];
    const auto expectInt = [&](std::size_t offset, const char* name, std::int64_t expected) {
        std::snprintf(what, sizeof what, "%s at 0x%02x", name, static_cast<unsigned>(offset));
        checks.expectEqual(int32At(offset), expected, what);
    };
    expectInt(at.magic, "magic 'VstP'", host::fourCharacters("VstP"));
    const struct {
        std::size_t offset;
        const char* name;
    } functions[] = {{at.dispatcher, "dispatcher"},
                     {at.process, "process"},
                     {at.setParameter, "setParameter"},
                     {at.getParameter, "getParameter"},
                     {at.processReplacing, "processReplacing"}};
    for (const auto& function : functions)
        checks.expect(insideModule(module, addressAt(function.offset)),
                      "%s at 0x%02x (0x%llx) does not point into the library", function.name,
                      static_cast<unsigned>(function.offset),
                      static_cast<unsigned long long>(addressAt(function.offset)));
    expectInt(at.numPrograms, "numPrograms", 8);
    expectInt(at.numParams, "numParams", kParameterCount);
    expectInt(at.numInputs, "numInputs", 1);
    // 17 is the editor bit 1 plus the replacing bit 16.
    expectInt(at.numOutputs, "numOutputs", 2);
    // The editor bit, and the replacing bit only when the DLL is built to announce it.
    expectInt(at.flags, "flags", PULSETRAIL_ANNOUNCE_REPLACING ? 17 : 1);
    checks.expect(addressAt(at.resvd1) == 0 && addressAt(at.resvd2) == 0, "resvd1/resvd2 not zero");
    expectInt(at.initialDelay, "initialDelay", 0);
    expectInt(at.realQualities, "realQualities", 0);
    expectInt(at.offQualities, "offQualities", 0);
    // The field is a float but is read as an integer: 1.0f has the bits 0x3F800000.
    expectInt(at.ioRatio, "ioRatio bits (1.0)", 0x3F800000);
    // Kept for two checks: the object must start at or before its record, less than 4096 bytes
    // away, and the second instance must have another one.
    const std::uintptr_t object = addressAt(at.object);
    const auto recordAddress = reinterpret_cast<std::uintptr_t>(record);
    // The record is embedded in the effect object, so it lies a little after it.
    checks.expect(object != 0 && object <= recordAddress && recordAddress - object < 4096,
                  "object (0x%llx) does not hold the record (0x%llx)", static_cast<unsigned long long>(object),
                  static_cast<unsigned long long>(recordAddress));
    checks.expect(addressAt(at.user) == 0, "user not zero");
    expectInt(at.uniqueID, "uniqueID 'NoEf'", host::fourCharacters("NoEf"));
    // 1 for release 1.0.0, as hosts have always seen it; greater for each later one.
    expectInt(at.version, "version", kRecordVersion);
    // Counts from the start of `future` to the end of the record byte by byte, so that one
    // comparison covers the reserved area on both pointer sizes.
    int nonZero = 0;
    for (std::size_t offset = at.future; offset < at.size; ++offset)
        nonZero += host::readField<unsigned char>(record, offset) != 0;
    // 60 bytes, and on 64-bit also the 4 bytes that round the record up to 192.
    checks.expectEqual(nonZero, 0, "non-zero bytes in future");

    // A second instance is a record of its own with an object of its own.
    host::Record* second = entry(hostCallback);
    // The first instance is still open here, so equal addresses would mean a shared record and not
    // memory used again after a close.
    if (checks.expect(second != nullptr, "the second call of main answered null")) {
        checks.expect(second != record, "two calls of main answered the same record");
        checks.expect(host::readField<std::uintptr_t>(second, at.object) != object, "two instances share one object");
        checks.expectEqual(host::Plugin(second).close(), 1, "effClose of the second instance");
    }
    host::Plugin plugin(record);
    checks.expectEqual(plugin.close(), 1, "effClose answer");
    // Checked after both closes, so that calls made while building, while closing or in between
    // are all counted.
    checks.expectEqual(hostLog.otherCalls, 0, "callback calls other than version and automation");
}

// ------------------------------------------------------------- dispatcher

void expectText(const char* actual, const char* expected, const char* what) {
    // Compares whole strings, so both have to be terminated; on a difference both texts are
    // printed.
    checks.expect(std::strcmp(actual, expected) == 0, "%s: expected \"%s\", got \"%s\"", what, expected, actual);
}

// Sends one instance through the dispatcher: first a table of opcodes with numeric answers, then
// the program names, the texts of every parameter and the names of the effect. The parts build on
// each other: the table ends with program 3 selected, which the name checks and the displayed
// texts expect.
void checkDispatcher(host::MainEntry entry) {
    checks.section("dispatcher");
    host::Record* record = entry(hostCallback);
    if (!checks.expect(record != nullptr, "main answered null")) return;
    host::Plugin plugin(record);

    // Run in order: later rows see what earlier ones changed.
    const struct {
        const char* what;
        std::int32_t opcode;
        std::intptr_t value;
        float option;
        std::intptr_t answer;
    } cases[] = {
        {"effIdentify answers 'NvEf'", host::effIdentify, 0, 0.0f, host::fourCharacters("NvEf")},
        {"effOpen", host::effOpen, 0, 0.0f, 0},
        {"effGetVu", host::effGetVu, 0, 0.0f, 0},
        {"effSetSampleRate 48000", host::effSetSampleRate, 0, 48000.0f, 0},
        {"effSetBlockSize 256", host::effSetBlockSize, 256, 0.0f, 0},
        {"effMainsChanged 0 (suspend)", host::effMainsChanged, 0, 0.0f, 0},
        {"effMainsChanged 1 (resume)", host::effMainsChanged, 1, 0.0f, 0},
        {"effEditDraw", host::effEditDraw, 0, 0.0f, 0},
        {"effEditMouse", host::effEditMouse, 0, 0.0f, 0},
        {"effEditKey", host::effEditKey, 0, 0.0f, 0},
        {"effEditTop", host::effEditTop, 0, 0.0f, 0},
        {"effEditSleep", host::effEditSleep, 0, 0.0f, 0},
        {"effEditIdle before open", host::effEditIdle, 0, 0.0f, 0},
        {"opcode 23", 23, 0, 0.0f, 0},
        {"opcode 1000", 1000, 0, 0.0f, 0},
        {"opcode -1", -1, 0, 0.0f, 0},
        {"opcode INT32_MIN", INT32_MIN, 0, 0.0f, 0},
        {"effGetProgram at start", host::effGetProgram, 0, 0.0f, 0},
        {"effSetProgram 8 (one past the last)", host::effSetProgram, 8, 0.0f, 0},
        {"effGetProgram after 8 was refused", host::effGetProgram, 0, 0.0f, 0},
        {"effSetProgram -1", host::effSetProgram, -1, 0.0f, 0},
        {"effGetProgram after -1 was refused", host::effGetProgram, 0, 0.0f, 0},
        {"effSetProgram 3", host::effSetProgram, 3, 0.0f, 0},
        {"effGetProgram after 3", host::effGetProgram, 0, 0.0f, 3},
    };
    // Each row is sent with index 0 and a null pointer. The programs run from 0 to 7, so 8 and -1
    // must leave the selection at 0, which the effGetProgram row after each of them shows.
    for (const auto& row : cases)
        checks.expectEqual(plugin.dispatch(row.opcode, 0, row.value, nullptr, row.option), row.answer, row.what);

    char text[64];
    // Filled with 'x' before a request so that the terminator has to come from the plug-in and
    // bytes it did not write can be told from those it did.
    std::memset(text, 'x', sizeof text);
    checks.expectEqual(plugin.dispatch(host::effGetProgramName, 0, 0, text), 0, "effGetProgramName answer");
    expectText(text, "Pulsetrail Preset", "name of program 3");
    // The array is exactly 24 bytes with its terminator. It serves again further down as the
    // buffer for the parameter labels.
    char newName[] = "Windows host renamed it";  // 23 characters, the most a name holds
    checks.expectEqual(plugin.dispatch(host::effSetProgramName, 0, 0, newName), 0, "effSetProgramName answer");
    std::memset(text, 'x', sizeof text);
    plugin.dispatch(host::effGetProgramName, 0, 0, text);
    expectText(text, newName, "name of program 3 after renaming");
    // Goes to program 0 and back to 3: the new name has to belong to program 3 alone and to
    // survive the change of program.
    plugin.dispatch(host::effSetProgram, 0, 0);
    std::memset(text, 'x', sizeof text);
    plugin.dispatch(host::effGetProgramName, 0, 0, text);
    expectText(text, "Pulsetrail Preset", "program 0 keeps its name");
    plugin.dispatch(host::effSetProgram, 0, 3);
    std::memset(text, 'x', sizeof text);
    plugin.dispatch(host::effGetProgramName, 0, 0, text);
    expectText(text, newName, "program 3 keeps the new name");

    // Every parameter's name, unit and text within the interface's eight
    // characters and a terminator; whether it may be automated.
    char expected[64];
    for (const ParameterDescription& row : kParameterTable) {
        const struct {
            std::int32_t opcode;
            const char* name;
            // Null for the display text, which depends on the parameter's value; for that request
            // only the length is checked here, and shownTexts holds a few of the contents.
            const char* text;
        } parameterTexts[] = {{host::effGetParamName, "effGetParamName", row.shortName},
                              {host::effGetParamLabel, "effGetParamLabel", row.unit},
                              {host::effGetParamDisplay, "effGetParamDisplay", nullptr}};
        for (const auto& request : parameterTexts) {
            std::memset(text, 'x', sizeof text);
            checks.expectEqual(plugin.dispatch(request.opcode, row.index, 0, text), 0, request.name);
            // The longest label, \"effGetParamDisplay\" with a two-digit index, takes 21
            // characters and so fits the 24 bytes of the old name.
            std::snprintf(newName, sizeof newName, "%s %d", request.name, static_cast<int>(row.index));
            // The terminator must lie within the first nine bytes, index 0 to 8. Byte 9 and the
            // last byte of the buffer must still be 'x': a write just past the limit or a fill of
            // the whole buffer shows even when the text itself is short.
            checks.expect(std::memchr(text, '\0', 9) != nullptr && text[9] == 'x' && text[63] == 'x',
                          "%s: more than eight characters and a terminator", newName);
            if (request.text != nullptr) expectText(text, request.text, newName);
        }
        checks.expectEqual(plugin.dispatch(host::effCanBeAutomated, row.index, 0, nullptr),
                           row.has(kAutomatable) ? 1 : 0, "effCanBeAutomated");
    }
    // Program 3 as it starts: step 1 off, the knob on the first volume, 120 BPM.
    const struct {
        std::int32_t index;
        const char* text;
    } shownTexts[] = {{0, "off"},
                      {kParamValue, "50"},
                      {kParamSelection, "Vol 1"},
                      {kParamTempo, "120.0"},
                      {kParamSampleTime, "1.500s"},
                      {kParamStepLength, "2/8."}};
    for (const auto& shown : shownTexts) {
        std::memset(text, 'x', sizeof text);
        plugin.dispatch(host::effGetParamDisplay, shown.index, 0, text);
        std::snprintf(expected, sizeof expected, "effGetParamDisplay %d", static_cast<int>(shown.index));
        expectText(text, shown.text, expected);
    }
    const struct {
        std::int32_t opcode;
        const char* what;
        const char* name;
    } names[] = {{host::effGetEffectName, "effGetEffectName", "Pulsetrail"},
                 {host::effGetVendorString, "effGetVendorString", "Pulsetrail project"},
                 {host::effGetProductString, "effGetProductString", "Pulsetrail Step Echo"}};
    for (const auto& name : names) {
        std::memset(text, 'x', sizeof text);
        // These requests answer 1, unlike the program and parameter texts above, which answer 0.
        checks.expectEqual(plugin.dispatch(name.opcode, 0, 0, text), 1, name.what);
        expectText(text, name.name, name.what);
    }
    checks.expectEqual(plugin.close(), 1, "effClose answer");
}

// ------------------------------------------------------------- parameters

// The tempo the effect keeps for n tenths of a beat per minute.
float tempoOfTenths(int tenths) { return static_cast<float>(static_cast<double>(tenths) * static_cast<double>(0.1f)); }

// Writes, reads and program changes on one instance, as a table run from top to bottom. It covers
// clamping, the two views of the tempo, the knob that follows the selection, indices without a
// parameter, and what a program keeps while another one is selected.
void checkParameters(host::MainEntry entry) {
    checks.section("parameters");
    host::Record* record = entry(hostCallback);
    if (!checks.expect(record != nullptr, "main answered null")) return;
    host::Plugin plugin(record);

    // Sent as a pan value: a NaN must come back as 0 and must not stay in the settings.
    const float notANumber = std::nanf("");
    // For kSelectProgram the index is the program's number and the value is not used.
    enum Kind { kWrite, kRead, kSelectProgram };
    // Run in order; a read compares bit patterns.
    const struct {
        Kind kind;
        std::int32_t index;
        // The value to write, or the one a read must return. The normalized tempo spans 50 to 250
        // BPM, so 0.35 written to parameter 50 reads as 50 + 0.35 x 200 = 120 at parameter 54.
        float value;
        // Null in the rows that write or select; only a read prints it.
        const char* what;
    } steps[] = {
        {kRead, 54, 120.0f, "fresh tempo"},
        {kRead, kParamSelection, 16.0f, "fresh selection"},
        {kRead, 48, 0.51f, "the knob reads the selected step 0 volume"},
        {kRead, 16, 0.51f, "fresh volume of step 0"},
        {kRead, 17, 0.5f, "fresh pan of step 0"},
        {kRead, 52, 0.3f, "fresh feedback"},
        {kRead, 55, 0.0f, "fresh shuffle"},
        {kWrite, 3, 0.7f, nullptr},
        {kRead, 3, 0.0f, "step 3 after 0.7 (only exactly 1 switches on)"},
        {kWrite, 3, 1.0f, nullptr},
        {kRead, 3, 1.0f, "step 3 after 1.0"},
        {kWrite, 16, 1.5f, nullptr},
        {kRead, 16, 1.0f, "volume of step 0 after 1.5"},
        {kWrite, 17, -0.2f, nullptr},
        {kRead, 17, 0.0f, "pan of step 0 after -0.2"},
        {kWrite, 19, notANumber, nullptr},
        {kRead, 19, 0.0f, "pan of step 1 after NaN"},
        {kWrite, 54, 300.0f, nullptr},
        {kRead, 54, 250.0f, "tempo after 300"},
        {kRead, 50, 1.0f, "normalized tempo after 300"},
        {kWrite, 54, 10.0f, nullptr},
        {kRead, 54, 50.0f, "tempo after 10"},
        {kRead, 50, 0.0f, "normalized tempo after 10"},
        {kWrite, 50, 0.35f, nullptr},
        {kRead, 54, 120.0f, "tempo after normalized 0.35"},
        {kWrite, 54, 133.33f, nullptr},
        {kRead, 54, tempoOfTenths(1333), "tempo after 133.33"},
        {kWrite, 54, 133.37f, nullptr},
        {kRead, 54, tempoOfTenths(1334), "tempo after 133.37"},
        {kWrite, 55, 1.0f, nullptr},
        {kRead, 55, 0.99f, "shuffle after 1.0"},
        {kWrite, 56, 0.2f, nullptr},
        {kRead, 56, 0.2f, "step length after 0.2"},
        {kWrite, 51, 1.0f, nullptr},
        {kRead, 51, 1.0f, "sample time after 1.0"},
        {kWrite, kParamSelection, 55.0f, nullptr},
        {kWrite, 48, 0.5f, nullptr},
        {kRead, 55, 0.99f, "the shuffle after a host's write of the knob, which keeps nothing"},
        {kRead, 48, 0.99f, "the knob reads the shuffle"},
        {kWrite, 52, 0.25f, nullptr},
        {kWrite, kParamSelection, 52.0f, nullptr},
        {kWrite, 48, 0.9f, nullptr},
        {kRead, 48, 0.0f, "the knob reads 0 while a slider is selected"},
        {kRead, 52, 0.25f, "the knob leaves a selected slider alone"},
        {kWrite, 57, 0.8f, nullptr},
        {kRead, 57, 0.0f, "parameter 57"},
        {kRead, 58, 0.0f, "parameter 58 (none)"},
        {kRead, -1, 0.0f, "parameter -1 (none)"},
        {kSelectProgram, 5, 0.0f, nullptr},
        {kRead, kParamSelection, 16.0f, "selection after selecting program 5"},
        {kRead, 48, 0.51f, "the knob after selecting program 5"},
        {kRead, 54, 120.0f, "program 5 tempo"},
        {kRead, 16, 0.51f, "program 5 volume of step 0"},
        {kSelectProgram, 0, 0.0f, nullptr},
        {kRead, 16, 1.0f, "program 0 kept its 1.5 and the engine clamps it"},
        {kRead, 54, tempoOfTenths(1334), "program 0 kept its tempo"},
        {kRead, 3, 1.0f, "program 0 kept step 3"},
        {kRead, 55, 0.99f, "program 0 kept its shuffle (1.0, held at 0.99)"},
    };
    char what[96];
    for (const auto& step : steps) {
        switch (step.kind) {
            case kWrite:
                plugin.setParameter(step.index, step.value);
                break;
            case kSelectProgram:
                plugin.dispatch(host::effSetProgram, 0, step.index);
                break;
            case kRead:
                std::snprintf(what, sizeof what, "%s (parameter %d)", step.what, static_cast<int>(step.index));
                // Because bits are compared, a clamp that answered -0.0 where the row has 0.0
                // would fail, and so would a tempo off by one rounding.
                checks.expectSameFloat(plugin.getParameter(step.index), step.value, what);
                break;
        }
    }
    // Automation reports moves made in the editor, so a host's own write must not come back to it.
    // The log was last reset at the end of checkRefusal, so the count also covers the checks in
    // between.
    checks.expectEqual(static_cast<std::int64_t>(hostLog.automations.size()), 0, "automation calls for host writes");
    checks.expectEqual(plugin.close(), 1, "effClose answer");
}

// ------------------------------------------------------------- processing

struct GoldenSample {
    // The position in the run and the bits of both outputs, kept as integers so that comparing
    // them is exact.
    std::uint32_t index, left, right;
};

// Reads the lines that scenario::goldenText writes and groups them by run name, in the order of
// the file. Reading ends at the first line without four fields; samples lost that way show up as a
// different count in compareWithGolden.
bool readGolden(const char* path, std::map<std::string, std::vector<GoldenSample>>& golden) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    // The width 31 in the scan format leaves room for the terminator.
    char name[32];
    // unsigned long has 32 bits on Windows, enough for a float's bits and for the index.
    unsigned long index, left, right;
    while (std::fscanf(file, "%31s %lu %lx %lx", name, &index, &left, &right) == 4)
        golden[name].push_back(
            {static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right)});
    std::fclose(file);
    return true;
}

// The offsets of steps 1..15 and of step 0 from the start of the onset block:
// at 120 BPM a sixteenth is an eighth of a second, a bar two seconds.
std::vector<std::int32_t> tapOffsets(float shuffle, float rate) {
    // Without shuffle the steps lie on an even grid. The product is cut to a whole sample, not
    // rounded: at 44100 a sixteenth is 5512.5 samples, so steps 1, 2 and 3 land at 5512, 11025 and
    // 16537; at 48000 they land at 6000, 12000 and 18000.
    if (shuffle == 0.0f) {
        std::vector<std::int32_t> offsets;
        for (int j = 1; j <= 15; ++j) offsets.push_back(static_cast<std::int32_t>(j * (rate / 8.0)));
        // Step 0 sounds a whole bar after the onset, 88200 samples at 44100, and is therefore the
        // last entry. checkTapPositions tells it by that place.
        offsets.push_back(static_cast<std::int32_t>(2.0 * rate));
        return offsets;
    }
    // Holds for shuffle 0.99 at 44100 only, the one shuffled run of the scenario. Another shuffle
    // or rate there needs its own offsets here. Step 0 again comes last, at the full bar.
    return {6146,  11530, 15032, 22809, 27309, 34392, 37462, 44872,
            49232, 55894, 60370, 66909, 70789, 78568, 81801, 88200};
}

// Checks a run with a single loud sample against positions and levels worked out here,
// independently of the Linux samples: the sample before each tap, the tap itself, the silence
// before the first one and the host's own signal.
void checkTapPositions(const scenario::Run& run) {
    const std::vector<std::int32_t> offsets = tapOffsets(run.shuffle, run.rate);
    const float tap = 37.0f * 0.51f;                                 // a step's gain is its volume
    // About 5.661. The product of the two factors is cut to float before the 37 comes in, so that
    // a build computing in wider registers still rounds at this place.
    const float lastTap = 37.0f * static_cast<float>(0.3f * 0.51f);  // step 0: feedback x volume
    // What the outputs held before the effect added to them: the prefilled values in samples 7680
    // to 8191, zero elsewhere.
    const auto baseline = [](std::size_t i, bool left) {
        const std::size_t first = static_cast<std::size_t>(scenario::kPrefilledBlock) * scenario::kBlockFrames;
        if (i < first || i >= first + scenario::kBlockFrames) return 0.0f;
        return left ? scenario::kPrefillLeft : scenario::kPrefillRight;
    };
    // Until the first echo comes back (one step length, three eighths of a bar:
    // 33075 samples at 44.1 kHz, after the first tap) a tap is alone at its position.
    const std::int64_t firstEcho =
        scenario::kOnsetSample + offsets.front() + static_cast<std::int64_t>(0.75 * static_cast<double>(run.rate));
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        const std::size_t at = static_cast<std::size_t>(scenario::kOnsetSample + offsets[k]);
        // Entries 0 to 14 are steps 1 to 15; the last entry is step 0.
        const int step = k + 1 == offsets.size() ? 0 : static_cast<int>(k + 1);
        const float gain = step == 0 ? lastTap : tap;
        for (bool left : {true, false}) {
            const std::vector<float>& out = left ? run.left : run.right;
            const char* side = left ? "left" : "right";
            // A tap that came one sample early would show here, even when the level at its proper
            // place happened to be right.
            checks.expect(out[at - 1] == baseline(at - 1, left),
                          "%s: %s output one sample before step %d (at %zu) is %.9g, expected %.9g", run.name.c_str(),
                          side, step, at - 1, static_cast<double>(out[at - 1]),
                          static_cast<double>(baseline(at - 1, left)));
            // The tap has to be added to the host's signal. In the unshuffled run at 44100 the
            // first tap lands at 2560 + 5512 = 8072, inside the prefilled block, and must read
            // 0.125 plus the gain on the left and -0.25 plus the gain on the right.
            const float alone = baseline(at, left) + gain;
            // Bits are compared only while no echo can be added. Unshuffled at 44100 the first
            // echo is due at 2560 + 5512 + 33075 = 41147. Steps 1 to 6 come before it; step 7
            // lands on exactly that sample, so from there on only the lower bound holds.
            if (static_cast<std::int64_t>(at) < firstEcho)
                checks.expect(host::floatBits(out[at]) == host::floatBits(alone),
                              "%s: %s output of step %d at %zu is %.9g, expected %.9g", run.name.c_str(), side, step,
                              at, static_cast<double>(out[at]), static_cast<double>(alone));
            else
                checks.expect(out[at] >= alone, "%s: %s output of step %d at %zu is %.9g, below %.9g", run.name.c_str(),
                              side, step, at, static_cast<double>(out[at]), static_cast<double>(alone));
        }
    }
    // Nothing sounds before the first tap; the host's own signal stays where no tap is.
    int early = 0, overwritten = 0;
    // The two counts share out the prefilled block. Unshuffled at 44100, samples 7680 to 8071 come
    // before the first tap and count as early, and 8073 to 8191 count as overwritten. In the
    // shuffled run the first tap is at 8706, so the whole block falls under early.
    for (std::size_t i = 0; i < run.left.size(); ++i) {
        const bool tapHere = [&] {
            for (std::int32_t offset : offsets)
                if (i == static_cast<std::size_t>(scenario::kOnsetSample + offset)) return true;
            return false;
        }();
        if (i < static_cast<std::size_t>(scenario::kOnsetSample + offsets.front()))
            early += run.left[i] != baseline(i, true) || run.right[i] != baseline(i, false);
        else if (baseline(i, true) != 0.0f && !tapHere)
            overwritten += run.left[i] != baseline(i, true) || run.right[i] != baseline(i, false);
    }
    checks.expectEqual(early, 0, (run.name + ": samples sounding before the first tap").c_str());
    checks.expectEqual(overwritten, 0, (run.name + ": samples of the host's signal changed").c_str());
}

// The sums next to a midpoint are rounded once, whichever kernels this library
// runs (the Linux samples hold the same; this says what is wrong if not).
void checkMidpointSums(const scenario::Run& run) {
    // Each sum is read where the pattern says it lands, counted from the onset sample, and
    // compared as bits, since one rounding too many changes just the last of them.
    for (int k = 0; k < kMidpointSumCount; ++k) {
        const MidpointSum& sum = kMidpointSums[k];
        const auto at = static_cast<std::size_t>(scenario::kOnsetSample + midpointpattern::landsAt(k));
        // With the pan above a half the left output is read, otherwise the right one; the other
        // side is left to the comparison with the Linux samples.
        const float scaled = sum.pan > 0.5f ? run.left[at] : run.right[at];
        checks.expect(host::floatBits(scaled) == host::floatBits(sum.rounded), "%s: %s at %zu: %.9g, expected %.9g",
                      run.name.c_str(), sum.what, at, static_cast<double>(scaled), static_cast<double>(sum.rounded));
    }
}

// Lists this run's sounding samples by the same rule goldenText uses, either output with a
// non-zero bit, so that the two lists can be compared entry by entry.
void compareWithGolden(const scenario::Run& run, const std::vector<GoldenSample>& golden) {
    std::vector<GoldenSample> mine;
    for (std::size_t i = 0; i < run.left.size(); ++i) {
        const std::uint32_t left = host::floatBits(run.left[i]), right = host::floatBits(run.right[i]);
        if (left != 0 || right != 0) mine.push_back({static_cast<std::uint32_t>(i), left, right});
    }
    // A run that the file does not name arrives here as an empty list and fails at once, instead
    // of passing for want of anything to compare.
    checks.expect(!golden.empty(), "%s: the Linux samples hold nothing for this run", run.name.c_str());
    checks.expect(mine.size() == golden.size(), "%s: %zu sounding samples, the Linux build has %zu", run.name.c_str(),
                  mine.size(), golden.size());
    int reported = 0, differences = 0;
    // Entries are paired by their place in the list, not by sample index. One extra or missing
    // sample therefore shifts all that follow, and a large count may come from a single cause; the
    // first lines printed show where it starts.
    for (std::size_t k = 0; k < mine.size() && k < golden.size(); ++k) {
        const GoldenSample& a = mine[k];
        const GoldenSample& b = golden[k];
        if (a.index == b.index && a.left == b.left && a.right == b.right) continue;
        ++differences;
        // Prints the first five differences and goes on counting the rest.
        if (reported++ < 5)
            std::printf("   %s: sample %lu left %08lx right %08lx; Linux: sample %lu left %08lx right %08lx\n",
                        run.name.c_str(), static_cast<unsigned long>(a.index), static_cast<unsigned long>(a.left),
                        static_cast<unsigned long>(a.right), static_cast<unsigned long>(b.index),
                        static_cast<unsigned long>(b.left), static_cast<unsigned long>(b.right));
    }
    checks.expectEqual(differences, 0, (run.name + ": samples that differ from the Linux build").c_str());
}

// Plays the scenario's runs and checks each in up to two ways: against values worked out here
// where there are some, and against the Linux samples. A file that cannot be read is a failure but
// does not stop the first kind of check.
void checkProcessing(host::MainEntry entry, const char* goldenPath) {
    checks.section("processing");
    std::map<std::string, std::vector<GoldenSample>> golden;
    checks.expect(readGolden(goldenPath, golden), "cannot read the Linux samples from %s", goldenPath);
    const std::vector<scenario::Run> runs = scenario::runAll(entry, hostCallback);
    for (const scenario::Run& run : runs) {
        // runAll leaves the outputs empty when main answered null, and the checks below would
        // index into them.
        if (!checks.expect(!run.left.empty(), "%s: main answered null", run.name.c_str())) continue;
        // The noise runs have no expected values of their own, as their taps overlap; for them the
        // Linux samples are the only measure.
        if (run.midpoints) {
            checkMidpointSums(run);
        } else if (!run.noise) {
            checkTapPositions(run);
        }
        // Indexing the map creates an empty list for a name it does not hold, which
        // compareWithGolden reports.
        compareWithGolden(run, golden[run.name]);
    }
}

// ----------------------------------------------------------- block events

template <class T>
T fieldOf(const unsigned char* bytes, std::size_t offset) {
    // Copied byte by byte, because the report is addressed as plain bytes and a cast pointer would
    // need the right alignment and type.
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// The report our own hosts ask for answers in the DLLs too: one loud sample
// fires an onset in its block, which books all sixteen steps, from the last
// down, a sixteenth apart and step 1 a bar after the onset.
void checkBlockEvents(host::MainEntry entry) {
    namespace be = host::blockevents;
    checks.section("block events");
    host::Record* record = entry(hostCallback);
    if (!checks.expect(record != nullptr, "main answered null")) return;
    host::Plugin plugin(record);
    // The request's opcode and its key are four-character codes packed into integers, far from the
    // small numbers of the ordinary opcodes.
    const std::int32_t request = host::fourCharacters("PtHS");
    const std::int32_t key = host::fourCharacters("Evts");
    // Both refusals have to come before the valid request: a wrong version or a missing key must
    // answer 0, not a pointer the host would then read.
    checks.expectEqual(plugin.dispatch(request, key, be::kVersion + 1), 0, "the next version's request answers 0");
    checks.expectEqual(plugin.dispatch(request, 0, be::kVersion), 0, "the request without its key answers 0");
    // The answer is an address carried in the dispatcher's integer. It is asked for once and read
    // again after each block below, so the plug-in has to keep the report in place and up to date;
    // it is not read once the effect is closed.
    const auto* report = reinterpret_cast<const unsigned char*>(plugin.dispatch(request, key, be::kVersion));
    if (!checks.expect(report != nullptr, "the request answered no report")) {
        plugin.close();
        return;
    }
    checks.expectEqual(fieldOf<std::uint32_t>(report, be::kSizeField), be::kSize, "the report's size");
    checks.expectEqual(fieldOf<std::int32_t>(report, be::kVersionField), be::kVersion, "the report's version");

    plugin.dispatch(host::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin.dispatch(host::effMainsChanged, 0, 1);
    for (std::int32_t step = 0; step < 16; ++step) plugin.setParameter(step, 1.0f);
    plugin.setParameter(54, 120.0f);
    plugin.setParameter(55, 0.0f);
    std::vector<float> input(512, 0.0f), left(512, 0.0f), right(512, 0.0f);
    float* inputs[1] = {input.data()};
    float* outputs[2] = {left.data(), right.data()};
    // Five silent blocks, starting at 0, 512, 1024, 1536 and 2048: they warm the detector up, and
    // the report must then hold the start of the last one.
    for (int block = 0; block < 5; ++block) plugin.process(inputs, outputs, 512);
    checks.expectEqual(fieldOf<std::int64_t>(report, be::kBlockStart), 4 * 512, "the fifth block's start");
    checks.expectEqual(fieldOf<std::int32_t>(report, be::kOnset), 0, "an onset in a silent block");
    // One sample of 37, just above the threshold of 36 read from the report below, at the very
    // start of the sixth block. The taps' offsets therefore count from the block's first sample.
    input[0] = 37.0f;
    plugin.process(inputs, outputs, 512);
    checks.expectEqual(fieldOf<std::int64_t>(report, be::kBlockStart), 5 * 512, "the onset block's start");
    checks.expectEqual(fieldOf<std::int32_t>(report, be::kFrames), 512, "the onset block's frames");
    checks.expectEqual(fieldOf<std::int32_t>(report, be::kOnset), 1, "the onset");
    checks.expectSameFloat(fieldOf<float>(report, be::kLevel), 37.0f, "the onset block's level");
    checks.expectSameFloat(fieldOf<float>(report, be::kThreshold), 36.0f, "the threshold");
    const std::int32_t taps = fieldOf<std::int32_t>(report, be::kTapCount);
    // The entries are read only when there are sixteen; otherwise they would not belong to this
    // onset.
    if (checks.expectEqual(taps, 16, "taps booked")) {
        for (std::int32_t k = 0; k < 16; ++k) {
            const unsigned char* tap = report + be::kTaps + static_cast<std::size_t>(k) * be::kTapBytes;
            char what[64];
            std::snprintf(what, sizeof what, "tap %d's step", static_cast<int>(k));
            // The report counts steps from 1 and lists them downwards: entry 0 is step 16, entry
            // 15 is step 1.
            checks.expectEqual(fieldOf<std::int32_t>(tap, be::kTapStep), 16 - k, what);
            // Step 2 is due at 5512 and step 16 at 15 x 5512.5 = 82687.5, cut to 82687. Step 1 has
            // no place left in this bar and sounds at the start of the next one, 88200 samples on.
            const std::int32_t step = 16 - k;
            // A sixteenth at 120 BPM is 5512.5 samples; step 1 sounds a bar on.
            const std::int32_t offset = step == 1 ? 88200 : static_cast<std::int32_t>((step - 1) * 5512.5);
            std::snprintf(what, sizeof what, "step %d's offset", static_cast<int>(step));
            checks.expectEqual(fieldOf<std::int32_t>(tap, be::kTapOffset), offset, what);
            std::snprintf(what, sizeof what, "step %d's pan", static_cast<int>(step));
            checks.expectSameFloat(fieldOf<float>(tap, be::kTapPan), 0.5f, what);
        }
        // Entry 14 is step 16 - 14 = 2, whose gain is its plain volume of 0.51.
        checks.expectSameFloat(fieldOf<float>(report + be::kTaps + 14 * be::kTapBytes, be::kTapGain), 0.51f,
                               "step 2's gain");
    }
    // The buffer is used again, so the loud sample has to be cleared first: the next block is
    // silent and must report no taps, not those of the block before.
    input[0] = 0.0f;
    plugin.process(inputs, outputs, 512);
    checks.expectEqual(fieldOf<std::int32_t>(report, be::kTapCount), 0, "taps booked in the block after");
    checks.expectEqual(plugin.close(), 1, "effClose answer");
}

// ------------------------------------------------------------ kernel path

// Which per-sample kernels a library with the AVX2 kernels takes on this
// processor and system; pulsetrail-baseline.dll takes the baseline ones anyway.
void reportKernelPath() {
    // Only prints, as a help in reading a difference from the Linux samples; the answer comes from
    // code built into this host, not from the library under test.
    std::printf("   this processor and system run AVX2: %s, FMA: %s\n", processorfeatures::avx2Usable() ? "yes" : "no",
                processorfeatures::fmaUsable() ? "yes" : "no");
}

// ----------------------------------------------------------------- editor

constexpr int kHostLeft = 64;  // where the host puts its window on the screen
constexpr int kHostTop = 48;
// How long waitForFile waits for the script before it gives up, two minutes.
constexpr DWORD kSessionTimeoutMs = 120000;

// The host window does nothing of its own, so that what appears in it and what happens to the
// mouse there come from the editor.
LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    return DefWindowProcA(window, message, first, second);
}

// Serves the window messages for a while, as a host's message loop does.
void pumpMessages(DWORD milliseconds) {
    // The loop runs at least once, even for 0 milliseconds. Subtracting unsigned tick counts gives
    // the right span also when the counter wraps around.
    const DWORD start = GetTickCount();
    do {
        MSG message;
        // Takes the messages for all windows of this thread, so the editor's paints, timers and
        // mouse input are served as well as the host's own.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // Sleeps until a message arrives, but 10 ms at most, so that the loop neither spins nor
        // overshoots its time by much.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Waits for the script to create a file, or answers false after the time limit. The wait has to
// serve messages: the drag happens meanwhile, and an editor whose messages are not served would
// not see it.
bool waitForFile(const std::string& path) {
    const DWORD start = GetTickCount();
    while (!fileExists(path)) {
        if (GetTickCount() - start > kSessionTimeoutMs) return false;
        pumpMessages(20);
    }
    return true;
}

// Writes beside the final name and then renames, because the script watches for the file to appear
// and must not read one half written.
bool writeFile(const std::string& path, const std::string& text) {
    const std::string partial = path + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close stands first so that it happens even after a short write. It can fail too, since
    // buffered data may reach the disk only then.
    if (std::fclose(file) != 0 || !written) return false;
    return MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// 32-bit pixels, top row first: the layout both pixel readers ask GDI for.
BITMAPINFO topDownPixels(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks GDI for the top row first; with a positive one the rows would come
    // bottom up.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row has no padding, so pixel (x, y) is simply entry y x width + x.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Pixels of one of the library's own bitmaps, as 0xRRGGBB, top row first.
std::vector<std::uint32_t> bitmapPixels(HMODULE module, int id, int& width, int& height) {
    // Stays empty when the bitmap cannot be loaded; width and height are then left as the caller
    // set them, so callers start them at 0.
    std::vector<std::uint32_t> pixels;
    HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(id));
    if (bitmap == nullptr) return pixels;
    BITMAP shape;
    GetObjectA(bitmap, sizeof shape, &shape);
    width = shape.bmWidth;
    height = shape.bmHeight;
    BITMAPINFO info = topDownPixels(width, height);
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    HDC screen = GetDC(nullptr);
    // The bitmap is not selected into a device context here, as GetDIBits requires.
    GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    // The fourth byte of a 32-bit pixel carries no colour and may hold anything; cleared, it
    // cannot spoil a comparison.
    for (std::uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
}

std::uint32_t windowPixel(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    // A COLORREF holds red in its lowest byte, the other way round from 0xRRGGBB, so the parts are
    // put together again to match bitmapPixels.
    return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

// Spots of the face that no control covers: after a paint they show the background bitmap.
void checkBackgroundPainted(HMODULE module, HWND editor, const char* when) {
    int width = 0, height = 0;
    const std::vector<std::uint32_t> background = bitmapPixels(module, 102, width, height);
    // Has to pass before the pixels are indexed: the spots below are positions in a 600 x 246
    // picture.
    if (!checks.expect(width == 600 && height == 246, "background bitmap 102 is %dx%d, expected 600x246", width,
                       height))
        return;
    const POINT spots[] = {{300, 30}, {40, 120}, {590, 240}, {5, 200}, {350, 180}};
    for (const POINT& spot : spots) {
        const std::uint32_t expected = background[static_cast<std::size_t>(spot.y) * width + spot.x];
        const std::uint32_t actual = windowPixel(editor, spot.x, spot.y);
        checks.expect(actual == expected, "%s: editor pixel (%ld,%ld) is %06lx, the background has %06lx", when, spot.x,
                      spot.y, static_cast<unsigned long>(actual), static_cast<unsigned long>(expected));
    }
}

// An image as 0xRRGGBB pixels, top row first.
struct Picture {
    // Empty when the picture could not be read; the functions that compare whole pictures or keyed
    // images look at this first, since at() does not check its position.
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Records a missing bitmap as a failure and hands back an empty picture, which keyedMisses then
// answers with -1.
Picture libraryBitmap(HMODULE module, int id) {
    Picture picture;
    picture.pixels = bitmapPixels(module, id, picture.width, picture.height);
    checks.expect(!picture.pixels.empty(), "the DLL has no bitmap %d", id);
    return picture;
}

// What the editor window shows, read in one transfer from its window context.
Picture editorPicture(HWND editor) {
    // Copies the window into a bitmap whose memory this code can read and takes the pixels from
    // there; that way the whole face is one moment's picture, where single GetPixel calls could
    // straddle a repaint.
    Picture picture;
    picture.width = kFaceWidth;
    picture.height = kFaceHeight;
    BITMAPINFO info = topDownPixels(kFaceWidth, kFaceHeight);
    HDC window = GetDC(editor);
    HDC memory = CreateCompatibleDC(window);
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (copy != nullptr && bits != nullptr) {
        HGDIOBJ old = SelectObject(memory, copy);
        BitBlt(memory, 0, 0, kFaceWidth, kFaceHeight, window, 0, 0, SRCCOPY);
        // GDI may hold drawing calls back in a batch, so BitBlt has to be flushed before the
        // memory is read directly.
        GdiFlush();
        const auto* first = static_cast<const std::uint32_t*>(bits);
        picture.pixels.assign(first, first + kFaceWidth * kFaceHeight);
        for (std::uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFF;
        // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
        SelectObject(memory, old);
        DeleteObject(copy);
    }
    DeleteDC(memory);
    ReleaseDC(editor, window);
    checks.expect(!picture.pixels.empty(), "cannot read the editor's pixels");
    return picture;
}

// The Linux build's picture of the same face (raw RGB rows, 600 x 246);
// empty when the file is missing or of another size.
Picture readRgbPicture(const std::string& path) {
    Picture picture;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return picture;
    // One byte more than the 600 x 246 x 3 = 442800 expected, so that a file that is too long
    // reads as 442801 bytes and is refused like one that is too short.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(kFaceWidth) * kFaceHeight * 3 + 1);
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (!checks.expect(read == bytes.size() - 1, "%s holds %zu bytes, not a 600x246 RGB picture", path.c_str(), read))
        return picture;
    picture.width = kFaceWidth;
    picture.height = kFaceHeight;
    for (std::size_t i = 0; i + 2 < read; i += 3)
        picture.pixels.push_back((std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2]);
    return picture;
}

// Whether (x, y) lies inside a value box or a VOL or PAN cell, where text is
// drawn: the system's glyph rasteriser there is not the Linux build's.
bool insideText(int x, int y) {
    // The six value boxes first, then the two cells of each step. The VOL cell ends where the PAN
    // cell begins, and the PAN cell reaches down to the bottom of the face. Only the inner zone
    // counts as text, so frames must still match the Linux build.
    for (int left : {kTempoLeft, kSampleTimeLeft, kFeedbackLeft, kSensitivityLeft, kShuffleBoxLeft, kStepLengthBoxLeft})
        if (boxZone(left).holds(x, y)) return true;
    for (int step = 0; step < kStepCount; ++step) {
        if (innerZone(cellLeft(step), kVolumeCellTop, kCellWidth, kPanCellTop - kVolumeCellTop).holds(x, y))
            return true;
        if (innerZone(cellLeft(step), kPanCellTop, kCellWidth, kFaceHeight - kPanCellTop).holds(x, y)) return true;
    }
    return false;
}

// The face as the Linux build draws it: the same pixels everywhere but in the
// texts, where only the glyphs' edges may differ.
void expectLinuxFace(const Picture& face, const Picture& linuxFace, const char* when) {
    // A missing Linux picture is a failure of its own. An unread face just ends the check, as
    // editorPicture has already reported it.
    if (!checks.expect(!linuxFace.pixels.empty(), "%s: no picture of the Linux build's face to compare with", when) ||
        face.pixels.empty())
        return;
    int outside = 0, inside = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < kFaceHeight; ++y)
        for (int x = 0; x < kFaceWidth; ++x) {
            if (face.at(x, y) == linuxFace.at(x, y)) continue;
            // Differences in the texts are counted and printed but do not fail; of those outside,
            // the first position met row by row is kept for the message.
            if (insideText(x, y)) {
                ++inside;
            } else if (outside++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    checks.expect(outside == 0, "%s: %d pixels outside the texts differ from the Linux build's face (first at %d,%d)",
                  when, outside, firstX, firstY);
    std::printf("   %s: the face equals the Linux build's on every pixel outside the texts; %d text pixels differ\n",
                when, inside);
}

// Pixels of `image` other than the key colour that the face does not show at (x, y).
int keyedMisses(const Picture& face, const Picture& image, int x, int y, std::uint32_t key) {
    // -1 stands for a comparison that cannot be made: a picture without pixels, or an image that
    // would reach over the edge of the face. Callers test for exactly 0, so -1 can never pass as a
    // match.
    if (face.pixels.empty() || image.pixels.empty() || x < 0 || y < 0 || x + image.width > face.width ||
        y + image.height > face.height)
        return -1;
    int misses = 0;
    for (int j = 0; j < image.height; ++j)
        for (int i = 0; i < image.width; ++i)
            if (image.at(i, j) != key && face.at(x + i, y + j) != image.at(i, j)) ++misses;
    return misses;
}

// The colours treated as transparent: yellow for the step buttons and the slider handle, black for
// the knob's light.
constexpr std::uint32_t kYellowKey = 0xFFFF00;
constexpr std::uint32_t kBlackKey = 0x000000;

void expectKeyed(const Picture& face, const Picture& image, int x, int y, std::uint32_t key, const char* what) {
    const int misses = keyedMisses(face, image, x, y, key);
    checks.expect(misses == 0, "%s: %d pixels of the image missing at (%d,%d)", what, misses, x, y);
}

// The outer one-pixel ring of a cell against a cell bitmap; the inside holds the cell's text.
void expectCellFrame(const Picture& face, const Picture& cell, int x, int y, const char* what) {
    // Only the ring is compared, as the text inside changes with the value. The ring is what tells
    // a selected cell from an unselected one.
    int misses = 0;
    for (int j = 0; j < cell.height; ++j)
        for (int i = 0; i < cell.width; ++i)
            if ((i == 0 || j == 0 || i == cell.width - 1 || j == cell.height - 1) &&
                face.at(x + i, y + j) != cell.at(i, j))
                ++misses;
    checks.expect(misses == 0, "%s: the frame of the cell at (%d,%d) differs in %d pixels", what, x, y, misses);
}

// Where the keyed image shows within the area, searched top to bottom and
// left to right; {-1, -1} when nowhere.
POINT findKeyed(const Picture& face, const Picture& image, std::uint32_t key, int left, int top, int width,
                int height) {
    // A position is tried only when the whole image fits in the area, and the first one without a
    // single miss wins.
    for (int y = top; y + image.height <= top + height; ++y)
        for (int x = left; x + image.width <= left + width; ++x)
            if (keyedMisses(face, image, x, y, key) == 0) return {x, y};
    return {-1, -1};
}

// The handle in the tempo column and the light on the knob, as the face shows them now.
struct Indicators {
    // Top left corners on the face, or -1 in both coordinates where the image was not found.
    POINT handle, light;
};

Indicators findIndicators(HMODULE module, const Picture& face, const char* when) {
    const Picture handle = libraryBitmap(module, kBitmapSliderHandle);
    const Picture light = libraryBitmap(module, kBitmapKnobLight);
    const Picture column = libraryBitmap(module, kBitmapColumnTempo);
    const Picture knob = libraryBitmap(module, kBitmapKnob);
    // The handle is searched in a strip as wide as itself, so only its height in the column can
    // vary. The light travels over the knob and is searched on the knob's whole square.
    const Indicators found = {findKeyed(face, handle, kYellowKey, kTempoLeft, kColumnTop, handle.width, column.height),
                              findKeyed(face, light, kBlackKey, kKnobLeft, kKnobTop, knob.width, knob.height)};
    checks.expect(found.handle.y >= 0, "%s: no BPM handle in the tempo column", when);
    checks.expect(found.light.y >= 0, "%s: no light on the value knob", when);
    return found;
}

// Called before the editor opens and after it closes: a host asks for the size before it makes a
// window, so the answer must not depend on one being open.
void checkRectangle(const host::Plugin& plugin, const char* when) {
    // The plug-in fills in a pointer to a rectangle of its own; nothing is copied, and nothing is
    // freed here.
    host::EditorRect* rectangle = nullptr;
    char what[96];
    std::snprintf(what, sizeof what, "effEditGetRect answer %s", when);
    checks.expectEqual(plugin.dispatch(host::effEditGetRect, 0, 0, &rectangle), 1, what);
    if (!checks.expect(rectangle != nullptr, "effEditGetRect %s handed over no rectangle", when)) return;
    checks.expect(rectangle->top == 0 && rectangle->left == 0 && rectangle->bottom == 246 && rectangle->right == 600,
                  "rectangle %s: (%d,%d,%d,%d), expected (0,0,246,600)", when, rectangle->top, rectangle->left,
                  rectangle->bottom, rectangle->right);
}

// Checks what the script's drag on VOL cell 1 did: the automation calls, the value they left and
// the selection. It needs a log cleared just before the drag.
void checkDrag(const host::Plugin& plugin) {
    const std::vector<AutomateCall> calls = hostLog.automations;
    checks.expect(!calls.empty(), "the drag on VOL cell 1 sent no audioMasterAutomate");
    int wrongIndex = 0, wrongEffect = 0, wrongStep = 0;
    float previous = 0.51f;
    for (const AutomateCall& call : calls) {
        // Parameter 18 is the volume at 16 + 2 x 1. The comparisons add 0 or 1 each, so the totals
        // say how many calls were wrong.
        wrongIndex += call.index != 18;
        // The expected value is built from the one before with the same float addition: from 0.51
        // the first call must carry 0.51f + 0.01f. Going on from the value received keeps one
        // wrong step from making all later ones count as wrong.
        wrongEffect += call.effect != plugin.get();
        // Each poll that sees the pointer higher adds one 0.01 step.
        wrongStep += host::floatBits(call.option) != host::floatBits(previous + 0.01f);
        previous = call.option;
    }
    checks.expectEqual(wrongIndex, 0, "automation calls for a parameter other than 18");
    checks.expectEqual(wrongEffect, 0, "automation calls carrying another record");
    checks.expectEqual(wrongStep, 0, "automation values that are not the previous one + 0.01");
    const float volume = plugin.getParameter(18);
    checks.expect(volume > 0.51f, "VOL cell 1 (parameter 18) is %.9g after the drag, not above 0.51",
                  static_cast<double>(volume));
    // The host's last word and the effect's own value must agree, or an automation recorded by a
    // host would play back differently.
    if (!calls.empty()) checks.expectSameFloat(volume, calls.back().option, "parameter 18 against the last automation");
    checks.expectSameFloat(plugin.getParameter(16), 0.51f, "VOL cell 0 (parameter 16) after the drag");
    // The selection parameter holds the index of the selected parameter itself, as a float.
    checks.expectSameFloat(plugin.getParameter(kParamSelection), 18.0f, "selection after the press on VOL cell 1");
    std::printf("   the drag raised parameter 18 to %.6g in %zu automation calls\n", static_cast<double>(volume),
                calls.size());
}

// The editor's windows in the host's window, by their class.
int editorWindowsIn(HWND hostWindow) {
    // Each search goes on after the child found last, so several editors left in one host window
    // would be counted and not just noticed.
    int count = 0;
    for (HWND child = FindWindowExA(hostWindow, nullptr, "PulsetrailClass", nullptr); child != nullptr;
         child = FindWindowExA(hostWindow, child, "PulsetrailClass", nullptr))
        ++count;
    return count;
}

// A close takes the editor's window out of the host's window, which the host
// keeps: opened in again, by this instance or by another, it holds one editor;
// and the last close removes the window class.
void checkClosesLeaveNoWindow(host::MainEntry entry, HMODULE module, host::Plugin& plugin, HWND closed,
                              HWND hostWindow) {
    // Lets messages still in the queue be handled before looking for windows that should be gone.
    pumpMessages(50);
    // The handle is null when the editor's window was not found in the first place, which has been
    // reported already.
    checks.expect(closed == nullptr || !IsWindow(closed), "the editor's window is still there after effEditClose");
    checks.expectEqual(editorWindowsIn(hostWindow), 0, "editor windows in the host window after effEditClose");
    host::Record* other = entry(hostCallback);
    if (!checks.expect(other != nullptr, "main answered null for a second instance")) return;
    host::Plugin second(other);
    // The three turns, same, other, same, each open and close an editor in the one host window.
    // Both instances stay alive throughout, so an instance that touched the other's window or
    // class would show.
    for (host::Plugin* opening : {&plugin, &second, &plugin}) {
        const char* who = opening == &plugin ? "the same instance" : "another instance";
        checks.expectEqual(opening->dispatch(host::effEditOpen, 0, 0, hostWindow), 1, "effEditOpen answer, again");
        pumpMessages(50);
        checks.expect(editorWindowsIn(hostWindow) == 1, "%s opened again: %d editor windows in the host window", who,
                      editorWindowsIn(hostWindow));
        opening->dispatch(host::effEditClose);
        pumpMessages(50);
        checks.expect(editorWindowsIn(hostWindow) == 0, "%s closed again: %d editor windows in the host window", who,
                      editorWindowsIn(hostWindow));
    }
    WNDCLASSA found{};
    // Asked before the second instance is closed: closing the last editor has to remove the class,
    // without waiting for an effect to go away. A class left registered would still name a window
    // procedure inside the library after it is unloaded.
    checks.expect(GetClassInfoA(module, "PulsetrailClass", &found) == 0,
                  "the window class is still registered after the last close");
    checks.expectEqual(second.close(), 1, "effClose of the second instance");
}

// Opens the editor in a real window of its own and follows it through paint, drag, host writes and
// close. The mouse drag and the checks on the controls' pixels need a session folder, where a
// script does its part; without one the window, the background, the idle calls and the close are
// still checked.
void checkEditor(host::MainEntry entry, HMODULE module, const char* sessionFolder) {
    checks.section("editor");
    host::Record* record = entry(hostCallback);
    if (!checks.expect(record != nullptr, "main answered null")) return;
    host::Plugin plugin(record);
    checkRectangle(plugin, "before open");

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = "PulsetrailTestHost";
    RegisterClassA(&windowClass);
    // A popup without a frame: its client area starts at the window's own corner, so the editor
    // has to lie at exactly (64, 48) on the screen.
    HWND hostWindow = CreateWindowExA(0, "PulsetrailTestHost", "Pulsetrail test host", WS_POPUP | WS_VISIBLE, kHostLeft,
                                      kHostTop, 600, 246, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!checks.expect(hostWindow != nullptr, "cannot create the host window (error %lu); is DISPLAY set?",
                       GetLastError())) {
        plugin.close();
        return;
    }
    pumpMessages(100);

    checks.expectEqual(plugin.dispatch(host::effEditOpen, 0, 0, hostWindow), 1, "effEditOpen answer");
    // The editor is looked up by class name, as effEditOpen hands back only 1. When it is not
    // found, the checks on the open window are skipped but the close is still sent.
    HWND editor = FindWindowExA(hostWindow, nullptr, "PulsetrailClass", nullptr);
    if (checks.expect(editor != nullptr, "no child window of class PulsetrailClass in the host window")) {
        char title[32] = {};
        GetWindowTextA(editor, title, sizeof title);
        expectText(title, "Window", "editor window title");
        const LONG style = GetWindowLongA(editor, GWL_STYLE);
        checks.expect((style & (WS_CHILD | WS_VISIBLE)) == (WS_CHILD | WS_VISIBLE),
                      "editor window style %08lx lacks WS_CHILD or WS_VISIBLE", static_cast<unsigned long>(style));
        checks.expect(GetParent(editor) == hostWindow, "the editor window is not a child of the host window");
        RECT client{}, screen{};
        GetClientRect(editor, &client);
        GetWindowRect(editor, &screen);
        checks.expect(client.right == 600 && client.bottom == 246, "editor client area %ldx%ld, expected 600x246",
                      client.right, client.bottom);
        checks.expect(screen.left == kHostLeft && screen.top == kHostTop,
                      "editor window at (%ld,%ld) on the screen, expected (%d,%d)", screen.left, screen.top, kHostLeft,
                      kHostTop);

        // The first paint may come through several messages, so the queue is served for a while
        // before pixels are read.
        UpdateWindow(hostWindow);
        pumpMessages(300);
        checkBackgroundPainted(module, editor, "first paint");
        // A paint the host asks for again repaints the whole face.
        RedrawWindow(editor, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        pumpMessages(100);
        checkBackgroundPainted(module, editor, "repaint");
        checks.expectEqual(plugin.dispatch(host::effEditIdle), 0, "effEditIdle with nothing pending");

        // From here on only the drag may add automation calls; checkDrag reads the whole list.
        hostLog.automations.clear();
        if (sessionFolder != nullptr) {
            const std::string folder = std::string(sessionFolder) + "\\";
            const Picture cellSelected = libraryBitmap(module, kBitmapCellSelected);
            const Picture cell = libraryBitmap(module, kBitmapCell);
            // Program 0: 120 BPM; the selection is VOL cell 0 (0.51), which the knob shows.
            Picture face = editorPicture(editor);
            // Compared before the script is let in, while the program is still as it opens, the
            // state the Linux picture shows.
            expectLinuxFace(face, readRgbPicture(folder + "linux-face.rgb"), "open");
            // Kept as the reference for the comparison after the host writes at the end.
            const Indicators opened = findIndicators(module, face, "open");
            expectKeyed(face, libraryBitmap(module, kBitmapStepOff), cellLeft(0), kStepButtonTop, kYellowKey,
                        "open: step button 0 off");
            expectCellFrame(face, cellSelected, cellLeft(0), kVolumeCellTop, "open: VOL cell 0 selected");
            expectCellFrame(face, cell, cellLeft(1), kVolumeCellTop, "open: VOL cell 1 not selected");
            // The editor's screen position, and the middle of VOL cell 1 for the drag.
            char origin[96];
            // Both lines are screen coordinates. The press point is the editor's corner plus the
            // cell's place on the face plus half the cell's size, the middle of VOL cell 1.
            std::snprintf(origin, sizeof origin, "origin %ld %ld\npress %ld %ld\n", screen.left, screen.top,
                          screen.left + cellLeft(1) + cell.width / 2, screen.top + kVolumeCellTop + cell.height / 2);
            // Written only once the checks of the opened face are done, because the script may
            // start to drag as soon as the file appears.
            checks.expect(writeFile(folder + "editor-ready", origin), "cannot write %seditor-ready", folder.c_str());
            std::printf("   editor open at (%ld,%ld); waiting for the drag\n", screen.left, screen.top);
            // Microsoft's C runtime buffers a stream set to _IOLBF as fully buffered, so without
            // the flush this line could stay unseen during the wait.
            std::fflush(stdout);
            if (checks.expect(waitForFile(folder + "drag-done"), "no drag-done within %lu s",
                              kSessionTimeoutMs / 1000)) {
                // The script may finish before its last mouse messages have been handled, so they
                // are served before the result is looked at.
                pumpMessages(100);
                checkDrag(plugin);
                // A new picture is needed: `face` is a copy and does not follow the window.
                face = editorPicture(editor);
                expectCellFrame(face, cellSelected, cellLeft(1), kVolumeCellTop, "after the drag: VOL cell 1 selected");
                expectCellFrame(face, cell, cellLeft(0), kVolumeCellTop, "after the drag: VOL cell 0 not selected");
            }
            // Host writes, then the idle call that brings them to the screen.
            plugin.setParameter(kParamSelection, 21.0f);  // PAN cell 2
            plugin.setParameter(kParamTempo, 250.0f);     // the BPM handle to the top
            plugin.setParameter(2, 1.0f);                 // step button 2 lit
            // Parameters set by the host need not show at once; the idle call brings them to the
            // window, and the pause after it leaves time for the paint.
            checks.expectEqual(plugin.dispatch(host::effEditIdle), 0, "effEditIdle after host writes");
            pumpMessages(200);
            face = editorPicture(editor);
            expectCellFrame(face, cellSelected, cellLeft(2), kPanCellTop, "after idle: PAN cell 2 selected");
            expectCellFrame(face, cell, cellLeft(1), kVolumeCellTop, "after idle: VOL cell 1 not selected");
            expectKeyed(face, libraryBitmap(module, kBitmapStepOn), cellLeft(2), kStepButtonTop, kYellowKey,
                        "after idle: step button 2 on");
            // 250 BPM is the top of the tempo range; the knob shows PAN cell 2's 0.5.
            const Indicators refreshed = findIndicators(module, face, "after idle");
            // The picture's rows count downwards, so a higher tempo must give a smaller y. The
            // test for -1 comes first, since a handle that was not found would otherwise look like
            // the highest one.
            checks.expect(refreshed.handle.y >= 0 && refreshed.handle.y < opened.handle.y,
                          "after idle: the BPM handle at %ld for 250 BPM is not above its %ld for 120 BPM",
                          refreshed.handle.y, opened.handle.y);
            checks.expect(refreshed.light.x != opened.light.x || refreshed.light.y != opened.light.y,
                          "after idle: the knob light stayed at (%ld,%ld) from 0.51 to 0.5", opened.light.x,
                          opened.light.y);
            std::printf(
                "   pixels: BPM handle at y %ld (120 BPM) and %ld (250 BPM), knob light at (%ld,%ld) "
                "and (%ld,%ld)\n",
                opened.handle.y, refreshed.handle.y, opened.light.x, opened.light.y, refreshed.light.x,
                refreshed.light.y);
        } else {
            // The same kind of host writes and idle call as above, so that the refresh at least
            // runs without failing, though nobody looks at the pixels.
            plugin.setParameter(kParamSelection, 21.0f);
            plugin.setParameter(kParamTempo, 250.0f);
            checks.expectEqual(plugin.dispatch(host::effEditIdle), 0, "effEditIdle after host writes");
            pumpMessages(200);
            std::printf("   no session folder: the pixel checks and the mouse drag are not run\n");
        }
        checks.expectEqual(hostLog.otherCalls, 0, "callback calls other than version and automation");
    }

    // Sent even when no editor window was found, so that the instance is not closed with an editor
    // open.
    checks.expectEqual(plugin.dispatch(host::effEditClose), 0, "effEditClose answer");
    checkRectangle(plugin, "after close");
    // Must come before the host window is destroyed: Windows destroys children with their parent,
    // which would hide an editor window left behind.
    checkClosesLeaveNoWindow(entry, module, plugin, editor, hostWindow);
    DestroyWindow(hostWindow);
    pumpMessages(100);
    checks.expectEqual(plugin.close(), 1, "effClose answer");
}

}  // namespace

// Answers 2 for a wrong command line, 1 when the library does not load or a check fails, and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s <pulsetrail.dll> <golden samples> [<session folder>]\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 4096);
    std::printf("Pulsetrail Windows host (%d-bit): %s\n", static_cast<int>(sizeof(void*) * 8), argv[1]);
    reportKernelPath();
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr) {
        std::printf("FAIL: LoadLibrary(%s) failed with error %lu\n", argv[1], GetLastError());
        return 1;
    }
    checkExports(module);
    // GetProcAddress returns a general function pointer type; going through void* keeps compilers
    // from warning about a cast between two function types.
    const auto entry = reinterpret_cast<host::MainEntry>(reinterpret_cast<void*>(GetProcAddress(module, "main")));
    // A missing export has been recorded by checkExports, so skipping the rest still ends in a
    // failure.
    if (entry != nullptr) {
        // Goes first because it leaves the log reset, which checkRecord's count of version
        // requests relies on.
        checkRefusal(entry);
        checkRecord(entry, module);
        checkDispatcher(entry);
        checkParameters(entry);
        checkProcessing(entry, argv[2]);
        checkBlockEvents(entry);
        checkEditor(entry, module, argc == 4 ? argv[3] : nullptr);
        hostile::checkHostileEnvironment(checks, entry, hostCallback);
    }
    const bool passed = checks.finish();
    // Comes last: the entry, the records and the resources belong to the library and are gone once
    // it is unloaded.
    FreeLibrary(module);
    return passed ? 0 : 1;
}
