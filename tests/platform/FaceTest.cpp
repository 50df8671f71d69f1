#include "FaceComposer.h"
#include "ServicesFixture.h"

using FaceTest = ServicesTest;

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
