/*
 * Queues the jobs a plug-in schedules as length-prefixed byte records and works them off later on
 * the caller's thread. The static entry points recover their object from the handle and append to
 * one of two queues; service() drains the requests through work(), passes the responses gathered
 * meanwhile to work_response() and closes with end_run(). Until attach() supplies an interface,
 * scheduling is refused and service() does nothing.
 */
#include "bench/peers/Lv2Worker.h"

#include <cstring>

namespace {
constexpr std::size_t kQueueBytes = 1 << 16;
}

Lv2Worker::Lv2Worker() {
    scheduleFeature = {this, &Lv2Worker::scheduleEntry};
    requests.reserve(kQueueBytes);
    working.reserve(kQueueBytes);
    responses.reserve(kQueueBytes);
}

void Lv2Worker::attach(const LV2_Worker_Interface* workerInterface, LV2_Handle pluginHandle) {
    worker = workerInterface;
    plugin = pluginHandle;
}

bool Lv2Worker::append(std::vector<std::uint8_t>& queue, std::uint32_t size, const void* data) {
    // A 12-byte job takes 16 bytes with its length. Refusing whatever exceeds the capacity keeps
    // the inserts below from reallocating, and a refused message leaves the queue untouched.
    if (queue.size() + sizeof size + size > queue.capacity()) return false;
    const auto* sizeBytes = reinterpret_cast<const std::uint8_t*>(&size);
    queue.insert(queue.end(), sizeBytes, sizeBytes + sizeof size);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    queue.insert(queue.end(), bytes, bytes + size);
    return true;
}

LV2_Worker_Status Lv2Worker::scheduleEntry(LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data) {
    auto* self = static_cast<Lv2Worker*>(handle);
    if (self->worker == nullptr) return LV2_WORKER_ERR_UNKNOWN;
    return append(self->requests, size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

LV2_Worker_Status Lv2Worker::respondEntry(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data) {
    auto* self = static_cast<Lv2Worker*>(handle);
    return append(self->responses, size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

void Lv2Worker::service() {
    if (worker == nullptr) return;
    if (!requests.empty()) {
        // After the swap, a job scheduled from inside work() lands in requests, not in the buffer
        // being walked, and waits for the next service().
        working.swap(requests);
        requests.clear();
        for (std::size_t at = 0; at + sizeof(std::uint32_t) <= working.size();) {
            std::uint32_t size = 0;
            // Records are packed without padding, so a length may sit at an unaligned offset;
            // memcpy reads it there.
            std::memcpy(&size, working.data() + at, sizeof size);
            at += sizeof size;
            worker->work(plugin, &Lv2Worker::respondEntry, this, size, working.data() + at);
            at += size;
            ++jobCount;
        }
        working.clear();
    }
    if (!responses.empty() && worker->work_response != nullptr) {
        for (std::size_t at = 0; at + sizeof(std::uint32_t) <= responses.size();) {
            std::uint32_t size = 0;
            std::memcpy(&size, responses.data() + at, sizeof size);
            at += sizeof size;
            worker->work_response(plugin, size, responses.data() + at);
            at += size;
        }
    }
    responses.clear();
    if (worker->end_run != nullptr) worker->end_run(plugin);
}
