// The LV2 UI's library as a host finds it: one file that names only
// lv2ui_descriptor (a host may load the VST plug-in and this UI into one
// process, each with its own copy of the editor and the window layer), its
// descriptor and extensions, and its refusals where it cannot show the face.
#include <gtest/gtest.h>

#include <lv2/ui/ui.h>

#include <cstdlib>
#include <set>
#include <string>

#include "lv2/Ports.h"
#include "tests/support/DynamicNames.h"
#include "tests/support/LibraryHooks.h"
#include "tests/support/PluginLibrary.h"

namespace {

using DescriptorEntry = const LV2UI_Descriptor* (*)(std::uint32_t);

TEST(UiLibrary, ExportsOnlyItsDescriptorAndNeedsNoLibraryOfOurs) {
    const DynamicNames names = dynamicNames(PULSETRAIL_LV2_UI_PATH);
    if (!names.read) GTEST_SKIP() << "not a 64-bit ELF library";
    EXPECT_EQ(names.exported, (std::set<std::string>{"lv2ui_descriptor"}));
    for (const std::string& library : names.needed)
        EXPECT_EQ(library.find("pulsetrail"), std::string::npos) << "needs " << library;
}

TEST(UiLibrary, CarriesNoneOfTheWindowLayersTestHooks) {
    const DynamicNames shipped = dynamicNames(PULSETRAIL_LV2_UI_PATH);
    const DynamicNames hooked = dynamicNames(PULSETRAIL_HOOKED_LV2_UI_PATH);
    if (!shipped.read || !shipped.hasSymbolTable || !hooked.hasSymbolTable)
        GTEST_SKIP() << "no full symbol table to look in (a stripped or other build)";
    for (const char* name : {"ptSetPointer", "ptWindowPixel", "ptLiveWindows", "ptResetServices", "ptTestHooks"}) {
        EXPECT_EQ(shipped.defined.count(name), 0u) << name;
        EXPECT_EQ(hooked.defined.count(name), 1u) << name;
    }
    EXPECT_EQ(hooked.exported, (std::set<std::string>{"lv2ui_descriptor", "ptTestHooks"}));
}

class UiDescriptor : public ::testing::Test {
protected:
    explicit UiDescriptor(const char* path = PULSETRAIL_LV2_UI_PATH) : library(path) {}

    void SetUp() override {
        ASSERT_TRUE(library.loaded()) << library.error();
        entry = reinterpret_cast<DescriptorEntry>(library.symbol("lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
    }

    PluginLibrary library;
    DescriptorEntry entry = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
};

// The UI built with the window layer's test hooks beside it, whose counts show
// what a refusal leaves in its layer.
class HookedUiDescriptor : public UiDescriptor {
protected:
    HookedUiDescriptor() : UiDescriptor(PULSETRAIL_HOOKED_LV2_UI_PATH) {}
};

TEST_F(UiDescriptor, IsTheOneUiWithTheIdleInterface) {
    EXPECT_STREQ(descriptor->URI, kLv2UiUri);
    EXPECT_EQ(entry(1), nullptr);
    EXPECT_EQ(entry(0xFFFFFFFFu), nullptr);
    ASSERT_NE(descriptor->instantiate, nullptr);
    ASSERT_NE(descriptor->cleanup, nullptr);
    ASSERT_NE(descriptor->port_event, nullptr);
    ASSERT_NE(descriptor->extension_data, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(idle, nullptr);
    EXPECT_NE(idle->idle, nullptr);
    EXPECT_EQ(descriptor->extension_data(LV2_UI__showInterface), nullptr) << "shown by its host, not by itself";
    EXPECT_EQ(descriptor->extension_data("urn:nothing"), nullptr);
    // The window layer's table went to the test build (HookedUiDescriptor).
    EXPECT_EQ(descriptor->extension_data("urn:pulsetrail:step-echo:ui#window-layer-services-1"), nullptr);
    EXPECT_EQ(descriptor->extension_data(nullptr), nullptr);
}

// Without a display, or without the host's window, or for another plug-in,
// there is no UI, and nothing of one stays behind in its window layer.
TEST_F(HookedUiDescriptor, RefusesWhereItCannotShowTheFace) {
    unsetenv("DISPLAY");
    const PtTestHooks* layer = testHooksOf(library);
    ASSERT_NE(layer, nullptr);
    const auto write = [](LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {
        ADD_FAILURE() << "a refused UI wrote to a port";
    };
    const LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(std::uintptr_t{0x400001})};
    const LV2_Feature noParent{LV2_UI__parent, nullptr};
    const LV2_Feature* withParent[] = {&parent, nullptr};
    const LV2_Feature* withNullParent[] = {&noParent, nullptr};
    const LV2_Feature* none[] = {nullptr};
    struct Attempt {
        const char* what;
        const char* plugin;
        const LV2_Feature* const* features;
    };
    const Attempt attempts[] = {
        {"no display", kLv2PluginUri, withParent},
        {"a null parent", kLv2PluginUri, withNullParent},
        {"no features", kLv2PluginUri, none},
        {"a null feature list", kLv2PluginUri, nullptr},
        {"another plug-in", "urn:someone-else:echo", withParent},
        {"no plug-in", nullptr, withParent},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.what);
        LV2UI_Widget widget = reinterpret_cast<LV2UI_Widget>(std::uintptr_t{1});
        EXPECT_EQ(descriptor->instantiate(descriptor, attempt.plugin, "/nowhere/", write, nullptr, &widget,
                                          attempt.features),
                  nullptr);
        EXPECT_EQ(widget, nullptr);
        EXPECT_EQ(layer->liveWindows(), 0);
        EXPECT_EQ(layer->registeredClasses(), 0);
    }
}

}  // namespace
