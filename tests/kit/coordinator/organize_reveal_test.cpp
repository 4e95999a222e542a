// Scrolling to what an accepted proposal made: which frame is shown, that the zoom stays, and that the viewport is
// stored at once.

#include "attachment_fake_view.h"
#include "editing_fixture.h"
#include "organize_testing.h"

#include "kit/coordinator/core/stored_viewport_writes.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/session_coordinator_organize.h"

namespace zelvo::test {
namespace {

using Group = OrganizeProposal::Group;
using Target = std::pair<std::optional<QString>, QRectF>;

// Reveals run against a fake view that records the centring requests. A test has a view only after
// attached(); before that the coordinator works without one.
class OrganizeRevealTest : public EditingFixture
{
protected:
    void SetUp() override
    {
        EditingFixture::SetUp();
        view.centresOffscreen = true;
    }
    // The order matters: attaching comes first, then the viewport is put back to the origin at
    // scale 1 and the stored one is wiped, so a value found later was written after this setup.
    SessionCoordinator &attached()
    {
        c().attach(&view);
        view.appliedViewport = CanvasViewport{0, 0, 1};
        execute("UPDATE sessions SET canvas_viewport = NULL WHERE id = ?", {sessionId});
        return c();
    }
    // Waits for the viewport writes under way before it reads, since a reveal's write need not
    // have landed when the call returns. A NULL column gives nullopt, which the tests take as
    // nothing stored.
    std::optional<CanvasViewport> storedViewport()
    {
        StoredViewportWrites::waitForWrites();
        const std::optional<QString> text = queue->read([&](Database &db) -> std::optional<QString> {
            const std::optional<SqlValue> value =
                db.fetchScalar("SELECT canvas_viewport FROM sessions WHERE id = ?", {sessionId});
            if (!value || value->isNull())
                return std::nullopt;
            return value->toText();
        });
        if (!text)
            return std::nullopt;
        return CanvasViewport::fromStoredJson(*text);
    }
    Navigation &nav() { return c().navigation(); }
    Organize &o() { return organize(c()); }
    QString ref(const QString &cardId) const { return cardRow(cardId)->fileRefId; }

    FakeCanvasView view;
};

TEST_F(OrganizeRevealTest, AcceptingScrollsToTheNewGroupAndStoresTheViewportAtOnce)
{
    const QString a = card({}, 3000, 3000), b = card({}, 3200, 3000);
    attached();
    // Set after attached(), which resets the scale to 1. With 2 in place, a reveal that fell back
    // to the plain scale would show.
    view.appliedViewport = CanvasViewport{0, 0, 2};
    OrganizeProposal proposal;
    proposal.groups = {{"g0", "远处", {ref(a), ref(b)}, std::nullopt, std::nullopt}};
    OrganizeTesting::setOrganizeProposal(o(), proposal);

    o().acceptProposal();
    waitForBackgroundEdit();

    const std::optional<QString> made = cardRow(a)->groupId;
    ASSERT_TRUE(made);
    const GroupRecord group = *groupRow(*made);
    ASSERT_EQ(view.centered.size(), 1);
    EXPECT_EQ(view.centered.at(0).point, QRectF(group.x, group.y, group.w, group.h).center());
    EXPECT_FALSE(view.centered.at(0).animated);
    EXPECT_EQ(view.viewport().scale, 2) << "a reveal never zooms";
    EXPECT_EQ(storedViewport(), view.viewport()) << "stored without waiting for the debounce";
}

TEST_F(OrganizeRevealTest, WhatIsShownOfTheTargets)
{
    const QString parent = namedGroup("P", {}, QRectF(5000, 5000, 3000, 400));
    // Made before Left although it lies further right, so that the last case below tells position
    // from creation order.
    namedGroup("Right", parent, QRectF(6000, 5050, 300, 300));
    const QString left = namedGroup("Left", parent, QRectF(5012, 5050, 300, 300));
    attached();
    const QRectF small(2000, 2000, 300, 200), other(2400, 2100, 300, 200);
    const QRectF huge(5000, 5000, 3000, 400);
    // United, the two small frames span (2000, 2000) to (2700, 2300), centre (2350, 2150). small
    // with huge would span 6000 by 3400, so only small is shown, at (2150, 2100). parent alone is
    // 3000 wide, so Left is shown instead, at (5162, 5200).
    const struct
    {
        const char *name;
        QList<Target> targets;
        QPointF shown;
    } cases[] = {
        {"all of it when it fits", {{QString("x"), small}, {std::nullopt, other}}, small.united(other).center()},
        {"else the first", {{QString("x"), small}, {std::nullopt, huge}}, small.center()},
        {"a first group too big: its first child", {{parent, huge}, {std::nullopt, small}},
         groupRow(left) ? QRectF(groupRow(left)->x, groupRow(left)->y, groupRow(left)->w, groupRow(left)->h).center()
                        : QPointF()},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // All cases share the view. Without the reset, the place reached by one case could already
        // show the next target.
        view.centered.clear();
        view.appliedViewport = CanvasViewport{0, 0, 1};
        nav().revealMaterializedGroups(testCase.targets);
        ASSERT_EQ(view.centered.size(), 1);
        EXPECT_EQ(view.centered.at(0).point, testCase.shown);
        EXPECT_EQ(view.centered.at(0).margin, Navigation::revealVisibleMargin);
    }
}

TEST_F(OrganizeRevealTest, AVisibleTargetOrNoViewMovesAndStoresNothing)
{
    c();
    nav().revealMaterializedContent(QRectF(5000, 5000, 100, 100), false);
    EXPECT_TRUE(view.centered.isEmpty());
    EXPECT_FALSE(storedViewport()) << "no view: nothing stored";

    attached();
    nav().revealMaterializedContent(QRectF(300, 200, 100, 100), false);
    // The view is asked to centre even for a target in sight. Its viewport does not move, so there
    // is nothing to store.
    EXPECT_EQ(view.centered.size(), 1);
    EXPECT_EQ(view.viewport(), (CanvasViewport{0, 0, 1}));
    EXPECT_FALSE(storedViewport()) << "already visible: nothing stored";
}

TEST_F(OrganizeRevealTest, ARevealReplacesAPendingViewportSave)
{
    attached();
    // Leaves a delayed save of this scroll waiting. If the reveal did not drop it, it would fire
    // later and replace the revealed place.
    c().viewLink().viewDidChangeViewport({7, 7, 1});
    nav().revealMaterializedContent(QRectF(4000, 4000, 100, 100), false);
    const CanvasViewport revealed = view.viewport();
    ASSERT_NE(revealed, (CanvasViewport{0, 0, 1}));
    EXPECT_EQ(storedViewport(), revealed);
    clock->advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(storedViewport(), revealed) << "the scroll's delayed save was dropped";
}

TEST_F(OrganizeRevealTest, ACollapsedNewGroupIsShownAsDrawn)
{
    const QString folded = namedGroup("Folded", {}, QRectF(100, 100, 200, 60));
    execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {folded});
    // The same size as Folded, so only the collapsed flag can explain the different answers.
    const QString open = namedGroup("Open", {}, QRectF(100, 400, 200, 60));
    attached();
    const QRectF laidOut(100, 100, 900, 900);
    // A collapsed group answers with its stored row, 200 by 60; an open group or an unknown id
    // gives back the frame passed in.
    EXPECT_EQ(nav().revealFrame(folded, laidOut), QRectF(100, 100, 200, 60)) << "its face, not its grid";
    EXPECT_EQ(nav().revealFrame(open, laidOut), laidOut);
    EXPECT_EQ(nav().revealFrame("NO-SUCH", laidOut), laidOut);
}

} // namespace
} // namespace zelvo::test
