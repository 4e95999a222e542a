// The state a file's understanding is shown in, from its activity and its stored row.

#include "kit/understanding/understanding_display_state.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using State = UnderstandingDisplayState;

// The rules apply in order: running work, then a stored purpose, then an error that still has text
// after trimming, and otherwise not understood. For the purpose only its presence counts, so an
// empty one still hides an error. An error made up of blanks and line breaks trims to nothing and
// is treated as absent.
TEST(UnderstandingDisplayStateTest, TheFirstRuleThatAppliesDecides)
{
    const struct
    {
        const char *name;
        bool active;
        std::optional<QString> purpose;
        std::optional<QString> error;
        State expected;
    } cases[] = {
        {"active wins over purpose and error", true, QStringLiteral("合同"), QStringLiteral("理解失败：x"),
         State::inProgress()},
        {"a purpose", false, QStringLiteral("合同"), std::nullopt, State::understood()},
        {"an empty purpose still counts", false, QString(), QStringLiteral("理解失败：x"), State::understood()},
        {"an error trimmed", false, std::nullopt, QStringLiteral(" \n理解为空：模型返回空响应\t\n"),
         State::failed(QStringLiteral("理解为空：模型返回空响应"))},
        {"ideographic spaces trimmed too", false, std::nullopt, QStringLiteral("\u3000x\u3000"),
         State::failed(QStringLiteral("x"))},
        {"only blanks and line breaks", false, std::nullopt, QStringLiteral(" \n\r\t "), State::notUnderstood()},
        {"nothing stored", false, std::nullopt, std::nullopt, State::notUnderstood()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const State derived = State::derive(c.active, c.purpose, c.error);
        // The derived kind and message are printed on failure, since the case name alone does not
        // show which rule was applied.
        EXPECT_EQ(derived, c.expected) << State::kindName(derived.kind()).toStdString() << " "
                                       << derived.message().toStdString();
    }
    // Two failures with different messages must compare unequal; otherwise the trimming cases
    // above would prove nothing about the text.
    EXPECT_NE(State::failed(QStringLiteral("a")), State::failed(QStringLiteral("b")));
}

} // namespace
} // namespace zelvo
