// The outline fonts that text is drawn with, loaded once and kept until the
// library is unloaded.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace services {

// Every face name is served by Liberation Sans, which has the same metrics as
// Arial (the only face this system asks for); weights of 600 and more use its
// bold cut.
class FontCache {
public:
    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Null when FreeType or the font file is not available.
    FT_Face face(bool bold);

private:
    FT_Library library = nullptr;
    bool libraryTried = false;
    FT_Face faces[2] = {nullptr, nullptr};
    bool faceTried[2] = {false, false};
};

FontCache& fontCache();

}  // namespace services
