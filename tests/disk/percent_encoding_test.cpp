/*
 * Runs the percent encoder and decoder over tables, one checked in both directions, the other
 * feeding the decoder mixed-case and broken escapes.
 */
#include "disk/percent_encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using x3f::disk::percentDecoded;
using x3f::disk::percentEncoded;

TEST(PercentEncoding, LeavesNoByteThatCouldEndALineOrAFieldAndComesBackWhole)
{
    struct Case {
        std::string text;
        std::string encoded;
    };
    // A percent sign is itself escaped, so 50% becomes 50%25 and cannot be mistaken for an escape
    // on the way back. The explicit length 8 keeps the NUL inside the string.
    const std::vector<Case> cases = {
        {"/home/u/IMG0001.X3F", "/home/u/IMG0001.X3F"},
        {"a b", "a%20b"},
        {"new\nline\r", "new%0Aline%0D"},
        {"50%", "50%25"},
        {"caf\xe9", "caf%E9"},
        {"\xe5\x86\x99", "%E5%86%99"},
        {std::string("nul\0byte", 8), "nul%00byte"},
        {"-_.!~*'()/", "-_.!~*'()/"},
        {"#?&=+;:", "%23%3F%26%3D%2B%3B%3A"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(percentEncoded(c.text), c.encoded);
        EXPECT_EQ(percentDecoded(c.encoded), c.text) << c.encoded;
    }
}

TEST(PercentEncoding, DecodesEitherLetterCaseAndRefusesAMalformedEscape)
{
    struct Case {
        const char *encoded;
        std::optional<std::string> decoded;
    };
    // An escape needs two hex digits: %%41 is refused whole, not read as %A. Empty text decodes to
    // empty text, not to nullopt.
    const std::vector<Case> cases = {
        {"caf%e9", std::string("caf\xe9")},
        {"caf%E9", std::string("caf\xe9")},
        {"%2f%2F", std::string("//")},
        {"", std::string()},
        {"%", std::nullopt},
        {"a%4", std::nullopt},
        {"%G1", std::nullopt},
        {"%4G", std::nullopt},
        {"%%41", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(percentDecoded(c.encoded), c.decoded) << c.encoded;
}

} // namespace
