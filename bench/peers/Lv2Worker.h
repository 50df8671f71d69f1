// The host side of the LV2 worker extension, run in step with the audio calls:
// jobs that a plug-in schedules during run() are done right after it, and their
// responses handed back before the next run(). A host does the jobs on a
// thread of their own; here they happen on the measured thread, so the runner
// reports any that fall inside a timed run.
#pragma once

#include <lv2/worker/worker.h>

#include <cstdint>
#include <vector>

class Lv2Worker {
public:
    Lv2Worker();
    Lv2Worker(const Lv2Worker&) = delete;
    Lv2Worker& operator=(const Lv2Worker&) = delete;

    LV2_Worker_Schedule* schedule() { return &scheduleFeature; }
    void attach(const LV2_Worker_Interface* workerInterface, LV2_Handle pluginHandle);
    // Call after every run(): does the queued jobs, delivers their responses, ends the cycle.
    void service();
    long jobs() const { return jobCount; }

private:
    static LV2_Worker_Status scheduleEntry(LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data);
    static LV2_Worker_Status respondEntry(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data);
    static bool append(std::vector<std::uint8_t>& queue, std::uint32_t size, const void* data);

    LV2_Worker_Schedule scheduleFeature{};
    const LV2_Worker_Interface* worker = nullptr;
    LV2_Handle plugin = nullptr;
    // Messages as a 4-byte length and the bytes; the capacity is reserved up front,
    // so that scheduling from run() does not allocate.
    std::vector<std::uint8_t> requests;
    std::vector<std::uint8_t> working;
    std::vector<std::uint8_t> responses;
    long jobCount = 0;
};
