// A test with one instance of the built library, made through its `main` as
// a host makes it and closed after the test.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/PluginLibrary.h"
#include "tests/support/RecordingHost.h"

class LoadedEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.loaded()) << library.error();
        effect = library.entry()(RecordingHost::callback);
        ASSERT_NE(effect, nullptr);
    }
    void TearDown() override {
        if (effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }

    PluginLibrary library;
    AEffect* effect = nullptr;
};
