// Paints the editor's face from the embedded bitmaps and saves it as a PNG:
//   compose_face face.png [about.png]
// The second picture, if asked for, shows the about panel over the face.
#include <cstdio>

#include "FaceComposer.h"
#include "platform/TestHooks.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: compose_face face.png [about.png]\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        ptResetServices();
        const ComposedFace face = composeFace(i == 2);
        if (face.host == nullptr) {
            std::fprintf(stderr, "compose_face: a bitmap of the editor could not be loaded\n");
            return 1;
        }
        if (!ptSaveWindowPng(face.host, argv[i])) {
            std::fprintf(stderr, "compose_face: could not write %s\n", argv[i]);
            return 1;
        }
        std::printf("wrote %s\n", argv[i]);
    }
    ptResetServices();
    return 0;
}
