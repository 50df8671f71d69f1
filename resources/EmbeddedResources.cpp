/*
 * Hands out the address of one constant table that wraps the generated bitmap entries.
 */
#include "resources/EmbeddedResources.h"

#include "platform/ResourceTable.h"
#include "resources/EmbeddedBitmaps.h"

namespace {
const ResourceTable resourceTable{kResourceTableMagic, embeddedBitmapCount, embeddedBitmapEntries};
}

const void* embeddedResourceModule() { return &resourceTable; }
