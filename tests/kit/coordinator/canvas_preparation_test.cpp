/*
 * Covers what is worked out for a space's canvas around opening it: the rectangle its stored
 * viewport gives, the normalized source folders, and whether a group shows thumbnails once
 * expanded. The viewport tests write the session row first and then read it back through the same
 * queue. The group test needs no database and works on records built in memory.
 */
#include "coordinator_fixture.h"

#include <QDir>

namespace zelvo::test {
namespace {

class CanvasPreparationTest : public CoordinatorFixture
{
protected:
    // An absent text binds a default SqlValue rather than an empty string, so the two cases stay
    // distinct.
    void storeViewport(const std::optional<QString> &text)
    {
        execute("UPDATE sessions SET canvas_viewport = ? WHERE id = ?",
                {text ? SqlValue(*text) : SqlValue(), sessionId});
    }
};

// At scale 1 the window is 2560 by 1600 canvas units, and half a window is added on each side. For
// x -100, y 50, scale 2 the window shrinks to 1280 by 800 and starts at 100/2 = 50 and -50/2 =
// -25; taking off 640 and 400 gives -590 and -425, and doubling the size gives 2560 by 1600.
TEST_F(CanvasPreparationTest, StoredViewportGivesTheDoubledReferenceWindow)
{
    struct Case
    {
        QString stored;
        QRectF expected;
    };
    const QList<Case> cases = {
        {R"({"x": -100, "y": 50, "scale": 2})", QRectF(-590, -425, 2560, 1600)},
        {R"({"x": 0, "y": 0, "scale": 1})", QRectF(-1280, -800, 5120, 3200)},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.stored.toStdString());
        storeViewport(testCase.stored);
        EXPECT_EQ(ViewLink::storedViewportRect(queue, sessionId), testCase.expected);
    }
}

// Absent, empty or malformed text, a missing scale, and a scale of zero or below all give no
// rectangle, and none of them may keep the space from opening.
TEST_F(CanvasPreparationTest, UnusableViewportGivesNoRectangleAndTheSpaceStillOpens)
{
    const QList<std::optional<QString>> unusable = {
        std::nullopt,
        QString(),
        QStringLiteral("not json"),
        QStringLiteral(R"({"x": 0, "y": 0, "scale": 0})"),
        QStringLiteral(R"({"x": 0, "y": 0, "scale": -2})"),
        QStringLiteral(R"({"x": 0, "y": 0})"),
    };
    for (const std::optional<QString> &text : unusable) {
        SCOPED_TRACE(text.value_or("<absent>").toStdString());
        storeViewport(text);
        EXPECT_EQ(ViewLink::storedViewportRect(queue, sessionId), std::nullopt);
        EXPECT_TRUE(open());
    }
    // An id without a session row gives the same empty answer as an unusable viewport.
    EXPECT_EQ(ViewLink::storedViewportRect(queue, "NO-SUCH-SPACE"), std::nullopt);
}

// Both spellings name one folder, so the set must hold a single entry, with the tilde expanded.
TEST_F(CanvasPreparationTest, TildeAndSpelledOutHomeFolderNormalizeToOneRoot)
{
    const QString documents = QDir::homePath() + "/Documents";
    const QSet<QString> roots = SessionCoordinator::normalizedSourceRoots({"~/Documents", documents});
    EXPECT_EQ(roots.size(), 1);
    EXPECT_FALSE(roots.values().first().startsWith('~'));
}

GroupRecord preparedGroup(const QString &id, GroupRecord::Kind kind, bool collapsed, GroupRecord::DisplayStyle style,
                  std::optional<QString> parentId = {})
{
    GroupRecord record;
    record.id = id;
    record.kind = kind;
    record.collapsed = collapsed;
    record.displayStyle = style;
    record.parentId = std::move(parentId);
    return record;
}

// G itself must be a plain group in thumbnails style, and here it qualifies only at the top level:
// inside a flow block or an expanded thumbnails group the answer is false. Being collapsed does
// not matter, as the first case shows.
TEST(CanvasPreparationProbe, ThumbnailHostWhenExpandedDependsOnTheParentNotOnCollapse)
{
    using Kind = GroupRecord::Kind;
    using Style = GroupRecord::DisplayStyle;
    struct Case
    {
        const char *name;
        QList<GroupRecord> groups;
        bool expected;
    };
    const QList<Case> cases = {
        {"collapsed top-level plain thumbnails group", {preparedGroup("G", Kind::Plain, true, Style::Thumbnails)}, true},
        {"same group inside a block",
         {preparedGroup("B", Kind::Flow, false, Style::Cards), preparedGroup("G", Kind::Plain, true, Style::Thumbnails, "B")},
         false},
        {"parent is an expanded plain thumbnails group",
         {preparedGroup("P", Kind::Plain, false, Style::Thumbnails), preparedGroup("G", Kind::Plain, false, Style::Thumbnails, "P")},
         false},
        {"cards style", {preparedGroup("G", Kind::Plain, true, Style::Cards)}, false},
        {"unknown id", {preparedGroup("X", Kind::Plain, true, Style::Thumbnails)}, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The question is about the expanded state, so this copy proves that the caller's records,
        // collapsed flags included, are left unchanged.
        const QList<GroupRecord> before = testCase.groups;
        EXPECT_EQ(SessionCoordinator::parentShowsThumbnailsWhenExpanded("G", testCase.groups), testCase.expected);
        EXPECT_EQ(testCase.groups, before);
    }
}

} // namespace
} // namespace zelvo::test
