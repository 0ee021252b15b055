/*
 * Checks values::parseIntegerText against texts it must read or refuse, including the exact
 * db::Error message a refusal carries.
 */
#include <gtest/gtest.h>

#include "db/Error.h"
#include "values/IntegerText.h"

namespace {

struct IntegerCase {
    const char* text;
    bool valid;
    std::int32_t value;
};

class IntegerTextTest : public ::testing::TestWithParam<IntegerCase> {};

// A refused text must throw db::Error with a message quoting the text as given; any other
// exception type fails the test.
TEST_P(IntegerTextTest, ReadsOrRefuses) {
    const auto& c = GetParam();
    if (c.valid) {
        EXPECT_EQ(values::parseIntegerText(c.text), c.value);
    } else {
        try {
            values::parseIntegerText(c.text);
            FAIL() << "accepted '" << c.text << "'";
        } catch (const db::Error& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' is not a valid integer value");
        }
    }
}

// Leading blanks pass but trailing ones do not. $, 0x and x mark hexadecimal (CEB is 3307), read
// as 32 bits, so $FFFFFFFF wraps to -1, while nine hex digits or a decimal beyond 2147483647 is
// refused.
INSTANTIATE_TEST_SUITE_P(Texts, IntegerTextTest, ::testing::Values(
    IntegerCase{"3309", true, 3309},
    IntegerCase{"  3309", true, 3309},
    IntegerCase{"3309 ", false, 0},
    IntegerCase{"+12", true, 12},
    IntegerCase{"-12", true, -12},
    IntegerCase{"$CEB", true, 3307},
    IntegerCase{"0xceb", true, 3307},
    IntegerCase{"xCEB", true, 3307},
    IntegerCase{"$FFFFFFFF", true, -1},
    IntegerCase{"-$10", true, -16},
    IntegerCase{"2147483647", true, 2147483647},
    IntegerCase{"-2147483648", true, INT32_MIN},
    IntegerCase{"2147483648", false, 0},
    IntegerCase{"$100000000", false, 0},
    IntegerCase{"", false, 0},
    IntegerCase{" ", false, 0},
    IntegerCase{"-", false, 0},
    IntegerCase{"$", false, 0},
    IntegerCase{"abc", false, 0},
    IntegerCase{"15.0", false, 0},
    IntegerCase{"1 2", false, 0}));

}  // namespace
