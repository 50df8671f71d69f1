/*
 * Reads a 64-bit ELF file into memory and collects the names its section headers lead to: symbols
 * it defines, symbols it exports and libraries it needs. dynamicNames walks the sections, fetching
 * fixed-size entries with readAt and their names with stringAt from the linked string table.
 */
#include "tests/support/DynamicNames.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

template <class T>
bool readAt(const std::vector<char>& file, std::size_t offset, T& out) {
    // Subtracting after the first test avoids offset + sizeof(T), which could wrap round for a
    // huge offset taken from the file.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

// Stops at the end of the file if no terminator comes, and gives an empty string for an offset
// beyond it.
std::string stringAt(const std::vector<char>& file, std::size_t offset) {
    std::string text;
    while (offset < file.size() && file[offset] != '\0') text += file[offset++];
    return text;
}

}  // namespace

DynamicNames dynamicNames(const std::string& path) {
    DynamicNames names;
    std::ifstream stream(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header;
    // A file that could not be opened is empty and fails here too.
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (!readAt(file, header.e_shoff + i * sizeof(Elf64_Shdr), sections[i])) return names;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strings = sections[section.sh_link];
        if (section.sh_type == SHT_SYMTAB) {
            names.hasSymbolTable = true;
            for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
                Elf64_Sym symbol;
                if (!readAt(file, section.sh_offset + at, symbol)) return names;
                // Local symbols count as defined; the dynamic table below takes only global and
                // weak ones.
                if (symbol.st_shndx != SHN_UNDEF && symbol.st_name != 0)
                    names.defined.insert(stringAt(file, strings.sh_offset + symbol.st_name));
            }
        } else if (section.sh_type == SHT_DYNSYM) {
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
                // The entry holds an offset into the string table, not the name itself.
                if (entry.d_tag == DT_NEEDED) names.needed.insert(stringAt(file, strings.sh_offset + entry.d_un.d_val));
            }
        }
    }
    // Reached only when no read failed; an early return may leave some names collected without
    // setting this.
    names.read = true;
    return names;
}
