/*
 * Checks the composed face as a picture and as a saved file. Both tests compose a fresh face under
 * the services fixture, then read it back through window pixels or through the PNG written from
 * the host window.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "FaceComposer.h"
#include "ServicesFixture.h"

using FaceTest = ServicesTest;

// The object and context counts are taken while both windows are still open, so they show that
// painting alone left nothing behind.
TEST_F(FaceTest, TheComposedFaceShowsItsPartsAndLeaksNothing) {
    const ComposedFace face = composeFace(false);
    ASSERT_NE(face.host, nullptr);
    // The child's pixels are the host's: the face fills the host window.
    for (int x = 0; x < 600; x += 37)
        for (int y = 0; y < 246; y += 23) EXPECT_EQ(ptWindowPixel(face.host, x, y), ptWindowPixel(face.editor, x, y));
    // No yellow key survives anywhere on the face.
    for (int y = 0; y < 246; ++y)
        for (int x = 0; x < 600; ++x) ASSERT_NE(ptWindowPixel(face.editor, x, y), RGB(255, 255, 0)) << x << "," << y;
    EXPECT_EQ(ptLiveGdiObjects(), 0);
    EXPECT_EQ(ptLiveDeviceContexts(), 0);
}

TEST_F(FaceTest, SavedPicturesAreWholePngFilesOrNothing) {
    const ComposedFace face = composeFace(true);
    ASSERT_NE(face.host, nullptr);
    const std::string directory = ::testing::TempDir();
    const std::string path = directory + "/pulsetrail-face-test.png";
    // A picture left by an earlier run would otherwise satisfy the checks below.
    std::remove(path.c_str());
    ASSERT_EQ(ptSaveWindowPng(face.host, path.c_str()), 1);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    unsigned char signature[8] = {};
    EXPECT_EQ(std::fread(signature, 1, 8, file), 8u);
    std::fseek(file, 0, SEEK_END);
    // A floor well above a bare signature, so that a file cut short after its header does not
    // pass.
    EXPECT_GT(std::ftell(file), 1000);
    std::fclose(file);
    const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(signature, png, 8), 0);
    std::remove(path.c_str());

    const std::string nowhere = directory + "/no-such-directory/face.png";
    EXPECT_EQ(ptSaveWindowPng(face.host, nowhere.c_str()), 0);
    EXPECT_EQ(std::fopen(nowhere.c_str(), "rb"), nullptr);
    // The handle belongs to no window. The path was removed just above, so finding a file there
    // would mean the failed save had created one.
    EXPECT_EQ(ptSaveWindowPng(reinterpret_cast<HWND>(0x4321), path.c_str()), 0);
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(ptSaveContextPng(memory, path.c_str()), 1);  // its 1 x 1 default bitmap
    std::remove(path.c_str());
    DeleteDC(memory);
}
