/*
 * Checks that a 16-bit token unpacks to three characters from its low bits up: 0x0C41 holds 1, 2,
 * 3, hence "ABC".
 */
#include <gtest/gtest.h>

#include "support/stream_writer.h"

namespace mrxt::test {
namespace {

TEST(StreamWriter, TokenCharactersFollowThePackingRule) {
    auto abc = tokenCharacters(0x0C41);
    EXPECT_EQ(std::string(abc.data(), 3), "ABC");
    auto ab1 = tokenCharacters(0x7041);
    EXPECT_EQ(std::string(ab1.data(), 3), "AB1");
    auto abZero = tokenCharacters(0x9441);
    EXPECT_EQ(abZero[2], '\0');
}

}  // namespace
}  // namespace mrxt::test
