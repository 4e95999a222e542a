/*
 * Checks how a drag's files, card ids and shelf ids are written into a QMimeData and what a drop
 * reads back. write and the plain readers are tested first, then the choice between move and copy,
 * then read, which honours the app's own formats when the drag comes from our widget and matches
 * the drag under way. That drag is either passed to read directly or registered through
 * beginActiveDrag and endActiveDrag, whose state outlives a single call, so tests that register a
 * drag must end it.
 */
#include "kit/canvas_interaction/canvas_drag_mime.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

QUrl mimeFile(const char *path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

TEST(CanvasDragMime, ItemsRoundTripWithAlignedIds)
{
    QMimeData mime;
    CanvasDragMime::write(mime,
                          {{mimeFile("/tmp/a b.txt"), QStringLiteral("c1"), std::nullopt},
                           {mimeFile("/tmp/照片.png"), std::nullopt, std::nullopt},
                           {mimeFile("/tmp/c.pdf"), QStringLiteral("c3"), QStringLiteral("s3")}},
                          true);
    EXPECT_EQ(CanvasDragMime::fileUrls(mime),
              (QList<QUrl>{mimeFile("/tmp/a b.txt"), mimeFile("/tmp/照片.png"), mimeFile("/tmp/c.pdf")}));
    // The readers skip items without an id: three files give two card ids and one shelf id.
    EXPECT_EQ(CanvasDragMime::canvasCardIds(mime), (QStringList{"c1", "c3"}));
    EXPECT_EQ(CanvasDragMime::shelfItemIds(mime), QStringList{"s3"});
    EXPECT_TRUE(CanvasDragMime::isShelfGroupDrag(mime));
    // The stored JSON array keeps a null for the second item, so position i still belongs to the
    // i-th URL even though canvasCardIds drops the gap.
    EXPECT_EQ(mime.data(CanvasDragMime::canvasCardIdFormat()), QByteArray(R"(["c1",null,"c3"])"));

    // An item with only a URL carries nothing else.
    QMimeData plain;
    CanvasDragMime::write(plain, {{mimeFile("/tmp/a"), std::nullopt, std::nullopt}});
    EXPECT_EQ(plain.formats(), QStringList{QStringLiteral("text/uri-list")});
    EXPECT_FALSE(CanvasDragMime::isShelfGroupDrag(plain));
}

TEST(CanvasDragMime, ReadsOnlyFilesAndWellFormedIds)
{
    QMimeData mime;
    // The https URL is not a local file, so fileUrls leaves it out.
    mime.setUrls({QUrl(QStringLiteral("https://example.org/x")), mimeFile("/tmp/f")});
    // Bare c1 is not a JSON array, so no id is read from it; the group format below counts by its
    // presence, whatever its bytes.
    mime.setData(CanvasDragMime::canvasCardIdFormat(), QByteArrayLiteral("c1"));
    mime.setData(CanvasDragMime::shelfGroupDragFormat(), QByteArrayLiteral("anything"));
    EXPECT_EQ(CanvasDragMime::fileUrls(mime), QList<QUrl>{mimeFile("/tmp/f")});
    EXPECT_TRUE(CanvasDragMime::canvasCardIds(mime).isEmpty());
    EXPECT_TRUE(CanvasDragMime::isShelfGroupDrag(mime));
    EXPECT_TRUE(CanvasDragMime::shelfItemIds(QMimeData()).isEmpty());
}

TEST(CanvasDragMime, TransferModeTable)
{
    struct Case
    {
        Qt::DropActions mask;
        Qt::KeyboardModifiers modifiers;
        std::optional<ShelfTransferMode> mode;
        Qt::DropAction operation;
    };
    // With both actions offered, no modifier means move and Control means copy. Control on a
    // move-only source gives no mode instead of falling back to move, while a copy-only source
    // copies without any modifier. No mode turns into IgnoreAction.
    const Case cases[] = {
        {Qt::CopyAction | Qt::MoveAction, Qt::NoModifier, ShelfTransferMode::Move, Qt::MoveAction},
        {Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier, ShelfTransferMode::Copy, Qt::CopyAction},
        {Qt::MoveAction, Qt::ControlModifier, std::nullopt, Qt::IgnoreAction},
        {Qt::CopyAction, Qt::NoModifier, ShelfTransferMode::Copy, Qt::CopyAction},
        {Qt::LinkAction, Qt::NoModifier, std::nullopt, Qt::IgnoreAction},
        {Qt::MoveAction, Qt::ShiftModifier, ShelfTransferMode::Move, Qt::MoveAction},
    };
    for (const Case &c : cases) {
        const std::optional<ShelfTransferMode> mode = CanvasDragMime::transferMode(c.mask, c.modifiers);
        EXPECT_EQ(mode, c.mode) << int(c.mask) << " " << int(c.modifiers);
        EXPECT_EQ(CanvasDragMime::operation(mode), c.operation) << int(c.mask) << " " << int(c.modifiers);
    }
    EXPECT_EQ(CanvasDragMime::outsideActions(), Qt::DropActions(Qt::CopyAction));
}

TEST(CanvasDragMime, PrivateFormatsCountOnlyForOurActiveDrag)
{
    QMimeData mime;
    CanvasDragMime::write(mime, {{mimeFile("/tmp/a"), QStringLiteral("c1"), std::nullopt},
                                 {mimeFile("/tmp/b"), QStringLiteral("c2"), std::nullopt}});
    // Holds c9 beyond the two ids in the mime data: the dragged ids need to be contained in the
    // active drag, not equal to it.
    const CanvasDragMime::ActiveDrag ours{{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c9")}, {},
                                          false};
    // Lacks c2, and that one unknown id makes read refuse both card ids, not just c2.
    const CanvasDragMime::ActiveDrag other{{QStringLiteral("c1")}, {}, false};
    struct Case
    {
        const char *name;
        bool fromOurWidget;
        std::optional<CanvasDragMime::ActiveDrag> active;
        bool honoured;
    };
    const Case cases[] = {
        {"our widget, our drag", true, ours, true},
        {"another application naming our cards", false, ours, false},
        {"our widget but no drag under way", true, std::nullopt, false},
        {"an id the drag does not hold", true, other, false},
    };
    for (const Case &c : cases) {
        const CanvasDragMime::Drop drop = CanvasDragMime::read(mime, c.fromOurWidget, c.active, Qt::CopyAction);
        EXPECT_EQ(drop.ours, c.honoured) << c.name;
        EXPECT_EQ(drop.canvasCardIds, c.honoured ? QStringList({"c1", "c2"}) : QStringList()) << c.name;
        // The inside mask for our drops; what Qt reports (Copy, as our drags offer) for the others.
        EXPECT_EQ(drop.sourceMask, c.honoured ? CanvasDragMime::insideActions() : Qt::DropActions(Qt::CopyAction))
            << c.name;
        // Files are files either way.
        EXPECT_EQ(drop.fileUrls.size(), 2) << c.name;
    }

    // A stack-browse format counts only while a stack-browse drag is under way.
    QMimeData stack;
    stack.setData(CanvasDragMime::stackBrowseDragFormat(), QByteArrayLiteral("g"));
    EXPECT_FALSE(CanvasDragMime::read(stack, true, CanvasDragMime::ActiveDrag{}, Qt::CopyAction).stackBrowse);
    EXPECT_TRUE(CanvasDragMime::read(stack, true, CanvasDragMime::ActiveDrag{{}, {}, true}, Qt::CopyAction).stackBrowse);
}

TEST(CanvasDragMime, ShelfFormatsCountOnlyForTheShelfDragUnderWay)
{
    // What the shelf panel puts on a group drag of two items.
    QMimeData mime;
    CanvasDragMime::write(mime, {{mimeFile("/tmp/a"), std::nullopt, QStringLiteral("s1")},
                                 {mimeFile("/tmp/b"), std::nullopt, QStringLiteral("s2")}},
                          true);
    // The third member marks a stack-browse drag and the fourth a shelf group drag; card ids go in
    // the first set, shelf item ids in the second.
    const CanvasDragMime::ActiveDrag shelfGroup{{}, {QStringLiteral("s1"), QStringLiteral("s2")}, false, true};
    const CanvasDragMime::ActiveDrag shelfLoose{{}, {QStringLiteral("s1"), QStringLiteral("s2")}, false, false};
    // Has the same ids in the card set, so a match has to come from the right kind of id.
    const CanvasDragMime::ActiveDrag canvasCards{{QStringLiteral("s1"), QStringLiteral("s2")}, {}, false, false};
    struct Case
    {
        const char *name;
        bool fromOurWidget;
        std::optional<CanvasDragMime::ActiveDrag> registered;
        bool honoured;
    };
    const Case cases[] = {
        {"our shelf group drag", true, shelfGroup, true},
        {"another program carrying our shelf ids and group flag", false, shelfGroup, false},
        {"our widget, but no drag registered", true, std::nullopt, false},
        {"the group flag was not on the drag we started", true, shelfLoose, false},
        {"the ids name cards of the drag under way, not shelf items", true, canvasCards, false},
    };
    for (const Case &c : cases) {
        // Stays empty for the row without a registration, so that read finds no active drag and
        // nothing is ended afterwards.
        std::optional<quint64> token;
        if (c.registered)
            token = CanvasDragMime::beginActiveDrag(*c.registered);
        // Without an explicit drag argument, read goes by the registered one, so beginActiveDrag
        // has to come first.
        const CanvasDragMime::Drop drop = CanvasDragMime::read(mime, c.fromOurWidget, Qt::CopyAction);
        EXPECT_EQ(drop.ours, c.honoured) << c.name;
        EXPECT_EQ(drop.shelfItemIds, c.honoured ? QStringList({"s1", "s2"}) : QStringList()) << c.name;
        EXPECT_EQ(drop.shelfGroupDrag, c.honoured) << c.name;
        // Refused private formats leave an ordinary drop of the files.
        EXPECT_EQ(drop.fileUrls, (QList<QUrl>{mimeFile("/tmp/a"), mimeFile("/tmp/b")})) << c.name;
        // Ends the drag before the next row; a leftover registration would make the unregistered
        // row see the wrong drag.
        if (token)
            CanvasDragMime::endActiveDrag(*token);
        EXPECT_FALSE(CanvasDragMime::activeDrag().has_value()) << c.name;
    }
}

// Beginning a second drag replaces the first, and each begin returns its own token. Ending with
// the outdated token changes nothing, so late cleanup of an old drag cannot unregister the new
// one.
TEST(CanvasDragMime, AStaleEndLeavesTheLaterDragRegistered)
{
    const quint64 first = CanvasDragMime::beginActiveDrag({{}, {QStringLiteral("old")}, false, false});
    const quint64 second = CanvasDragMime::beginActiveDrag({{}, {QStringLiteral("new")}, false, false});
    CanvasDragMime::endActiveDrag(first);
    ASSERT_TRUE(CanvasDragMime::activeDrag().has_value());
    EXPECT_EQ(CanvasDragMime::activeDrag()->shelfItemIds, QSet<QString>{QStringLiteral("new")});
    CanvasDragMime::endActiveDrag(second);
    EXPECT_FALSE(CanvasDragMime::activeDrag().has_value());
}

} // namespace
} // namespace zelvo
