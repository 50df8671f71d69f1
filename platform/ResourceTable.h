// The embedded resources of a module on systems without Windows resources.
//
// A module keeps one ResourceTable; its address is the module's instance handle
// (`moduleInstance`), so that LoadBitmapA(instance, MAKEINTRESOURCEA(id)) finds
// the bitmap with that numeric id. Each bitmap is the bytes of a BMP file,
// 24-bit uncompressed, exactly as it lies in resources/.
#pragma once

#include <cstddef>
#include <cstdint>

struct ResourceEntry {
    std::uint16_t id;
    const unsigned char* data;
    std::size_t size;
};

struct ResourceTable {
    std::uint32_t magic;  // kResourceTableMagic; anything else is no table
    std::uint32_t count;
    const ResourceEntry* entries;
};

constexpr std::uint32_t kResourceTableMagic = 0x73527450;  // "PtRs" in memory order
