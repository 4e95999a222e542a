/*
 * Checks the audit dock's rules and the audit's small value types by calling them directly, with
 * no coordinator or database. The rules take plain flags and return a page, a docking answer or
 * the right dock to show. Reconciling the right dock needs memory, so its caller must pass back
 * the dock and the docked flag from the previous result. The remaining tests cover the text form
 * of a dock and the equality of records.
 */
#include "kit/coordinator/core/audit_outcome_records.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using R = AuditDockRules;

TEST(AuditDockRules, AuditPage)
{
    struct Case
    {
        bool summary, draft, loading;
        AuditPage expected;
    };
    const QList<Case> cases = {
        {false, false, false, AuditPage::Plan},
        {false, false, true, AuditPage::Preflight},
        {false, true, false, AuditPage::Preflight},
        {true, false, true, AuditPage::Result}, // a new preflight loading does not leave the result page
        {true, true, true, AuditPage::Result},
    };
    for (const Case &c : cases)
        EXPECT_EQ(R::auditPage(c.summary, c.draft, c.loading), c.expected) << c.summary << c.draft << c.loading;
}

// The second flag undocks an active session unless the third is set as well, and the fourth docks
// even without a session.
TEST(AuditDockRules, Docking)
{
    EXPECT_TRUE(R::isAuditDocked(true, false, false, false));
    EXPECT_FALSE(R::isAuditDocked(true, true, false, false)); // an open selection move undocks the audit
    EXPECT_TRUE(R::isAuditDocked(true, true, true, false));
    EXPECT_TRUE(R::isAuditDocked(false, false, false, true));
    EXPECT_FALSE(R::isAuditDocked(false, false, false, false));
}

TEST(AuditDockRules, RightDockFollowsTheAuditSession)
{
    // The outline is open when an audit session starts.
    RightDock stored = RightDock::Outline;
    bool was = false;
    // Stands in for the owner of the state: both results are stored for the next call, since the
    // rule acts on the change from docked to undocked.
    auto assignAuditSession = [&](bool active) {
        const bool docked = R::isAuditDocked(active, false, false, false);
        const R::Reconciled next = R::reconcileRightDock(docked, was, stored);
        stored = next.rightDock;
        was = next.wasAuditDocked;
    };
    assignAuditSession(true);
    // While docked, the outline is only hidden: the effective dock is None but the stored one is
    // kept.
    EXPECT_EQ(R::effectiveRightDock(true, stored), RightDock::None);
    EXPECT_EQ(stored, RightDock::Outline);
    // Assigning true again reconciles again and changes nothing.
    assignAuditSession(true);
    EXPECT_EQ(stored, RightDock::Outline);
    EXPECT_TRUE(was);
    assignAuditSession(false);
    // Ending the session clears the stored dock, so the outline does not come back.
    EXPECT_EQ(stored, RightDock::None);
    EXPECT_FALSE(was);

    // A dock opened while no audit was docked stays.
    EXPECT_EQ(R::reconcileRightDock(false, false, RightDock::History), (R::Reconciled{RightDock::History, false}));
    EXPECT_EQ(R::effectiveRightDock(false, RightDock::History), RightDock::History);
}

TEST(RightDock, RawValues)
{
    for (RightDock dock : {RightDock::None, RightDock::Outline, RightDock::History})
        EXPECT_EQ(rightDockFromRawValue(rightDockRawValue(dock)), dock);
    // The match is exact: another case, an empty text or a trailing space gives no value, not
    // RightDock::None.
    EXPECT_EQ(rightDockFromRawValue(u"history"), RightDock::History);
    EXPECT_EQ(rightDockFromRawValue(u"History"), std::nullopt);
    EXPECT_EQ(rightDockFromRawValue(u""), std::nullopt);
    EXPECT_EQ(rightDockFromRawValue(u"history "), std::nullopt);
}

TEST(AuditRecords, EqualityIsFieldWise)
{
    const FileMoveOutcome a{"P1", 3, FileMoveOutcome::Operation::Trash, 1};
    FileMoveOutcome b = a;
    EXPECT_EQ(a, b);
    b.operation = FileMoveOutcome::Operation::Move;
    EXPECT_NE(a, b);
    const DirectoryMoveRequest r1{{"c1", "c2"}, "/d", std::nullopt};
    // The order of the card ids does not count; the request below differs only in its last field.
    EXPECT_EQ(r1, (DirectoryMoveRequest{{"c2", "c1"}, "/d", std::nullopt}));
    EXPECT_NE(r1, (DirectoryMoveRequest{{"c2", "c1"}, "/d", QStringLiteral("g")}));
}

} // namespace
} // namespace zelvo
