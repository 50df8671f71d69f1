// The window layer's test hooks in a library built with them beside it (the
// `_hooked` builds of tests/CMakeLists.txt): the table of that library's own
// copy of the layer.
#pragma once

#include "platform/testing/TestHooks.h"
#include "tests/support/PluginLibrary.h"

// Null for a library without the hooks (the ones that ship) or with a table of
// another version.
inline const PtTestHooks* testHooksOf(const PluginLibrary& library) {
    using Table = const PtTestHooks* (*)();
    const auto table = reinterpret_cast<Table>(library.symbol("ptTestHooks"));
    const PtTestHooks* hooks = table != nullptr ? table() : nullptr;
    if (hooks == nullptr || hooks->version != kTestHooksVersion || hooks->size < sizeof(PtTestHooks)) return nullptr;
    return hooks;
}
