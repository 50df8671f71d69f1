// What a 64-bit ELF library names to the dynamic linker: the symbols it
// defines for others and the libraries it needs.
#pragma once

#include <set>
#include <string>

struct DynamicNames {
    bool read = false;  // false when the file is no 64-bit ELF file
    std::set<std::string> exported;
    std::set<std::string> needed;
};

DynamicNames dynamicNames(const std::string& path);
