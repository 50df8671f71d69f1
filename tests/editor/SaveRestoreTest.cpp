// Saving and restoring a project as hosts do it: every parameter read after
// the user has worked in the editor, written back into a fresh instance in the
// host's own order, must come back unchanged; automation recorded while the
// knob turned must replay onto the parameter that was turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "parameters/Parameters.h"
#include "host/Entry.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/EffectHarness.h"

namespace {

using Order = std::vector<std::int32_t>;

Order indexOrder() {
    Order order(kParameterCount);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

Order reverseOrder() {
    Order order = indexOrder();
    std::reverse(order.begin(), order.end());
    return order;
}

Order joined(Order first, const Order& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Order shuffledOrder() {
    Order order = indexOrder();
    std::mt19937 random(2026);
    std::shuffle(order.begin(), order.end(), random);
    return order;
}

// Only the parameters whose saved value differs from a fresh instance's, as a
// host that stores changes only does, with the knob and its selection.
Order changedOnly(const std::vector<float>& saved) {
    EffectHarness fresh(pulsetrailMain);
    Order order;
    for (std::int32_t i = 0; i < kParameterCount; ++i)
        if (fresh.get(i) != saved[static_cast<std::size_t>(i)]) order.push_back(i);
    return order;
}

struct RestoreCase {
    const char* what;
    Order order;
};

class SaveRestore : public EditorTest {
protected:
    std::vector<float> saveAll() {
        std::vector<float> values;
        for (std::int32_t i = 0; i < kParameterCount; ++i) values.push_back(get(i));
        return values;
    }

    // Restores `saved` into a fresh instance in each case's order and checks
    // every parameter against what was saved.
    void expectEveryOrderRestores(const std::vector<float>& saved) {
        Order changed = changedOnly(saved);
        ASSERT_FALSE(changed.empty());
        const RestoreCase cases[] = {
            {"index order", indexOrder()},
            {"reverse order", reverseOrder()},
            {"index order twice", joined(indexOrder(), indexOrder())},
            {"index order, then reverse", joined(indexOrder(), reverseOrder())},
            {"a shuffled order", shuffledOrder()},
            {"only the changed parameters", changed},
            {"the changed parameters, then the knob and its selection",
             joined(changed, Order{kParamValue, kParamSelection, kParamValue})},
        };
        for (const RestoreCase& c : cases) {
            EffectHarness fresh(pulsetrailMain);
            ASSERT_NE(fresh.effect(), nullptr);
            for (std::int32_t index : c.order) fresh.set(index, saved[static_cast<std::size_t>(index)]);
            for (std::int32_t i = 0; i < kParameterCount; ++i) {
                const float got = fresh.get(i);
                const float want = saved[static_cast<std::size_t>(i)];
                EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                    << c.what << ": parameter " << i << " reads " << got << ", saved " << want;
            }
        }
    }

    // The user's session: steps and a tempo from the host, a knob turn on
    // step 3's volume, a pan stepped, then a FEEDBACK drag.
    void workInTheEditor() {
        set(2, 1.0f);
        set(7, 1.0f);
        set(kParamTempo, 96.5f);
        press(76 + 30 * 2 + 10, 220);                   // selects step 2's volume (20)
        press(299, 123, {{0, -10}});                    // the knob turns it up
        press(76 + 30 * 4 + 5, 235, {{1, 0}, {2, 0}});  // step 4's pan (25), stepped right
        press(400, 110, {{0, -10}});                    // FEEDBACK dragged, and selected
    }
};

TEST_F(SaveRestore, EveryRestoreOrderGivesBackTheSavedSettingWithASliderSelected) {
    workInTheEditor();
    ASSERT_EQ(get(kParamSelection), 52.0f);
    ASSERT_NE(get(20), 0.51f) << "the knob turned step 2's volume";
    expectEveryOrderRestores(saveAll());
}

// The knob shows a cell whose value differs from step 1's volume, which a
// fresh instance has selected.
TEST_F(SaveRestore, EveryRestoreOrderGivesBackTheSavedSettingWithACellSelected) {
    workInTheEditor();
    press(76 + 30 * 5 + 10, 220, {{0, -1}, {0, -2}, {0, -3}});  // step 5's volume (26), stepped up
    ASSERT_EQ(get(kParamSelection), 26.0f);
    ASSERT_NE(get(kParamValue), get(16));
    expectEveryOrderRestores(saveAll());
}

TEST_F(SaveRestore, KnobAutomationReplaysOntoTheTurnedParameters) {
    press(76 + 30 * 2 + 10, 220);  // step 2's volume (20)
    press(299, 123, {{0, -10}, {0, -4}, {0, 3}});
    press(76 + 30 * 4 + 5, 235);  // step 4's pan (25)
    press(299, 123, {{0, 5}, {0, 9}});
    press(400, 12);  // FEEDBACK's box: the knob now turns nothing
    press(299, 123, {{0, -6}});
    const std::vector<HostCall> recorded = automations();
    ASSERT_FALSE(recorded.empty());
    for (const HostCall& call : recorded) {
        EXPECT_NE(call.index, kParamValue) << "the host was told 48, which replays onto the selection";
        EXPECT_TRUE(call.index == 20 || call.index == 25) << call.index;
    }
    const std::vector<float> before = saveAll();

    // Replayed into an instance whose selection is another parameter.
    EffectHarness replay(pulsetrailMain);
    ASSERT_NE(replay.effect(), nullptr);
    for (const HostCall& call : recorded) replay.set(call.index, call.option);
    EXPECT_EQ(replay.get(20), before[20]);
    EXPECT_EQ(replay.get(25), before[25]);
    EXPECT_EQ(replay.get(16), 0.51f) << "the fresh instance's selected volume stays as it was";
    EXPECT_EQ(replay.get(kParamFeedback), 0.3f);
}

}  // namespace
