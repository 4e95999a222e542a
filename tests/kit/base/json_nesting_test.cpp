/*
 * Checks the limit of 64 nested JSON arrays or objects and the wording of its refusal. The helpers
 * build texts of an exact depth, which the table pairs with the expected verdict.
 */
#include "kit/base/json_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo {
namespace {

std::string nestedArrays(int depth)
{
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

// Depth 2 gives {"a":{"a":1}}, and depth 0 the bare scalar 1.
std::string nestedObjects(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += "1";
    text += std::string(std::size_t(depth), '}');
    return text;
}

TEST(JsonNesting, AcceptsUpToTheLimitAndRefusesDeeper)
{
    struct Case
    {
        const char *label;
        std::string text;
        bool within;
    };
    // The siblings reach 1 + 63 = 64 twice, though they hold 127 openers in all. After the escaped
    // backslash the string is closed, so 1 + 64 = 65 is refused. A counter that fell to -10 on the
    // stray closers would reach only 55 and wrongly accept.
    const Case cases[] = {
        {"scalar", "42", true},
        {"empty text", "", true},
        {"arrays at 64", nestedArrays(64), true},
        {"arrays at 65", nestedArrays(65), false},
        {"objects at 64", nestedObjects(64), true},
        {"objects at 65", nestedObjects(65), false},
        {"arrays 50,000 deep", nestedArrays(50000), false},
        {"objects 50,000 deep", nestedObjects(50000), false},
        {"siblings do not add up", "[" + nestedArrays(63) + "," + nestedArrays(63) + "]", true},
        {"brackets inside strings", "[\"" + std::string(100, '[') + "\"]", true},
        {"escaped quote keeps the string open", "[\"\\\"" + std::string(100, '{') + "\"]", true},
        {"escaped backslash closes the string", "[\"\\\\\"," + nestedArrays(64) + "]", false},
        {"stray closers lend no depth", std::string(10, ']') + nestedArrays(65), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jsonNestingWithin(c.text), c.within) << c.label;
}

TEST(JsonNesting, RefusalNamesTheLimit)
{
    EXPECT_EQ(jsonNestingRefusal(), QStringLiteral("JSON nested deeper than 64 levels"));
}

} // namespace
} // namespace zelvo
