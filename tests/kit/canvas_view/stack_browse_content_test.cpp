/*
 * Checks how the contents of a browsed stack, its tiles and its header, are derived from a canvas
 * snapshot. The fixture builds one snapshot in memory: a collapsed root group holding cards in
 * different file states, a child group and a grandchild. Tests then ask for the items of a group
 * or for the header of a browse session. The session carries the path, so entering the child
 * changes both the title and the parent title.
 */
#include "kit/canvas_view/stack_browse_content.h"

#include "kit/canvas_interaction/stack_browse_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

class StackBrowseContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        addGroup("root", std::nullopt, "照片", true);
        addGroup("child", "root", "旅行");
        addGroup("grandchild", "child", "海边");
        addCard("c1", "root", "b.png");
        addCard("c2", "root", "a.mov", FileRefRecord::Status::Excluded);
        addCard("c3", "root", "gone.png", FileRefRecord::Status::Missing);
        addCard("c4", "root", "moving.png");
        addCard("c5", "child", "inner.png");
        addCard("c6", "grandchild", "deep.png");
        // This card points at a reference that is never added. It tells the two results apart: the
        // items leave it out, the header still counts it.
        CardRecord noRef;
        noRef.id = QStringLiteral("c7");
        noRef.fileRefId = QStringLiteral("nowhere");
        noRef.groupId = QStringLiteral("root");
        snapshot.cards.append(noRef);
        // A video with its duration.
        snapshot.refsById[QStringLiteral("R-c2")].fileType = FileType::Video;
        // The reference must already exist, since `addCard` inserts a fresh record under the same
        // id and would wipe this. 3725.9 seconds are 1 hour, 2 minutes and 5.9 seconds; the
        // fraction is cut off, not rounded, giving 1:02:05.
        snapshot.refsById[QStringLiteral("R-c2")].nativeMeta = QStringLiteral(R"({"durationSeconds":3725.9,"kind":"video"})");
    }

    void addGroup(const char *id, std::optional<const char *> parent, const char *name, bool collapsed = false)
    {
        GroupRecord g;
        g.id = QString::fromLatin1(id);
        if (parent)
            g.parentId = QString::fromLatin1(*parent);
        g.name = QString::fromUtf8(name);
        g.collapsed = collapsed;
        // Sorting by name makes the expected order independent of the order in which the fixture
        // adds its cards.
        g.arrangementRule = GroupRecord::ArrangementRule::Name;
        snapshot.groups.append(g);
    }

    void addCard(const char *id, const char *group, const char *file,
                 FileRefRecord::Status status = FileRefRecord::Status::Ok)
    {
        CardRecord c;
        c.id = QString::fromLatin1(id);
        // Card and reference are tied by this derived id: card c2 has reference R-c2, which
        // `SetUp` uses to reach the record again.
        c.fileRefId = QStringLiteral("R-") + c.id;
        c.groupId = QString::fromLatin1(group);
        snapshot.cards.append(c);
        FileRefRecord r;
        r.id = c.fileRefId;
        r.currentPath = QStringLiteral("/data/") + QString::fromUtf8(file);
        r.fileType = inferFileType(r.currentPath);
        r.status = status;
        snapshot.refsById.insert(r.id, r);
    }

    CanvasSnapshot snapshot;
};

TEST_F(StackBrowseContentTest, ItemsInArrangementOrderWithBadgesAndGroups)
{
    // c3 is listed as pending although its file is missing as well, to show which of the two
    // states gets the badge.
    const QList<StackBrowseView::Item> items =
        StackBrowseContent::items(QStringLiteral("root"), snapshot, {QStringLiteral("c4"), QStringLiteral("c3")});
    QStringList ids;
    for (const auto &item : items)
        ids.append(item.id);
    // Sorted by name; the card without a reference is left out; the child group is a member.
    EXPECT_EQ(ids.size(), 5);
    EXPECT_FALSE(ids.contains(QStringLiteral("c7")));
    EXPECT_TRUE(ids.indexOf(QStringLiteral("c2")) < ids.indexOf(QStringLiteral("c1"))); // a.mov before b.png
    // The id must be among the items, because the search result is dereferenced without a check.
    // It returns a copy.
    const auto find = [&](const char *id) {
        return *std::find_if(items.begin(), items.end(), [&](const auto &i) { return i.id == QLatin1String(id); });
    };
    EXPECT_EQ(find("c3").status, CardStatusPresentation::FileMissing); // missing wins over pending
    EXPECT_EQ(find("c4").status, CardStatusPresentation::PendingMove);
    EXPECT_EQ(find("c2").status, std::nullopt); // excluded: no badge
    EXPECT_EQ(find("c2").duration, QStringLiteral("1:02:05"));
    EXPECT_EQ(find("c1").duration, std::nullopt);
    const StackBrowseView::Item child = find("child");
    EXPECT_EQ(child.kind, StackBrowseView::Item::Kind::Group);
    EXPECT_EQ(child.name, QStringLiteral("旅行"));
    // Counts c5, the child's own card, and c6 from the grandchild, so the count reaches below the
    // direct members and leaves the grandchild itself out.
    EXPECT_EQ(child.memberCount, 2); // its card and its child's card
    EXPECT_FALSE(child.ref.has_value());
    EXPECT_TRUE(StackBrowseContent::items(QStringLiteral("missing"), snapshot, {}).isEmpty());
}

TEST_F(StackBrowseContentTest, HeaderFollowsThePath)
{
    StackBrowseSession session = StackBrowseSession::opening(QStringLiteral("root"));
    // With no function given to decide about expanding, the header offers it; the last argument
    // switches the drag hint.
    auto header = StackBrowseContent::header(session, snapshot, {}, {}, true);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->title, QStringLiteral("照片"));
    // c1 to c4, c7 and the child group make 6; the cards inside the child are not added.
    EXPECT_EQ(header->count, 6); // its own five cards (with the one whose file is unknown) and the child's
    EXPECT_EQ(header->parentTitle, std::nullopt);
    EXPECT_TRUE(header->showsExpand);
    EXPECT_TRUE(header->showsDragHint);

    // Entering moves the same session one level down, so the next header has the root as its
    // parent title.
    ASSERT_TRUE(session.enter(QStringLiteral("child"), snapshot.groups));
    header = StackBrowseContent::header(session, snapshot, {}, [](const QString &) { return false; }, false);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->title, QStringLiteral("旅行"));
    EXPECT_EQ(header->parentTitle, QStringLiteral("照片"));
    EXPECT_FALSE(header->showsExpand); // the delegate refuses
    EXPECT_FALSE(header->showsDragHint);
    // A stacked tile of a thumbnail grid offers no expand.
    header = StackBrowseContent::header(StackBrowseSession::opening(QStringLiteral("root")), snapshot,
                                        {QStringLiteral("root")}, {}, true);
    EXPECT_FALSE(header->showsExpand);
    // A session whose group is not in the snapshot gets no header at all, rather than an empty
    // one.
    EXPECT_FALSE(StackBrowseContent::header(StackBrowseSession::opening(QStringLiteral("gone")), snapshot, {}, {},
                                            true));
}

} // namespace
} // namespace zelvo
