// Restores the interpreter's power-on state before and after every test of the test program.
#include <gtest/gtest.h>

#include "support/power_on.hpp"

namespace {

class PowerOnListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { RestorePowerOnState(); }
    void OnTestEnd(const ::testing::TestInfo&) override { RestorePowerOnState(); }
};

// Installed before main runs the tests.
const bool g_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PowerOnListener);
    return true;
}();

}  // namespace
