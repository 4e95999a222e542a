/*
 * Checks how a dragged card or group is attracted to groups, from plain geometry up to the final
 * drop. gather() uses the scene's hit test and frames to choose a target and list the groups
 * within reach, and pull() turns that step into an offset and a bulge in a group's edge. The
 * escape set is passed in by the caller and carries over between steps, so the result for a
 * position can depend on where the element was before. Capture and escape distances are measured
 * in screen points, that is, canvas distance times scale. Drop targets, highlights, docking and
 * outlines are checked separately without a scene.
 */
#include "kit/canvas_interaction/group_gravity.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelvo {
namespace {

using GroupGravity::Candidate;
using GroupGravity::Side;

// Needed because expected values such as 39.2 or 70 / 74 have no exact binary form.
constexpr double kGravityEps = 1e-9;

// Returns an optional so that a table cell can hold either an id or std::nullopt. The result is
// engaged whatever the id, so "no group" has to be written as nullopt.
std::optional<QString> gid(const char *id)
{
    return QString::fromLatin1(id);
}

// Every record gets session "S", because a drop target must be in the same session as the source.
// A test that wants a foreign group changes sessionId afterwards.
GroupRecord gravityRecord(const char *id, QRectF frame, std::optional<QString> parent = std::nullopt,
                          GroupRecord::Kind kind = GroupRecord::Kind::Plain)
{
    GroupRecord g;
    g.id = QString::fromLatin1(id);
    g.sessionId = QStringLiteral("S");
    g.x = frame.x();
    g.y = frame.y();
    g.w = frame.width();
    g.h = frame.height();
    g.parentId = std::move(parent);
    g.kind = kind;
    return g;
}

TEST(GroupGravity, ProbeTable)
{
    // The distance is signed: negative inside, 0 on the border and positive outside. The normal
    // points into the rect, so moving along it brings an outside point closer. For (130, 140) the
    // gaps are 30 and 40; the larger one picks MaxY, and the distance is the hypotenuse, 50.
    const QRectF r(0, 0, 100, 100);
    struct Case
    {
        QPointF point;
        double distance;
        Side side;
        QPointF normal;
    };
    const Case cases[] = {
        {{50, 50}, -50, Side::MinX, {1, 0}},                 // centre: every side ties, minX first
        {{10, 50}, -10, Side::MinX, {1, 0}},                 // depth below the nearest side
        {{100, 50}, 0, Side::MaxX, {-1, 0}},                 // on the border: captured at distance 0
        {{-20, 50}, 20, Side::MinX, {1, 0}},
        {{50, -5}, 5, Side::MinY, {0, 1}},
        {{130, 140}, 50, Side::MaxY, {0, -1}},               // outside a corner: the larger side, Euclidean distance
        {{-10, -10}, std::hypot(10, 10), Side::MinX, {1, 0}}, // corner tie: minX before minY
    };
    for (const Case &c : cases) {
        const GroupGravity::Probe p = GroupGravity::probe(r, c.point);
        EXPECT_NEAR(p.distance, c.distance, kGravityEps) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(p.side, c.side) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(p.normal, c.normal) << c.point.x() << "," << c.point.y();
    }
}

TEST(GroupGravity, ResolutionTable)
{
    // home ends at x 200 and other starts at x 300, both from y 0 to 200. With y at 100, most
    // distances can be read straight from the point's x: 250 is 50 outside home.
    const Candidate home{QStringLiteral("home"), {0, 0, 200, 200}};
    const Candidate other{QStringLiteral("other"), {300, 0, 200, 200}};
    struct Case
    {
        const char *name;
        QPointF point;
        double scale;
        std::optional<QString> directHit;
        std::optional<Candidate> home;
        // False in the row where the pointer is straight on another group, true in the rest. There
        // the direct hit wins and the element counts as escaped.
        bool homeHolds;
        bool escaped;
        QList<Candidate> candidates;
        // Ids of candidates that lie inside the home. Being caught by one of them does not count
        // as leaving it, which is why the child row expects false as its second value.
        QSet<QString> inner;
        GroupGravity::Resolution expected;
    };
    // The second value of the result is the new escape state. Leaving and returning use different
    // distances: 50 outside still holds an element that never left, but does not take back one
    // that has escaped, while 30 does. This gap keeps the target from flickering when the pointer
    // hovers near one limit. In the tie row both groups are 20 away, b from its left edge at 300
    // and a from its right edge at 260, and a wins although b is listed first.
    const Case cases[] = {
        // A group 20 canvas points away: 40 screen points at zoom 2 is beyond capture, 10 at zoom 0.5 captures.
        {"zoom 2 does not capture", {280, 100}, 2, std::nullopt, std::nullopt, true, false, {other}, {},
         {std::nullopt, false}},
        {"zoom 0.5 captures", {280, 100}, 0.5, std::nullopt, std::nullopt, true, false, {other}, {},
         {gid("other"), true}},
        {"50 outside the home stays home", {250, 100}, 1, std::nullopt, home, true, false, {}, {},
         {gid("home"), false}},
        {"61 outside escapes", {261, 100}, 1, std::nullopt, home, true, false, {}, {}, {std::nullopt, true}},
        {"escaped, 50 outside: not taken back", {250, 100}, 1, std::nullopt, home, true, true, {home}, {},
         {std::nullopt, true}},
        {"escaped, 30 outside: the home captures again", {230, 100}, 1, std::nullopt, home, true, true, {home}, {},
         {gid("home"), false}},
        {"escaped, back on the border", {200, 100}, 1, std::nullopt, home, true, true, {}, {}, {gid("home"), false}},
        {"straight onto another group", {320, 100}, 1, gid("other"), home, false, false, {home, other}, {},
         {gid("other"), true}},
        {"a child group inside the home takes it", {100, 100}, 1, gid("home"), home, true, false,
         {{QStringLiteral("child"), {90, 90, 50, 50}}}, {QStringLiteral("child")}, {gid("child"), false}},
        {"equal reach: the smaller id", {280, 100}, 1, std::nullopt, std::nullopt, true, false,
         {{QStringLiteral("b"), {300, 0, 10, 200}}, {QStringLiteral("a"), {200, 0, 60, 200}}}, {},
         {gid("a"), true}},
        {"without a home the escape state is kept", {1000, 1000}, 1, gid("hit"), std::nullopt, true, true, {}, {},
         {gid("hit"), true}},
    };
    for (const Case &c : cases) {
        const GroupGravity::Resolution r = GroupGravity::resolve(c.point, c.scale, c.directHit, c.home, c.homeHolds,
                                                                 c.escaped, c.candidates, c.inner);
        EXPECT_EQ(r, c.expected) << c.name;
    }
}

/// Groups front to back, as the canvas's hit test finds them.
struct GravityFixture
{
    // Scenes hold a pointer to this list, so edits made to it between steps are seen by a scene
    // already built.
    QList<GroupRecord> groups;
    // Has to be kept in step with groups by hand: an id missing here is never hit, even if its
    // record exists.
    QList<QString> frontToBack;
    // Affects shownFrame but not groupAt, so a hidden group loses its frame while the hit test can
    // still return it.
    QSet<QString> hiddenLayers;
    QSet<QString> draggedGroups;

    // The returned scene points into this fixture through the groups pointer and both lambdas. The
    // fixture must outlive the scene and must not be copied or moved in the meantime.
    GroupGravity::Scene scene(double scale = 1)
    {
        GroupGravity::Scene s;
        s.groups = &groups;
        s.scale = scale;
        // The first match in front-to-back order wins. Dragged groups are skipped, as they would
        // otherwise be hit under their own centre.
        s.groupAt = [this](QPointF p) -> std::optional<QString> {
            for (const QString &id : frontToBack) {
                if (!draggedGroups.contains(id) && frame(id).contains(p))
                    return id;
            }
            return std::nullopt;
        };
        s.shownFrame = [this](const QString &id) -> std::optional<QRectF> {
            if (hiddenLayers.contains(id) || !exists(id))
                return std::nullopt;
            return frame(id);
        };
        return s;
    }
    // Kept apart from frame(), whose empty rect for an unknown id could not be told from a real
    // group with an empty frame.
    bool exists(const QString &id) const
    {
        for (const GroupRecord &g : groups) {
            if (g.id == id)
                return true;
        }
        return false;
    }
    // An unknown id gives a null rect, which contains no point, so a stale id in frontToBack is
    // simply never hit.
    QRectF frame(const QString &id) const
    {
        for (const GroupRecord &g : groups) {
            if (g.id == id)
                return {g.x, g.y, g.w, g.h};
        }
        return {};
    }
};

// A and B are plain groups 100 apart, C is nested in A, and P is nested in the flow block F. The
// front-to-back list puts nested groups ahead of their parents, so C is hit before A and P before
// F.
GravityFixture gravityCanvas()
{
    GravityFixture f;
    f.groups = {
        gravityRecord("A", {0, 0, 200, 200}),
        gravityRecord("B", {300, 0, 200, 200}),
        gravityRecord("C", {20, 60, 100, 100}, QStringLiteral("A")),
        gravityRecord("F", {0, 400, 300, 200}, std::nullopt, GroupRecord::Kind::Flow),
        gravityRecord("P", {20, 460, 100, 100}, QStringLiteral("F")),
        // D lies under E where they overlap.
        gravityRecord("D", {600, 0, 200, 200}),
        gravityRecord("E", {590, 0, 150, 300}),
    };
    f.frontToBack = {"C", "P", "E", "A", "B", "D", "F"};
    return f;
}

GroupGravity::Query gravityQuery(const char *element, QPointF center, std::optional<QString> home = std::nullopt)
{
    GroupGravity::Query q;
    q.elementId = QString::fromLatin1(element);
    q.center = center;
    q.home = std::move(home);
    // Treats the element as a card. For a group drag the caller clears this set and fills
    // draggedGroupIds and sourceGroup instead.
    q.draggedCardIds = {q.elementId};
    return q;
}

TEST(GroupGravity, GatheringTable)
{
    struct Case
    {
        const char *name;
        GroupGravity::Query query;
        std::optional<QString> target;
        bool engaged;
        QStringList candidateIds;
    };
    // The centre (100, 100) lies in both A and C, and C is in front. The hit on C is passed up to
    // its top-level parent, so the expected target is A.
    GroupGravity::Query groupDrag = gravityQuery("B", {100, 100});
    groupDrag.draggedCardIds.clear();
    groupDrag.draggedGroupIds = {QStringLiteral("B")};
    groupDrag.sourceGroup = QStringLiteral("B");
    // In the first row B is 10 away and captures, while A at 90 is still listed as a candidate;
    // the list follows the group order, not the distance. In the covered row D is 40 away, but its
    // nearest point, (600, 100), lies under E, so D is left out and E captures from 30. Over the
    // flow block the target is still reported, but engaged is false. With a home inside the block,
    // gravity is off even far away from it.
    const Case cases[] = {
        {"empty canvas near B", gravityQuery("c", {290, 100}), gid("B"), true, {"A", "B"}},
        {"over a flow block: off", gravityQuery("c", {200, 420}), gid("F"), false, {}},
        {"home inside a block: off", gravityQuery("c", {700, 700}, QStringLiteral("P")), std::nullopt, false, {}},
        {"inside A near its child C", gravityQuery("c", {130, 100}, QStringLiteral("A")), gid("C"), true, {"C"}},
        {"covered where it is nearest: D does not attract", gravityQuery("c", {560, 100}), gid("E"), true, {"B", "E"}},
        {"group drag over a group: its drop target, no candidates", groupDrag, gid("A"), true, {}},
    };
    for (const Case &c : cases) {
        GravityFixture f = gravityCanvas();
        // The fixture's hit test must skip the same groups as the query, or a dragged group could
        // become its own target.
        f.draggedGroups = c.query.draggedGroupIds;
        // Fresh for each row; sharing it would let an escape in one row change the next.
        QSet<QString> escaped;
        const GroupGravity::Step step = GroupGravity::gather(f.scene(), c.query, escaped);
        EXPECT_EQ(step.target, c.target) << c.name;
        EXPECT_EQ(step.engaged, c.engaged) << c.name;
        // Collected in the order returned, so the comparison covers the order as well as the
        // members.
        QStringList ids;
        for (const GroupGravity::ReachedCandidate &r : step.candidates)
            ids.append(r.id);
        EXPECT_EQ(ids, c.candidateIds) << c.name;
    }
}

TEST(GroupGravity, EscapeIsCarriedFromStepToStep)
{
    GravityFixture f = gravityCanvas();
    // With just A left, nothing else can catch the element. B would start at x 300, only 30 away
    // from the step at 270, and would capture it there.
    f.groups.removeIf([](const GroupRecord &g) { return g.id != QStringLiteral("A"); });
    f.frontToBack = {QStringLiteral("A")};
    QSet<QString> escaped;
    // Captures the escape set by reference, so each call continues from the state the previous one
    // left. The order of the checks below is part of the test: x 250 gives A the first time and
    // nothing after the escape.
    const auto step = [&](double x) {
        return GroupGravity::gather(f.scene(), gravityQuery("c", {x, 100}, QStringLiteral("A")), escaped);
    };
    EXPECT_EQ(step(250).target, gid("A"));  // 50 outside: still home
    EXPECT_TRUE(escaped.isEmpty());
    EXPECT_EQ(step(270).target, std::nullopt);  // 70 outside: escaped
    // The set holds the id of the dragged element, not that of the group it left.
    EXPECT_TRUE(escaped.contains(QStringLiteral("c")));
    EXPECT_EQ(step(250).target, std::nullopt);  // back to 50: not taken back
    EXPECT_EQ(step(230).target, gid("A"));      // 30: captured again, escape cleared
    EXPECT_TRUE(escaped.isEmpty());

    // A hidden home takes no part; gravity keeps the element escaped only by its previous state.
    f.hiddenLayers = {QStringLiteral("A")};
    EXPECT_EQ(step(230).target, std::nullopt);
}

TEST(GroupGravity, PullTable)
{
    GravityFixture f;
    // T is the group that pulls. H is far off to the left and is named in no step, so it should
    // not show up in a result.
    f.groups = {gravityRecord("T", {100, 0, 200, 200}), gravityRecord("H", {-400, 0, 200, 200})};
    const QRectF element(40, 80, 40, 40); // centre (60, 100): 40 left of T
    struct Case
    {
        const char *name;
        GroupGravity::Step step;
        std::optional<QString> home;
        double scale;
        GroupGravity::Pull expected;
    };
    // The fade factor for the near pull, about 0.946. It enters squared, about 0.895, so the pull
    // weakens quickly with distance.
    const double t = 70.0 / 74.0;
    // A pull is an offset, a bump and the group that carries the bump. The bump position of 100 is
    // the element's centre y. For the home row the amplitude is 100 − (58 − 12) = 54. In the near
    // row the final division by 2 converts screen points to canvas units at zoom 2, giving an
    // offset of about 1.88 and an amplitude of about 7.16. The last row has a target but is not
    // engaged, which alone suppresses the pull.
    const Case cases[] = {
        // 40 × … : offset (40 + 16) × 0.7 = 39.2; overshoot 100 − (79.2 − 12) = 32.8.
        {"pulled into the target, which bulges", {gid("T"), true, {}}, std::nullopt, 1,
         {{39.2, 0}, GroupGravity::Bump{Side::MinX, 100, 96, 32.8}, gid("T")}},
        // Home 40 outside: 0.45 × 40 back towards it.
        {"gently back home", {gid("T"), true, {}}, QStringLiteral("T"), 1,
         {{18, 0}, GroupGravity::Bump{Side::MinX, 100, 96, 100 - (40 + 18 - 12)}, gid("T")}},
        // 20 canvas points at zoom 2: 40 screen points, beyond capture, pulled gently with t = 70 / 74.
        {"near pull", {std::nullopt, true, {{QStringLiteral("T"), {80, 0, 200, 200}, 40}}}, std::nullopt, 2,
         {{4.2 * t * t / 2, 0}, GroupGravity::Bump{Side::MinX, 100, 96, 16 * t * t / 2}, gid("T")}},
        {"nothing within reach", {std::nullopt, true, {{QStringLiteral("T"), {100, 0, 200, 200}, 110}}},
         std::nullopt, 1, {}},
        {"not engaged", {gid("T"), false, {}}, std::nullopt, 1, {}},
    };
    for (const Case &c : cases) {
        GroupGravity::Query q = gravityQuery("c", element.center(), c.home);
        const GroupGravity::Pull p = GroupGravity::pull(f.scene(c.scale), c.step, q, element);
        EXPECT_NEAR(p.offset.x(), c.expected.offset.x(), kGravityEps) << c.name;
        EXPECT_NEAR(p.offset.y(), c.expected.offset.y(), kGravityEps) << c.name;
        EXPECT_EQ(p.bumpGroup, c.expected.bumpGroup) << c.name;
        // Fatal, so that once p.bump is known to be set, the expected bump can be read too.
        ASSERT_EQ(p.bump.has_value(), c.expected.bump.has_value()) << c.name;
        if (p.bump) {
            EXPECT_EQ(p.bump->side, c.expected.bump->side) << c.name;
            EXPECT_NEAR(p.bump->position, c.expected.bump->position, kGravityEps) << c.name;
            EXPECT_NEAR(p.bump->span, c.expected.bump->span, kGravityEps) << c.name;
            EXPECT_NEAR(p.bump->amplitude, c.expected.bump->amplitude, kGravityEps) << c.name;
        }
    }

    // Home with the centre inside: no pull at all.
    const QRectF inside(150, 80, 40, 40);
    const GroupGravity::Pull still = GroupGravity::pull(f.scene(), {gid("T"), true, {}},
                                                        gravityQuery("c", inside.center(), QStringLiteral("T")), inside);
    EXPECT_EQ(still, GroupGravity::Pull{});
}

TEST(GroupGravity, GroupDropTargetTable)
{
    // Frames are left empty because the choice depends on ids, parents, kinds and sessions, not on
    // geometry.
    QList<GroupRecord> groups = {
        gravityRecord("top", {}),
        gravityRecord("child", {}, QStringLiteral("top")),
        gravityRecord("grand", {}, QStringLiteral("child")),
        gravityRecord("flow", {}, std::nullopt, GroupRecord::Kind::Flow),
        gravityRecord("inFlow", {}, QStringLiteral("flow")),
        gravityRecord("loose", {}),
        gravityRecord("parent", {}),
        gravityRecord("kid", {}, QStringLiteral("parent")),
        gravityRecord("elsewhere", {}),
    };
    // Relies on "elsewhere" being the last entry. A group appended after it would take the foreign
    // session instead.
    groups.last().sessionId = QStringLiteral("T");
    struct Case
    {
        const char *hit;
        const char *source;
        std::optional<QString> expected;
    };
    // Nesting stays one level deep. A hit on "child" moves up to "top", but "grand" has a parent
    // that is itself nested, so it is refused. "parent" cannot be dropped because its subgroup
    // "kid" would end up on a second level. Flow blocks are the exception, since a hit on the
    // block or on a group inside it gives the block. An unknown hit or source gives no target.
    const Case cases[] = {
        {nullptr, "loose", std::nullopt},
        {"nowhere", "loose", std::nullopt},
        {"top", "loose", gid("top")},
        {"child", "loose", gid("top")},         // a nested hit nests in its top-level parent
        {"flow", "loose", gid("flow")},         // a block takes it as such
        {"inFlow", "loose", gid("flow")},
        {"grand", "loose", std::nullopt},       // the container is itself nested
        {"top", "parent", std::nullopt},        // it has subgroups
        {"parent", "kid", std::nullopt},        // onto its own parent
        {"top", "inFlow", std::nullopt},        // leaving a block is not a nesting
        {"elsewhere", "loose", std::nullopt},   // another session
        {"top", "gone", std::nullopt},
    };
    for (const Case &c : cases) {
        // A null hit has to become nullopt here, since gid() would wrap it in an engaged optional.
        const std::optional<QString> hit = c.hit ? gid(c.hit) : std::nullopt;
        EXPECT_EQ(GroupGravity::groupDropTarget(hit, QString::fromLatin1(c.source), groups), c.expected)
            << (c.hit ? c.hit : "none") << " / " << c.source;
    }
}

TEST(GroupGravity, HighlightTable)
{
    QList<GroupRecord> groups = {gravityRecord("plain", {}),
                                 gravityRecord("flow", {}, std::nullopt, GroupRecord::Kind::Flow),
                                 gravityRecord("folded", {}, std::nullopt, GroupRecord::Kind::Calendar)};
    // Applies to "folded", which must therefore stay last in the list.
    groups.last().collapsed = true;
    // The lanes cover x 0 to 100 and 120 to 220, leaving a gap between them in which x 110 falls.
    const QList<QRectF> lanes = {{0, 0, 100, 300}, {120, 0, 100, 300}};
    using H = GroupGravity::Highlight;
    // The result has a slot for a plain group, one for a block and a lane index. A plain group
    // fills the first; flow and calendar groups fill the second. The lane is set only when the
    // point is inside one: x 130 gives lane 1 and x 110 gives none. The collapsed block reports no
    // lane, although (10, 10) lies in lane 0.
    EXPECT_EQ(GroupGravity::highlight(std::nullopt, groups, {}, {}), H{});
    EXPECT_EQ(GroupGravity::highlight(gid("plain"), groups, {}, {10, 10}), (H{gid("plain"), {}, {}}));
    EXPECT_EQ(GroupGravity::highlight(gid("flow"), groups, lanes, {130, 10}), (H{{}, gid("flow"), 1}));
    EXPECT_EQ(GroupGravity::highlight(gid("flow"), groups, lanes, {110, 10}), (H{{}, gid("flow"), {}}));
    EXPECT_EQ(GroupGravity::highlight(gid("folded"), groups, lanes, {10, 10}), (H{{}, gid("folded"), {}}));
}

TEST(GroupGravity, DropAdjustmentTable)
{
    // The home rows and the joining rows use different target frames: the home starts at x 0, the
    // joined group at x 100.
    const QRectF home(0, 0, 200, 200);
    const QRectF target(100, 0, 300, 300);
    GroupGravity::DropScene homeScene{home, true, false, false, {}};
    GroupGravity::DropScene thumbs = homeScene;
    thumbs.targetShowsThumbnails = true;
    GroupGravity::DropScene join{target, true, false, false, {}};
    GroupGravity::DropScene column = join;
    // Both cards start at x 110 and leave a gap from y 100 to 110. The element spans y 80 to 120
    // and so meets both.
    column.obstacles = {{110, 60, 40, 40}, {110, 110, 40, 40}};
    GroupGravity::DropScene collapsed = join;
    collapsed.targetCollapsed = true;
    struct Case
    {
        const char *name;
        QRectF element;
        bool isHome;
        GroupGravity::DropScene scene;
        QPointF expected;
    };
    // Joining uses the same pull as during the drag: the centre is 40 outside, and (40 + 16) × 0.7
    // = 39.2. Beside the column that would put the right edge at 119.2, so it is pushed back to
    // 110 − 20 = 90, which leaves 10 of the move. For the home row, 188 − 40 = 148 and 148 − 190 =
    // −42, while y already fits. Thumbnails, a collapsed target or no target at all give no
    // adjustment.
    const Case cases[] = {
        {"home, centre inside", {150, 50, 40, 40}, true, homeScene, {}},
        {"home with thumbnails, outside", {190, 50, 40, 40}, true, thumbs, {}},
        // Content (12, 43, 176, 145): the element's x clamps to 188 − 40.
        {"home, centre outside: brought inside", {190, 50, 40, 40}, true, homeScene, {-42, 0}},
        {"joining, nothing to dock against", {40, 80, 40, 40}, false, join, {39.2, 0}},
        // Pushed back out until its right edge keeps 20 from the column at x 110.
        {"joining beside a column of cards", {40, 80, 40, 40}, false, column, {10, 0}},
        {"deep inside: no pull, no correction", {200, 100, 40, 40}, false, join, {}},
        {"collapsed target", {40, 80, 40, 40}, false, collapsed, {}},
        {"no target", {40, 80, 40, 40}, false, {}, {}},
    };
    for (const Case &c : cases) {
        const QPointF d = GroupGravity::dropAdjustment(c.element, c.isHome, c.scene);
        EXPECT_NEAR(d.x(), c.expected.x(), kGravityEps) << c.name;
        EXPECT_NEAR(d.y(), c.expected.y(), kGravityEps) << c.name;
    }
}

TEST(GroupGravity, DockingPushesOutwardPastEveryOverlap)
{
    // Moving up takes two pushes. Clearing the lower rect puts the bottom edge at 60 − 20 = 40,
    // which overlaps the upper rect, so the next push takes it to 0 − 20 = −20 and the top to −70.
    // Stopping after the first overlap would leave the element on the upper rect.
    const QList<QRectF> stack = {{0, 0, 100, 50}, {0, 60, 100, 50}};
    // Upward out of a vertical stack: clears both with the gap kept.
    EXPECT_EQ(GroupGravity::docked({10, 80, 50, 50}, stack, {0, -1}, 20), QRectF(10, -70, 50, 50));
    // Nothing within the gap: unchanged; a zero direction never moves.
    EXPECT_EQ(GroupGravity::docked({300, 0, 50, 50}, stack, {1, 0}, 20), QRectF(300, 0, 50, 50));
    // This rect does overlap the stack, so it is the missing direction, not a lack of obstacles,
    // that keeps it in place.
    EXPECT_EQ(GroupGravity::docked({10, 10, 50, 50}, stack, {0, 0}, 20), QRectF(10, 10, 50, 50));
    // A rect larger than its container sticks to the container's top-left corner.
    EXPECT_EQ(GroupGravity::clamped({50, 50, 300, 20}, {0, 0, 200, 200}), QRectF(0, 50, 300, 20));
}

TEST(GroupGravity, OutlineKeepsItsShapeAndBulgesOneEdge)
{
    // Outlines start on the top edge just after the left corner and run clockwise, so index 4 is
    // the apex of the top edge and index 15 that of the right edge. A bump is given as side,
    // position along the edge, span and amplitude.
    const QRectF bounds(0, 0, 200, 100);
    const QList<QPointF> flat = GroupGravity::regionOutline(bounds, 16, std::nullopt);
    const QList<QPointF> top = GroupGravity::regionOutline(bounds, 16, GroupGravity::Bump{Side::MinY, 80, 60, 10});
    const QList<QPointF> right = GroupGravity::regionOutline(bounds, 16, GroupGravity::Bump{Side::MaxX, 500, 40, 7});
    // The same points in every outline, so one animates into another.
    ASSERT_EQ(flat.size(), GroupGravity::outlinePointCount);
    // Also fatal, since fixed indices are read from these lists below.
    ASSERT_EQ(top.size(), GroupGravity::outlinePointCount);
    ASSERT_EQ(right.size(), GroupGravity::outlinePointCount);
    // Without a bump the rounded outline still touches all four sides, so its bounding box equals
    // the input rect.
    EXPECT_EQ(GroupGravity::regionPath(bounds, 16, std::nullopt).boundingRect(), bounds);
    // The top apex stands 10 above the edge at x 80; nothing else moves.
    EXPECT_EQ(top[4], QPointF(80, -10));
    const QPainterPath topPath = GroupGravity::outlinePath(top);
    EXPECT_NEAR(topPath.boundingRect().top(), -10, kGravityEps);
    // The opposite edge must not shift when the top one bulges.
    EXPECT_EQ(topPath.boundingRect().bottom(), 100);
    // A position past the edge's end is clamped to it (100 − 16 on the right edge).
    EXPECT_EQ(right[15], QPointF(207, 84));
    // Flattening keeps the bulge where it is: halfway down, the apex stands half as far out.
    const QList<QPointF> flattened =
        GroupGravity::regionOutline(bounds, 16, GroupGravity::Bump{Side::MinY, 80, 60, 0});
    // Points are blended by index, so both outlines need their apex in the same slot. An amplitude
    // of 0 keeps that point at (80, 0), and halfway from −10 to 0 is −5.
    EXPECT_EQ(GroupGravity::interpolatedOutline(top, flattened, 0.5)[4], QPointF(80, -5));
    // A radius above half the height is cut to it.
    EXPECT_EQ(GroupGravity::regionOutline({0, 0, 200, 20}, 16, std::nullopt).first(), QPointF(10, 0));
}

} // namespace
} // namespace zelvo
