/*
 * Starts FreeType and opens each font cut on first request, then hands out the same face again.
 * Failures are remembered too, so a missing font is tried once.
 */
#include "platform/FontCache.h"

namespace services {

namespace {
const char* const kFontFiles[2] = {
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
};
}

FontCache::~FontCache() {
    // Faces go first: FT_Done_FreeType would free them with the library and leave these pointers
    // dangling.
    for (FT_Face& loaded : faces) {
        if (loaded != nullptr) FT_Done_Face(loaded);
        loaded = nullptr;
    }
    if (library != nullptr) FT_Done_FreeType(library);
    library = nullptr;
}

FT_Face FontCache::face(bool bold) {
    const int which = bold ? 1 : 0;
    if (!libraryTried) {
        // Set before the attempt, so a failure counts as tried.
        libraryTried = true;
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    if (library == nullptr) return nullptr;
    if (!faceTried[which]) {
        faceTried[which] = true;
        if (FT_New_Face(library, kFontFiles[which], 0, &faces[which]) != 0) faces[which] = nullptr;
    }
    return faces[which];
}

FontCache& fontCache() {
    // Destroyed when the library is unloaded, which frees FreeType.
    static FontCache cache;
    return cache;
}

}  // namespace services
