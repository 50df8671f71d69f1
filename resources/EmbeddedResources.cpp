#include "resources/EmbeddedResources.h"

namespace {
const int emptyResourceTable = 0;
}

const void* embeddedResourceModule() { return &emptyResourceTable; }
