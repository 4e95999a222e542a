// The shelf's row widgets: menus by put-back state, accessibility actions and labels, the hover-only remove button,
// indentation, the dragged opacity, and selection drawn over hover.

#include "app/shelf/shelf_localization.h"
#include "app/shelf/shelf_rows.h"
#include "app/shelf/shelf_view_localization.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

using MenuState = ShelfPutBackPolicy::MenuState;
using ViewText = ShelfViewLocalization::Key;

/// The row's fixed texts as the catalogs show them.
QString shown(ViewText key)
{
    // Expected texts come from the same catalogs the widgets use, so the tests hold in whichever
    // language the interface runs.
    return ShelfViewLocalization::text(key);
}

// The item and its file reference are tied by one derived id: "i1" gives "ref-i1" on both sides.
// Every other field keeps its default.
ShelfStore::Entry rowEntry(const QString &id, const QString &path)
{
    ShelfStore::Entry entry;
    entry.item.id = id;
    entry.item.fileRefId = QStringLiteral("ref-") + id;
    entry.fileRef.id = entry.item.fileRefId;
    entry.fileRef.currentPath = path;
    return entry;
}

/// A file row with every callback recorded.
struct RecordedItemRow
{
    // Remove, put back and select-only share one list, so a test can check their order as well as
    // their number. Reveals go to a separate list because they carry a path.
    QStringList calls;
    QStringList revealed;
    std::unique_ptr<ShelfItemRow> row;

    // The row's callbacks capture this object's address. Keep a RecordedItemRow where it was
    // constructed: moving it would leave the row calling into the old object.
    explicit RecordedItemRow(MenuState putBack = MenuState::hidden(), bool selected = false, bool grouped = false)
    {
        row = std::make_unique<ShelfItemRow>(inputs(putBack, selected, grouped));
        // With animation off, opacities have their final value as soon as a hover event returns,
        // so the tests can read 0 or 1 without waiting.
        row->setAnimated(false);
        // The geometry and pixel checks below depend on this size. At 232 by 52 the 20-point
        // remove button starts at x = 232 - 12 - 20 = 200 and y = (52 - 20) / 2 = 16.
        row->resize(232, 52);
    }
    ShelfItemRow::Inputs inputs(MenuState putBack, bool selected, bool grouped)
    {
        ShelfItemRow::Inputs in;
        in.entry = rowEntry(QStringLiteral("i1"), QStringLiteral("/home/u/Documents/Reports/2024/Quarterly report.pdf"));
        in.isSelected = selected;
        in.isGrouped = grouped;
        in.putBackMenuState = std::move(putBack);
        in.onRemove = [this] { calls.append(QStringLiteral("remove")); };
        in.onPutBack = [this] { calls.append(QStringLiteral("putBack")); };
        in.onSelectOnly = [this] { calls.append(QStringLiteral("selectOnly")); };
        in.reveal = [this](const QString &path) { revealed.append(path); };
        return in;
    }
};

// Sends the event straight to one widget, without moving a real pointer. sendEvent returns after
// the widget has handled it, so the hover state can be checked on the next line. Parents and
// children get no event of their own from here.
void hover(QWidget *widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

QStringList menuTitles(QMenu *menu)
{
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->text());
    return titles;
}

TEST(ShelfRowViews, FileRowMenuFollowsThePutBackState)
{
    struct Case
    {
        const char *name;
        MenuState state;
        QStringList titles;
        // Whether the put back entry can be chosen. It has no meaning for the hidden state, whose
        // menu has no such entry.
        bool middleEnabled;
    };
    const QString space = QStringLiteral("Photos");
    const Case cases[] = {
        {"hidden", MenuState::hidden(), {shown(ViewText::RevealInFileManager), shown(ViewText::RemoveFromShelf)}, false},
        {"enabled", MenuState::enabled(space), {shown(ViewText::RevealInFileManager), ShelfLocalization::putBack(u"Photos"_qs), shown(ViewText::RemoveFromShelf)}, true},
        {"archived", MenuState::disabledArchived(space),
         {shown(ViewText::RevealInFileManager), ShelfLocalization::putBackArchived(u"Photos"_qs), shown(ViewText::RemoveFromShelf)}, false},
        {"applying", MenuState::disabledApplying(space),
         {shown(ViewText::RevealInFileManager), ShelfLocalization::putBackApplying(u"Photos"_qs), shown(ViewText::RemoveFromShelf)}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordedItemRow recorded(c.state);
        // The menu is built without a parent, so the test owns it and frees it at the end of each
        // case.
        std::unique_ptr<QMenu> menu(recorded.row->buildMenu(nullptr));
        // Stops the test on a mismatch, since the code below picks actions by position and would
        // otherwise trigger the wrong one.
        ASSERT_EQ(menuTitles(menu.get()), c.titles);
        const QList<QAction *> actions = menu->actions();
        // Three actions mean put back is present, between reveal and remove. The hidden state
        // gives two, and index 1 would then be remove.
        if (actions.size() == 3) {
            EXPECT_EQ(actions[1]->isEnabled(), c.middleEnabled);
            // Triggered even when disabled, to show that the archived and applying entries leave
            // no call behind.
            actions[1]->trigger();
            EXPECT_EQ(recorded.calls, c.middleEnabled ? QStringList{u"putBack"_qs} : QStringList{});
        }
        // Drops the put back call of the enabled case, so the check below sees remove alone. The
        // reveals are not cleared: a single path there also shows that the middle action revealed
        // nothing.
        recorded.calls.clear();
        actions.first()->trigger();
        actions.last()->trigger();
        EXPECT_EQ(recorded.revealed, QStringList{u"/home/u/Documents/Reports/2024/Quarterly report.pdf"_qs});
        EXPECT_EQ(recorded.calls, QStringList{u"remove"_qs});
    }
}

TEST(ShelfRowViews, FileRowIsOneAccessibleElementWithItsActions)
{
    struct Case
    {
        const char *name;
        MenuState state;
        bool offersPutBack;
    };
    const Case cases[] = {
        {"enabled", MenuState::enabled(u"Photos"_qs), true},
        {"archived", MenuState::disabledArchived(u"Photos"_qs), false},
        {"applying", MenuState::disabledApplying(u"Photos"_qs), false},
        {"hidden", MenuState::hidden(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built as selected, so that the accessible state has something to report.
        RecordedItemRow recorded(c.state, true);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(recorded.row.get());
        ASSERT_NE(element, nullptr);
        // The whole name and folder, however they are cut on screen.
        EXPECT_EQ(element->text(QAccessible::Name), u"Quarterly report.pdf, /home/u/Documents/Reports/2024"_qs);
        EXPECT_EQ(element->text(QAccessible::Description), shown(ViewText::DragToFileManagerHint));
        EXPECT_TRUE(element->state().selected);
        // The remove button must not appear as a child element. Assistive tools reach removal
        // through the row's own actions instead.
        EXPECT_EQ(element->childCount(), 0);
        QAccessibleActionInterface *actions = element->actionInterface();
        ASSERT_NE(actions, nullptr);
        // Put back comes last here, unlike in the menu, where it stands between reveal and remove.
        // The names are compared as a list, so their order counts.
        QStringList expected{QAccessibleActionInterface::pressAction(), shown(ViewText::RevealInFileManager), shown(ViewText::RemoveFromShelf)};
        if (c.offersPutBack)
            expected.append(ShelfLocalization::putBack(u"Photos"_qs));
        EXPECT_EQ(actions->actionNames(), expected);
        for (const QString &name : expected)
            actions->doAction(name);
        // A put back that is not offered does nothing, even asked by name.
        actions->doAction(ShelfLocalization::putBackArchived(u"Photos"_qs));
        // Press selects only this row. Calls follow the order of the names: the enabled case gives
        // selectOnly, remove, putBack. Reveal is missing because it is recorded in the other list.
        QStringList calls{u"selectOnly"_qs, u"remove"_qs};
        if (c.offersPutBack)
            calls.append(u"putBack"_qs);
        EXPECT_EQ(recorded.calls, calls);
        EXPECT_EQ(recorded.revealed.size(), 1);
    }
}

TEST(ShelfRowViews, RemoveButtonShowsAndClicksOnlyWhileTheRowIsHovered)
{
    RecordedItemRow recorded;
    recorded.row->show();
    ShelfRowRemoveButton *button = recorded.row->removeButton();
    // Its 20-point square, 12 from the trailing edge, vertically centred.
    EXPECT_EQ(button->geometry(), QRect(232 - 12 - 20, 16, 20, 20));

    // The click goes directly to the button while the row is not hovered, so an invisible button
    // must ignore it as well as hide.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(recorded.calls.isEmpty());
    EXPECT_FALSE(button->isRevealed());
    EXPECT_EQ(button->revealOpacity(), 0);

    hover(recorded.row.get(), true);
    EXPECT_TRUE(recorded.row->isHovering());
    EXPECT_EQ(button->revealOpacity(), 1);
    // The button tracks its own hover, apart from the row's, and needs its own enter event.
    hover(button, true);
    EXPECT_TRUE(recorded.row->isRemoveHovering());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(recorded.calls, QStringList{u"remove"_qs});

    // Only the row is told that the pointer left, yet the button's hover must end with it.
    // Otherwise the button could stay live on a row nobody points at.
    hover(recorded.row.get(), false);
    EXPECT_FALSE(recorded.row->isHovering());
    EXPECT_FALSE(recorded.row->isRemoveHovering());
    QTest::mouseClick(button, Qt::LeftButton);
    // Still the one call from the hovered click; the click after leaving added nothing.
    EXPECT_EQ(recorded.calls.size(), 1);
}

TEST(ShelfRowViews, GroupedRowsAreIndentedAndDraggedRowsDimmed)
{
    RecordedItemRow loose;
    RecordedItemRow grouped(MenuState::hidden(), false, true);
    // Compares the two rows, so the card's base margin can change without breaking the test as
    // long as the indent stays 8.
    EXPECT_EQ(grouped.row->cardLeading() - loose.row->cardLeading(), 8);
    EXPECT_EQ(loose.row->rowOpacity(), 1);

    // setInputs takes a whole set of fields, so the test starts from the row's current ones and
    // changes just the drag flag, keeping the entry and callbacks.
    ShelfItemRow::Inputs dragging = loose.row->inputs();
    dragging.isDragging = true;
    loose.row->setInputs(dragging);
    EXPECT_DOUBLE_EQ(loose.row->rowOpacity(), 0.35);
    // Rebuilt from new fields, the hover stays.
    hover(loose.row.get(), true);
    dragging.isDragging = false;
    loose.row->setInputs(dragging);
    EXPECT_TRUE(loose.row->isHovering());
    EXPECT_EQ(loose.row->rowOpacity(), 1);
}

TEST(ShelfRowViews, SelectionIsDrawnOverHover)
{
    // A point inside the card, clear of the icon, the text and the remove button.
    const QPoint probe(200, 6);
    // Each sample paints a new row, so no hover or selection carries over. The probe's y of 6
    // stays above the remove button, which begins at y 16, even when hover reveals it.
    const auto colourAt = [&probe](bool selected, bool hovered) {
        RecordedItemRow recorded(MenuState::hidden(), selected);
        if (hovered)
            hover(recorded.row.get(), true);
        return recorded.row->grab().toImage().pixelColor(probe);
    };
    const QColor idle = colourAt(false, false);
    const QColor hovered = colourAt(false, true);
    const QColor selected = colourAt(true, false);
    EXPECT_NE(idle, hovered);
    // The last check needs this difference: if both states had the same colour, it would pass
    // whichever was drawn on top.
    EXPECT_NE(hovered, selected);
    EXPECT_EQ(colourAt(true, true), selected);
}

TEST(ShelfRowViews, GroupHeaderCountsItsFoundMembersAndRemovesTheGroup)
{
    int removed = 0;
    ShelfGroupHeaderRow::Inputs inputs;
    inputs.name = QStringLiteral("Trip");
    for (const char *id : {"a", "b", "c"})
        inputs.payloads.append({QString::fromLatin1(id), QUrl::fromLocalFile(QStringLiteral("/f/") + id)});
    inputs.onRemove = [&removed] { ++removed; };
    ShelfGroupHeaderRow header(inputs);
    header.setAnimated(false);
    header.resize(232, 28);
    EXPECT_EQ(header.memberCountText(), ShelfLocalization::groupMemberCount(3));
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&header);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), ShelfLocalization::groupAccessibilityLabel(u"Trip"_qs, 3));
    EXPECT_EQ(element->text(QAccessible::Description), shown(ViewText::DragGroupToCanvasHint));
    EXPECT_FALSE(element->state().selected);
    // A group header offers removal alone: unlike a file row it has no press action, and it never
    // reports itself as selected here.
    ASSERT_EQ(element->actionInterface()->actionNames(), QStringList{shown(ViewText::RemoveGroupFromShelf)});
    element->actionInterface()->doAction(shown(ViewText::RemoveGroupFromShelf));

    std::unique_ptr<QMenu> menu(header.buildMenu(nullptr));
    ASSERT_EQ(menuTitles(menu.get()), QStringList{shown(ViewText::RemoveGroupFromShelf)});
    menu->actions().first()->trigger();
    // One removal came from the accessibility action and one from the menu, so both paths reach
    // the same callback.
    EXPECT_EQ(removed, 2);

    inputs.isDragging = true;
    header.setInputs(inputs);
    EXPECT_DOUBLE_EQ(header.rowOpacity(), 0.35);
}

} // namespace
} // namespace zelvo
