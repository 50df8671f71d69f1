// The Linux plug-in is one file: it names only `main` and `VSTPluginMain` to
// the outside, needs no library of ours beside it, hands our own hosts its
// window layer through a private dispatcher request, and carries none of what
// only tests use of that layer.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/HostServices.h"
#include "tests/support/DynamicNames.h"
#include "tests/support/LoadedEffect.h"
#include "tests/support/PluginLibrary.h"
#include "tests/support/RecordingHost.h"

namespace {

TEST(LibraryFile, ExportsOnlyTheTwoEntriesAndNeedsNoLibraryOfOurs) {
    const DynamicNames names = dynamicNames(PULSETRAIL_PLUGIN_PATH);
    // Elsewhere the plug-in has another format, so the test is skipped rather than failed.
    if (!names.read) GTEST_SKIP() << "not a 64-bit ELF library";
    // Comparing whole sets catches a missing entry as well as an extra one.
    EXPECT_EQ(names.exported, (std::set<std::string>{"main", "VSTPluginMain"}));
    for (const std::string& library : names.needed)
        EXPECT_EQ(library.find("pulsetrail"), std::string::npos) << "needs " << library;
}

// Names of the window layer's test hooks (platform/testing/), one of each kind.
const char* const kTestHookNames[] = {"ptSetPointer",    "ptQueuePointer",   "ptWindowPixel", "ptLiveWindows",
                                      "ptResetServices", "ptFailBitmapLoad", "ptTestHooks"};

TEST(LibraryFile, CarriesNoneOfTheWindowLayersTestHooks) {
    const DynamicNames shipped = dynamicNames(PULSETRAIL_PLUGIN_PATH);
    const DynamicNames hooked = dynamicNames(PULSETRAIL_HOOKED_PLUGIN_PATH);
    if (!shipped.read || !shipped.hasSymbolTable || !hooked.hasSymbolTable)
        GTEST_SKIP() << "no full symbol table to look in (a stripped or other build)";
    for (const char* name : kTestHookNames) {
        EXPECT_EQ(shipped.defined.count(name), 0u) << name;
        // The same look finds them in the build made with them.
        EXPECT_EQ(hooked.defined.count(name), 1u) << name;
    }
    EXPECT_EQ(hooked.exported, (std::set<std::string>{"main", "VSTPluginMain", "ptTestHooks"}));
}

class HostServicesRequest : public LoadedEffectTest {
protected:
    VstIntPtr request(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, void* pointer = nullptr) {
        return effect->dispatcher(effect, opcode, index, value, pointer, 0.0f);
    }

    RecordingHost host;
};

TEST_F(HostServicesRequest, AnswersOnlyTheExactRequest) {
    // The defaults send index 0 and value 0. The next three requests each spoil one part: the
    // version by one, the key by one, then the key left at 0.
    EXPECT_EQ(request(kHostServicesRequest), 0);
    EXPECT_EQ(request(kHostServicesRequest, kHostServicesKey, kHostServicesVersion + 1), 0);
    EXPECT_EQ(request(kHostServicesRequest, kHostServicesKey + 1, kHostServicesVersion), 0);
    EXPECT_EQ(request(kHostServicesRequest, 0, kHostServicesVersion), 0);
    // The answer is a pointer carried in the dispatcher's integer result, so 0 means refusal.
    const auto* services =
        reinterpret_cast<const PtHostServices*>(request(kHostServicesRequest, kHostServicesKey, kHostServicesVersion));
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->version, kHostServicesVersion);
    // Version and size together show that the test and the plug-in were built with the same table
    // layout.
    EXPECT_EQ(services->size, sizeof(PtHostServices));
}

// The picture a PNG file holds, as 0x00RRGGBB; empty when it cannot be read.
struct PngPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

PngPicture readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    PngPicture picture;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> pixels(PNG_IMAGE_SIZE(image) / 4);
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    for (std::uint32_t& pixel : pixels) pixel &= 0x00FFFFFFu;
    picture.pixels = std::move(pixels);
    return picture;
}

// The table reaches the layer the editor paints into: the editor opens in a
// host window made through it, shows its face in the picture saved of that
// window, and its window goes with the close.
TEST_F(HostServicesRequest, TheTableHoldsTheLayerTheEditorPaintsInto) {
    const auto* services =
        reinterpret_cast<const PtHostServices*>(request(kHostServicesRequest, kHostServicesKey, kHostServicesVersion));
    ASSERT_NE(services, nullptr);
    HWND hostWindow = services->createHostWindow(10, 10, 600, 246);
    ASSERT_NE(hostWindow, nullptr);
    ASSERT_EQ(request(effEditOpen, 0, 0, hostWindow), 1);
    services->paintWindow(hostWindow);
    const POINT inside{300, 120};
    HWND editorWindow = services->childWindowFromPoint(hostWindow, inside);
    EXPECT_NE(editorWindow, nullptr);
    EXPECT_NE(editorWindow, hostWindow);
    EXPECT_TRUE(services->isWindow(editorWindow));

    char folder[] = "/tmp/pulsetrail-library-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/face.png";
    ASSERT_EQ(services->saveWindowPng(hostWindow, path.c_str()), 1);
    const PngPicture face = readPng(path);
    unlink(path.c_str());
    rmdir(folder);
    EXPECT_EQ(face.width, 600);
    EXPECT_EQ(face.height, 246);
    // The host's window alone is one colour (COLOR_BTNFACE); the face covers it.
    std::size_t hostColoured = 0;
    for (std::uint32_t pixel : face.pixels) hostColoured += pixel == 0xF0F0F0u ? 1 : 0;
    EXPECT_LT(hostColoured, face.pixels.size() / 10);

    // As a host ends it: the editor closes, the host's window goes, then the effect.
    request(effEditClose);
    EXPECT_FALSE(services->isWindow(editorWindow));
    EXPECT_TRUE(services->destroyWindow(hostWindow));
    EXPECT_FALSE(services->isWindow(hostWindow));
    request(effClose);
    effect = nullptr;
}

}  // namespace
