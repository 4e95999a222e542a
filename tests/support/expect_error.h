#pragma once

#include <gtest/gtest.h>

#include <functional>

namespace zelvo::test {

/// Runs `body` and expects it to throw an `Error` equal to `expected`; any other outcome is a test failure.
template<typename Error>
void expectThrowsExactly(const std::function<void()> &body, const Error &expected)
{
    try {
        body();
        ADD_FAILURE() << "expected " << expected.what() << ", nothing was thrown";
    } catch (const Error &error) {
        EXPECT_EQ(error, expected) << "thrown: " << error.what() << ", expected: " << expected.what();
    }
}

} // namespace zelvo::test
