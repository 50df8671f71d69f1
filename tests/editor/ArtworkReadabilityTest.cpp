// The face stays readable: no slider label is ever under the handle, at any
// height, and the white text of the value boxes keeps a contrast of 4.5:1.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "editor/BitmapIds.h"
#include "tests/editor/EditorFixture.h"

namespace {

constexpr COLORREF kYellowKey = 0x0000FFFF;

double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double contrastWithWhite(COLORREF colour) {
    const double luminance =
        0.2126 * linear(GetRValue(colour)) + 0.7152 * linear(GetGValue(colour)) + 0.0722 * linear(GetBValue(colour));
    return 1.05 / (luminance + 0.05);
}

// The handle moves only up and down its column, so the pixel columns it covers
// are the same at every value.
TEST(ArtworkReadability, SliderLabelsLieOutsideTheHandlesColumns) {
    const Picture handle = loadPicture(kBitmapSliderHandle);
    ASSERT_EQ(handle.width, 53);
    std::set<int> covered;
    for (int y = 0; y < handle.height; ++y)
        for (int x = 0; x < handle.width; ++x)
            if (handle.at(x, y) != kYellowKey) covered.insert(x);
    ASSERT_FALSE(covered.empty());

    for (int id : {kBitmapColumnTempo, kBitmapColumnSampleTime, kBitmapColumnFeedback, kBitmapColumnSensitivity}) {
        const Picture column = loadPicture(id);
        ASSERT_EQ(column.width, 53) << "column " << id;
        int labelPixels = 0;
        for (int y = 0; y < column.height; ++y) {
            for (int x = 0; x < column.width; ++x) {
                const COLORREF c = column.at(x, y);
                // The label's letters are the only near-white ink in a column.
                if (GetRValue(c) <= 190 || GetGValue(c) <= 190 || GetBValue(c) <= 190) continue;
                ++labelPixels;
                EXPECT_EQ(covered.count(x), 0u) << "column " << id << ": the handle covers the label at x " << x;
            }
        }
        EXPECT_GT(labelPixels, 20) << "column " << id << " shows no label";
    }
}

TEST(ArtworkReadability, WhiteValueTextHasContrastOnBothBoxes) {
    for (int id : {kBitmapBox, kBitmapBoxSelected}) {
        const Picture box = loadPicture(id);
        ASSERT_EQ(box.width, 53);
        double lowest = 21.0;
        for (int y = 2; y < box.height - 2; ++y)
            for (int x = 2; x < box.width - 2; ++x) lowest = std::min(lowest, contrastWithWhite(box.at(x, y)));
        EXPECT_GE(lowest, 4.5) << "box " << id;
    }
}

}  // namespace
