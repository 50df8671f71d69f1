// The face's table as the editor relies on it: a press goes to the first zone
// that holds it, so no two zones may overlap; a selection finds its control by
// parameter, so no two controls may be selected as the same one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/FaceTable.h"

namespace {

struct NamedZone {
    std::string name;
    FaceZone zone;
};

bool empty(const FaceZone& zone) { return zone.left > zone.right || zone.top > zone.bottom; }

bool overlap(const FaceZone& a, const FaceZone& b) {
    return !empty(a) && !empty(b) && a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

std::vector<NamedZone> everyZone() {
    std::vector<NamedZone> zones = {
        {"emblem", kEmblemZone}, {"ADJUST up", kAdjustUpZone}, {"ADJUST down", kAdjustDownZone}};
    for (std::size_t row = 0; row < kFace.size(); ++row) {
        const std::string name =
            "row " + std::to_string(row) + " (parameter " + std::to_string(kFace[row].parameter) + ")";
        zones.push_back({name, kFace[row].zone});
        zones.push_back({name + " box", kFace[row].boxZone});
    }
    return zones;
}

TEST(FaceTable, NoTwoPressZonesOverlap) {
    const std::vector<NamedZone> zones = everyZone();
    for (std::size_t i = 0; i < zones.size(); ++i)
        for (std::size_t j = i + 1; j < zones.size(); ++j)
            EXPECT_FALSE(overlap(zones[i].zone, zones[j].zone)) << zones[i].name << " and " << zones[j].name;
}

TEST(FaceTable, EveryControlHasAZoneAndEverySelectableParameterOneControl) {
    int selectable[kParameterCount] = {};
    for (const FaceRow& row : kFace) {
        EXPECT_FALSE(empty(row.zone)) << "parameter " << row.parameter;
        ASSERT_TRUE(isParameter(row.parameter));
        if (row.type->selectable) ++selectable[row.parameter];
    }
    for (std::int32_t parameter = 0; parameter < kParameterCount; ++parameter) {
        const bool knobEditsIt =
            isStepCell(parameter) || (parameter >= kParamSampleTime && parameter <= kParamStepLength);
        EXPECT_EQ(selectable[parameter], knobEditsIt ? 1 : 0) << "parameter " << parameter;
    }
}

}  // namespace
