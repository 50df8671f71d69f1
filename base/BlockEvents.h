// What the plug-in tells a host of ours of each block it processes: whether an
// onset fired in it (with the block's level and the level that fires one) and
// the taps it booked, each with its step, gain, pan and where it starts. The
// tool's render picture (--plot) and event file (--events) show these, so they
// show what the plug-in that rendered did.
//
// A host asks for it, before processing, through a private dispatcher request:
//
//     auto* events = reinterpret_cast<const PtBlockEvents*>(
//         dispatcher(effect, kPrivateRequest, kBlockEventsKey, kBlockEventsVersion, nullptr, 0.0f));
//
// and reads it after each process call, on the thread that made the call:
// every process call that runs the engine writes it afresh. Until a host asks,
// the engine writes nothing (one flag it reads per block); any other index or
// value answers null, as every build of the plug-in does on Windows too. The
// report lives as long as the instance.
#pragma once

#include <cstddef>
#include <cstdint>

// The opcode of our own hosts' private requests (the window layer's table
// answers it too, with a key of its own: platform/HostServices.h), four
// characters far from the interface's own.
inline constexpr std::int32_t kPrivateRequest = 0x50744853;  // 'PtHS'
inline constexpr std::int32_t kBlockEventsKey = 0x45767473;  // 'Evts'
// Raised whenever a field is added, removed or changes meaning.
inline constexpr std::int32_t kBlockEventsVersion = 1;

// A block has at most one onset, and an onset books at most one tap per step.
inline constexpr int kMostTapsInABlock = 16;

struct PtBookedTap {
    std::int32_t step;    // 1..16 as on the panel
    std::int32_t offset;  // samples from the block's first sample to the tap's first
    float gain;           // the step's volume (step 1: times the feedback)
    float pan;            // 0 left .. 0.5 centre .. 1 right
};

// The same bytes in every build of the plug-in, 32-bit Windows included.
struct PtBlockEvents {
    std::uint32_t size;  // sizeof(PtBlockEvents) of the answering plug-in
    std::int32_t version;
    // The frames of the blocks the engine ran since a host first asked, before
    // this block: a host that counts its own frames sees whether this is the
    // report of the block it just handed over.
    alignas(8) std::int64_t blockStart;
    std::int32_t frames;  // this block's
    std::int32_t onset;   // 1 when an onset fired in this block, else 0
    float level;          // with an onset: the block's level, the sum of its absolute samples
    float threshold;      // with an onset: the level that fires one
    std::int32_t tapCount;  // the taps booked in this block, in `taps` in the order booked
    std::int32_t unused;
    PtBookedTap taps[kMostTapsInABlock];
};

static_assert(offsetof(PtBlockEvents, blockStart) == 8 && offsetof(PtBlockEvents, taps) == 40 &&
                  sizeof(PtBlockEvents) == 296,
              "the report's layout is what our hosts read");
