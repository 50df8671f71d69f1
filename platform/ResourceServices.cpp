// Loading bitmaps from a module's embedded resource table (USER32's LoadBitmapA).
#include <memory>
#include <new>

#include "platform/BmpDecoder.h"
#include "platform/ResourceTable.h"
#include "platform/ServiceState.h"
#include "platform/WindowServices.h"

using namespace services;

extern "C" HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    // Only numeric ids: every bitmap of this system is loaded by number. A null
    // instance would mean the system's own bitmaps, which this layer lacks.
    if (instance == nullptr || !IS_INTRESOURCE(name)) {
        setError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
    const auto* table = reinterpret_cast<const ResourceTable*>(instance);
    if (table->magic != kResourceTableMagic) {
        setError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (services.overrides != nullptr && services.overrides->refusesBitmap(id)) {
        setError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const ResourceEntry* entry = nullptr;
    for (std::uint32_t i = 0; i < table->count; ++i) {
        if (table->entries[i].id == id) {
            entry = &table->entries[i];
            break;
        }
    }
    if (entry == nullptr) {
        setError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    try {
        auto bitmap = std::make_unique<Bitmap>();
        if (!decodeBmp(entry->data, entry->size, bitmap->surface)) {
            setError(ERROR_INVALID_DATA);
            return nullptr;
        }
        return makeHandle<HBITMAP>(services.addObject(std::move(bitmap)));
    } catch (const std::bad_alloc&) {
        setError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}
