// The Linux plug-in is one file: it names only `main` and `VSTPluginMain` to
// the outside, needs no library of ours beside it, and hands our own hosts its
// window layer through a private dispatcher request.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/HostServices.h"
#include "tests/support/DynamicNames.h"
#include "tests/support/LoadedEffect.h"
#include "tests/support/PluginLibrary.h"
#include "tests/support/RecordingHost.h"

namespace {

TEST(LibraryFile, ExportsOnlyTheTwoEntriesAndNeedsNoLibraryOfOurs) {
    const DynamicNames names = dynamicNames(PULSETRAIL_PLUGIN_PATH);
    if (!names.read) GTEST_SKIP() << "not a 64-bit ELF library";
    EXPECT_EQ(names.exported, (std::set<std::string>{"main", "VSTPluginMain"}));
    for (const std::string& library : names.needed)
        EXPECT_EQ(library.find("pulsetrail"), std::string::npos) << "needs " << library;
}

class HostServicesRequest : public LoadedEffectTest {
protected:
    VstIntPtr request(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, void* pointer = nullptr) {
        return effect->dispatcher(effect, opcode, index, value, pointer, 0.0f);
    }

    RecordingHost host;
};

TEST_F(HostServicesRequest, AnswersOnlyTheExactRequest) {
    EXPECT_EQ(request(kHostServicesRequest), 0);
    EXPECT_EQ(request(kHostServicesRequest, kHostServicesKey, kHostServicesVersion + 1), 0);
    EXPECT_EQ(request(kHostServicesRequest, kHostServicesKey + 1, kHostServicesVersion), 0);
    EXPECT_EQ(request(kHostServicesRequest, 0, kHostServicesVersion), 0);
    const auto* services =
        reinterpret_cast<const PtHostServices*>(request(kHostServicesRequest, kHostServicesKey, kHostServicesVersion));
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->version, kHostServicesVersion);
    EXPECT_EQ(services->size, sizeof(PtHostServices));
}

// The table reaches the layer the editor paints into: the editor opens in a
// host window made through it, shows pixels there and leaves nothing behind.
TEST_F(HostServicesRequest, TheTableHoldsTheLayerTheEditorPaintsInto) {
    const auto* services =
        reinterpret_cast<const PtHostServices*>(request(kHostServicesRequest, kHostServicesKey, kHostServicesVersion));
    ASSERT_NE(services, nullptr);
    const int windowsBefore = services->liveWindows();
    const int classesBefore = services->registeredClasses();
    HWND hostWindow = services->createHostWindow(10, 10, 600, 246);
    ASSERT_NE(hostWindow, nullptr);
    ASSERT_EQ(request(effEditOpen, 0, 0, hostWindow), 1);
    EXPECT_EQ(services->liveWindows(), windowsBefore + 2);
    EXPECT_EQ(services->registeredClasses(), classesBefore + 1);
    services->paintWindow(hostWindow);
    const POINT inside{300, 120};
    HWND editorWindow = services->childWindowFromPoint(hostWindow, inside);
    EXPECT_NE(editorWindow, nullptr);
    EXPECT_NE(editorWindow, hostWindow);
    EXPECT_NE(services->windowPixel(hostWindow, 300, 120), CLR_INVALID);
    // As a host ends it: the editor closes, the host's window goes, then the effect.
    request(effEditClose);
    EXPECT_TRUE(services->destroyWindow(hostWindow));
    request(effClose);
    effect = nullptr;
    EXPECT_EQ(services->liveWindows(), windowsBefore);
    EXPECT_EQ(services->registeredClasses(), classesBefore);
}

}  // namespace
