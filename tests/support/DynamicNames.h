// What a 64-bit ELF library names to the dynamic linker: the symbols it
// defines for others and the libraries it needs; and what it defines at all,
// from its full symbol table where it was not stripped.
#pragma once

#include <set>
#include <string>

struct DynamicNames {
    bool read = false;  // false when the file is no 64-bit ELF file
    std::set<std::string> exported;
    std::set<std::string> needed;
    bool hasSymbolTable = false;
    std::set<std::string> defined;  // every symbol of the full table defined in the file
};

DynamicNames dynamicNames(const std::string& path);
