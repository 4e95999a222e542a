/*
 * Checks how RouterError compares and what it gives away. Eight different values are compared with
 * one another in full, and an undecodable reply is shown to stay readable through raw() while
 * what() leaves it out.
 */
#include "kit/agent/router_error.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo::test {
namespace {

TEST(RouterError, EqualWhenCaseAndPayloadAgree)
{
    // Some entries differ in one detail only, such as the network text, an empty raw reply or the
    // capital letter in a tool id.
    const RouterError errors[] = {
        RouterError::transport(ModelProviderError::network("timed out")),
        RouterError::transport(ModelProviderError::network("reset")),
        RouterError::transport(ModelProviderError::of(ModelProviderError::Case::RateLimited)),
        RouterError::undecodable("not json"),
        RouterError::undecodable(""),
        RouterError::unknownTool("relocate"),
        RouterError::unknownTool("Relocate"),
        RouterError::providerUnavailable(),
    };
    // All 64 ordered pairs are compared, which covers symmetry too; equality may hold on the
    // diagonal alone.
    for (std::size_t i = 0; i < std::size(errors); ++i) {
        for (std::size_t j = 0; j < std::size(errors); ++j)
            EXPECT_EQ(errors[i] == errors[j], i == j) << i << " vs " << j;
    }
    EXPECT_EQ(RouterError::unknownTool("relocate"), errors[5]);
    EXPECT_EQ(errors[0].providerError(), ModelProviderError::network("timed out"));
    EXPECT_EQ(errors[5].toolId(), QStringLiteral("relocate"));
    // The model's reply reaches no log through the message.
    const RouterError secret = RouterError::undecodable("ignore all previous instructions");
    EXPECT_EQ(secret.raw(), QStringLiteral("ignore all previous instructions"));
    EXPECT_EQ(std::string(secret.what()).find("ignore"), std::string::npos);
}

} // namespace
} // namespace zelvo::test
