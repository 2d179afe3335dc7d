// Fixture for scenario tests: a fresh working directory before each test,
// everything put back after it.
#pragma once

#include <gtest/gtest.h>

#include "harness.h"

struct ScenarioTest : ::testing::Test {
    void SetUp() override { harness::makeWorkDir(); }
    void TearDown() override { harness::cleanUp(); }
};
