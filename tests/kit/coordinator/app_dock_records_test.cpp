/*
 * Checks the dock's rules and records on plain values, without a coordinator, database or running
 * timer. The rule tests pass in the current state and compare the returned decision. The record
 * test fixes which differences count for equality.
 */
#include "kit/coordinator/core/app_dock_records.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using D = AppDockRules::RevivalDecision;

TEST(AppDockRules, SealRevival)
{
    // The earliest deadline is 300, from "b". Against a timer waiting for 400 it wins and gives
    // Reschedule at 300. A timer at 200 fires sooner, so it is kept with its own 200.
    const QHash<QString, AppDockSealState> seals = {{"a", {500, "/a"}}, {"b", {300, "/b"}}};
    struct Case
    {
        const char *name;
        QHash<QString, AppDockSealState> seals;
        std::optional<qint64> waiting;
        D expected;
    };
    const QList<Case> cases = {
        {"no seals cancels", {}, 300, {D::Action::Cancel, 0}},
        {"no timer starts one at the earliest", seals, std::nullopt, {D::Action::Reschedule, 300}},
        {"an earlier seal replaces the timer", seals, 400, {D::Action::Reschedule, 300}},
        {"a later seal leaves it", seals, 200, {D::Action::Keep, 200}},
        {"the same deadline leaves it", seals, 300, {D::Action::Keep, 300}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppDockRules::reconcileSealRevival(c.seals, c.waiting), c.expected) << c.name;
}

TEST(AppDockRules, PinLimitHint)
{
    const QString hint = AppDockRules::pinLimitHint();
    EXPECT_TRUE(hint.contains(QLatin1String("8"))) << hint.toStdString();
    // The first timer does not clear a second, different hint; it clears its own.
    EXPECT_FALSE(AppDockRules::hintIsCurrent(QStringLiteral("newer"), hint));
    EXPECT_FALSE(AppDockRules::hintIsCurrent(std::nullopt, hint));
    EXPECT_TRUE(AppDockRules::hintIsCurrent(hint, hint));
}

TEST(AppDockRecords, Equality)
{
    const PendingAppDockOpenRequest request{"org.example.app", "App", std::nullopt, {"r2", "r1"}};
    PendingAppDockOpenRequest reordered = request;
    reordered.orderedFileRefIds = {"r1", "r2"};
    EXPECT_NE(request, reordered); // the order handed to the application counts
    // The dragged ids compare without regard to order, unlike the request's list above. For
    // content inputs, a different value under the same key is enough to make them unequal.
    EXPECT_EQ((AppDockDragSession{2, {"a", "b"}}), (AppDockDragSession{2, {"b", "a"}}));
    EXPECT_NE((AppDockContentInputs{{}, {{"r", "k1"}}}), (AppDockContentInputs{{}, {{"r", "k2"}}}));
}

} // namespace
} // namespace zelvo
