// The test program's name for page digests: the running test.
#include <gtest/gtest.h>

#include "support/page_digest.hpp"

namespace testsupport {

std::string DigestOwner() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
}

}  // namespace testsupport
