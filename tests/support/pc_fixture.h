// A test fixture that powers on the PC with a scripted host.
#pragma once

#include <gtest/gtest.h>

#include "support/scripted_host.h"

namespace support {

class PcTest : public ::testing::Test {
protected:
    void SetUp() override { pc::machine().reset(&host); }
    void TearDown() override { pc::machine().reset(nullptr); }
    ScriptedHost host;
};

}  // namespace support
