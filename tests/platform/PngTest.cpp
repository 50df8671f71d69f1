// Pictures saved from the layer's windows and contexts are whole PNG files or
// nothing at all.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ServicesFixture.h"

using PngTest = ServicesTest;

namespace {

// Answers an empty vector when the file cannot be opened, which the size checks of the test then
// report as a failure.
std::vector<unsigned char> fileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    // Read in binary mode and in chunks, the last of which may be short, so only the bytes
    // actually read are appended.
    unsigned char chunk[4096];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + read);
    std::fclose(file);
    return bytes;
}

}  // namespace

TEST_F(PngTest, SavedPicturesAreWholePngFilesOrNothing) {
    HWND host = ptCreateHostWindow(0, 0, 600, 246);
    ASSERT_NE(host, nullptr);
    // Stripes of colour, so that the picture is not one flat plane.
    HDC window = GetDC(host);
    // Four stripes of 150 pixels fill the 600 of the host's width exactly.
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(250, 250, 250)};
    for (int k = 0; k < 4; ++k) {
        HBITMAP bitmap = nullptr;
        HDC stripe = colourSurface(150, 246, colours[k], &bitmap);
        BitBlt(window, 150 * k, 0, 150, 246, stripe, 0, 0, SRCCOPY);
        // The context goes before the bitmap, because a bitmap cannot be deleted while a context
        // holds it.
        DeleteDC(stripe);
        DeleteObject(bitmap);
    }
    ReleaseDC(host, window);

    const std::string directory = ::testing::TempDir();
    const std::string path = directory + "/pulsetrail-png-test.png";
    // Clears the result of an earlier run, so that the file read back is the one written here.
    std::remove(path.c_str());
    ASSERT_EQ(ptSaveWindowPng(host, path.c_str()), 1);
    const std::vector<unsigned char> bytes = fileBytes(path);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The closing chunk: no data, type IEND and its fixed check value.
    const unsigned char end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    // More than 8 + 12 = 20 bytes are needed so that the two comparisons do not overlap and the
    // second does not start before the buffer. This has to stop the test, not just note a failure.
    ASSERT_GT(bytes.size(), sizeof signature + sizeof end);
    EXPECT_EQ(std::memcmp(bytes.data(), signature, sizeof signature), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - sizeof end, end, sizeof end), 0);
    std::remove(path.c_str());

    const std::string nowhere = directory + "/no-such-directory/face.png";
    EXPECT_EQ(ptSaveWindowPng(host, nowhere.c_str()), 0);
    EXPECT_EQ(std::fopen(nowhere.c_str(), "rb"), nullptr);
    // The handle names no window, and the path was emptied above, so a file found there afterwards
    // could only come from this failed call.
    EXPECT_EQ(ptSaveWindowPng(reinterpret_cast<HWND>(0x4321), path.c_str()), 0);
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(ptSaveContextPng(memory, path.c_str()), 1);  // its 1 x 1 default bitmap
    EXPECT_EQ(fileBytes(path).size() > sizeof signature, true);
    std::remove(path.c_str());
    DeleteDC(memory);
    // The host is destroyed before the counts, which then cover the stripes, the saves and the
    // window together.
    EXPECT_TRUE(DestroyWindow(host));
    EXPECT_EQ(ptLiveGdiObjects(), 0);
    EXPECT_EQ(ptLiveDeviceContexts(), 0);
}
