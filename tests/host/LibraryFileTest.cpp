// The Linux plug-in is one file: it names only `main` and `VSTPluginMain` to
// the outside, needs no library of ours beside it, and hands our own hosts its
// window layer through a private dispatcher request.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/HostServices.h"
#include "tests/support/LoadedEffect.h"
#include "tests/support/PluginLibrary.h"
#include "tests/support/RecordingHost.h"

namespace {

// The defined dynamic symbols and the needed libraries of a 64-bit ELF file.
struct DynamicNames {
    bool read = false;
    std::set<std::string> exported;
    std::set<std::string> needed;
};

template <class T>
bool readAt(const std::vector<char>& file, std::size_t offset, T& out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

std::string stringAt(const std::vector<char>& file, std::size_t offset) {
    std::string text;
    while (offset < file.size() && file[offset] != '\0') text += file[offset++];
    return text;
}

DynamicNames dynamicNames(const std::string& path) {
    DynamicNames names;
    std::ifstream stream(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header;
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (!readAt(file, header.e_shoff + i * sizeof(Elf64_Shdr), sections[i])) return names;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strings = sections[section.sh_link];
        if (section.sh_type == SHT_DYNSYM) {
            for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
                Elf64_Sym symbol;
                if (!readAt(file, section.sh_offset + at, symbol)) return names;
                const unsigned binding = ELF64_ST_BIND(symbol.st_info);
                if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                    names.exported.insert(stringAt(file, strings.sh_offset + symbol.st_name));
            }
        } else if (section.sh_type == SHT_DYNAMIC) {
            for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= section.sh_size; at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn entry;
                if (!readAt(file, section.sh_offset + at, entry)) return names;
                if (entry.d_tag == DT_NEEDED) names.needed.insert(stringAt(file, strings.sh_offset + entry.d_un.d_val));
            }
        }
    }
    names.read = true;
    return names;
}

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
