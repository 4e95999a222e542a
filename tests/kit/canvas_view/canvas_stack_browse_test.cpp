/*
 * Drives the stack browse, the panel that shows the contents of a collapsed or tiled group,
 * through a real view and controller. Three fixtures build on each other: the first fills a
 * canvas, the second adds keys and synthetic input, the third captures started drags. A recording
 * delegate turns callbacks into short strings, and tests compare that log with the browse's path,
 * panel items and selection. Since the log keeps growing, a test clears it just before the step it
 * wants to observe. A captured drag stays active until its completion callback is run.
 */
#include "kit/canvas_view/canvas_stack_browse.h"

#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_keys.h"
#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/canvas_view/canvas_drag_session.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "tests/kit/canvas_view/canvas_drop_reading.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

/// Hears what the browse reports: selections, the group selected and every presentation.
class BrowseRecorder final : public CanvasViewDelegate
{
public:
    // Entries have the form kind:detail, in the order the callbacks arrive, so comparing the whole
    // list also checks the order of events.
    QStringList log;
    void didChangeSelection(CanvasView &, const QSet<QString> &cardIds) override
    {
        // A QSet has no stable iteration order, so the ids are sorted to give the same string on
        // each run.
        QStringList ids(cardIds.cbegin(), cardIds.cend());
        ids.sort();
        log.append("cards:" + ids.join(','));
    }
    // The overload with two sets stays silent, so a selection change is not logged a second time
    // in another form.
    void didChangeSelection(CanvasView &, const QSet<QString> &, const QSet<QString> &) override {}
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didDoubleClickGroupTitle(CanvasView &, const QString &) override {}
    void didSelectGroup(CanvasView &, const QString &groupId) override { log.append("group:" + groupId); }
    void didSelectAssociation(CanvasView &, const QString &) override {}
    void didChangeStackBrowse(CanvasView &, const std::optional<StackBrowsePresentation> &p) override
    {
        // An empty optional means that nothing is presented any more; tests use browse:none as the
        // sign that the panel closed.
        log.append(p ? "browse:" + p->groupId : QStringLiteral("browse:none"));
    }
    void didRequestQuickLook(CanvasView &, const QStringList &ids) override { log.append("look:" + ids.join(',')); }
    // Drops into and out of the browse run registered commands; each is written down as the request it stands for.
    nlohmann::json runCommand(CanvasView &, const QString &id, const nlohmann::json &arguments) override
    {
        using namespace testing_canvas_view;
        // Two commands are written down; others return null without a trace. A move logs each card
        // with its target and then the raised cards, for example "move:s1>o,s3>o raise:s1,s3". A
        // card without a target group is written as going to "canvas".
        if (id == u"applyCardMoves") {
            lastMoves = dropMoves(arguments);
            QStringList parts;
            for (const CardGroupChange &change : dropGroupChanges(arguments))
                parts.append(change.cardId + ">" + change.targetGroupId.value_or("canvas"));
            // The raised ids are sorted for a stable string, while the card changes before them
            // keep the order of the request, so that part of the entry does check order.
            const CanvasZIslandRaiseRequest raise = dropRaise(arguments);
            QStringList raised(raise.cardIds.cbegin(), raise.cardIds.cend());
            raised.sort();
            log.append("move:" + parts.join(',') + " raise:" + raised.join(','));
        } else if (id == u"copyCardsToGroups") {
            lastMoves = dropMoves(arguments);
            // The positions and the target groups are read separately from the arguments and
            // joined by card id here. A card missing from the targets is a loose copy, which gives
            // "s1>canvas".
            const QHash<QString, QString> targets = dropToGroups(arguments);
            QStringList parts;
            for (const CardMove &move : std::as_const(lastMoves))
                parts.append(move.cardId + ">" + targets.value(move.cardId, "canvas"));
            log.append("copy:" + parts.join(','));
        }
        return nullptr;
    }
    bool didDropExternalPasteboard(CanvasView &, const QMimeData &, QPointF) override
    {
        log.append("files");
        return true;
    }
    bool allowsOrderChanges(CanvasView &) override { return true; }
    // Holds the moves of the latest move or copy command. Clearing the log does not clear it, so
    // read it only after a drop that the log confirms.
    QList<CardMove> lastMoves;
    bool handleEscape(CanvasView &) override { return consumesEscape; }
    bool isCompareOverlayActive(CanvasView &) override { return compareActive; }
    bool consumesEscape = false;
    bool compareActive = false;
};

/// A collapsed group "s" with cards s1 … s3 and a child group "k" holding k1 and a grandchild "kk" with kk1; a
/// loose card "x"; an open group "o" with o1; a thumbnail group "th" whose child "t" (with t1) shows as a stacked
/// tile.
class CanvasStackBrowseTest : public ::testing::Test
{
protected:
    // The snapshot must be complete before it is applied, and the view is shown before the
    // controller is built on it. The log is cleared last so that no callback from this setup
    // reaches a test's expectations.
    CanvasStackBrowseTest()
    {
        view.resize(1200, 900);
        view.delegate = recorder;
        addGroup("s", std::nullopt, 100, 100, true);
        addGroup("k", QStringLiteral("s"), 110, 110);
        addGroup("kk", QStringLiteral("k"), 120, 120);
        addGroup("o", std::nullopt, 600, 500);
        addGroup("th", std::nullopt, 100, 500);
        // Relies on "th" being the group appended last, so no other addGroup may come between
        // these two lines.
        snapshot.groups.last().displayStyle = GroupRecord::DisplayStyle::Thumbnails;
        addGroup("t", QStringLiteral("th"), 120, 520);
        for (const char *id : {"s1", "s2", "s3"})
            addCard(id, QStringLiteral("s"));
        addCard("k1", QStringLiteral("k"));
        addCard("kk1", QStringLiteral("kk"));
        addCard("o1", QStringLiteral("o"));
        addCard("t1", QStringLiteral("t"));
        addCard("x", std::nullopt);
        view.apply(snapshot, {}, {}, false);
        view.show();
        controller = std::make_unique<CanvasController>(view);
        recorder->log.clear();
    }

    // The name is the id in upper case, which is why tests expect the header title "S" for group
    // "s". Each group is 300 by 200, and a missing parent puts it at the top level. The snapshot
    // alone is changed; the view sees the group at the next apply.
    void addGroup(const char *id, std::optional<QString> parent, double x, double y, bool collapsed = false)
    {
        GroupRecord g;
        g.id = QString::fromLatin1(id);
        g.name = g.id.toUpper();
        g.parentId = std::move(parent);
        g.x = x;
        g.y = y;
        g.w = 300;
        g.h = 200;
        g.collapsed = collapsed;
        snapshot.groups.append(g);
    }
    void addCard(const char *id, std::optional<QString> group)
    {
        CardRecord card;
        card.id = QString::fromLatin1(id);
        card.x = 900;
        // The size is read before the card is appended, so cards are spaced 40 apart: s1 at 0, s2
        // at 40, s3 at 80 and so on to x at 280.
        card.y = 40 * snapshot.cards.size();
        card.groupId = std::move(group);
        card.fileRefId = "r-" + card.id;
        snapshot.cards.append(card);
        // The file reference is stored under the same key the card carries, for example "r-s1" for
        // /tmp/s1.txt, so each card finds its reference in the snapshot.
        snapshot.refsById.insert(card.fileRefId,
                                 testing_canvas_view::fileRef(card.fileRefId, "/tmp/" + card.id + ".txt"));
    }
    // Ids come in panel order and include child groups as well as cards. Sort them before
    // comparing when the order is not the point of the test.
    QStringList itemIds() const
    {
        QStringList ids;
        for (const auto &item : view.stackBrowse().panel()->items())
            ids.append(item.id);
        return ids;
    }
    CanvasSelection &selection() { return controller->selection(); }

    // Declaration order matters here: the view takes a pointer to this driver, so the driver must
    // be built before it and destroyed after it. The controller is declared after the view it
    // refers to and therefore goes first.
    testing_canvas_view::ManualDriver manual;
    CanvasView view{std::make_shared<ThumbnailCache>(), &manual.driver};
    std::shared_ptr<BrowseRecorder> recorder = std::make_shared<BrowseRecorder>();
    std::unique_ptr<CanvasController> controller;
    CanvasSnapshot snapshot;
};

TEST_F(CanvasStackBrowseTest, OpenNavigateBackAndCloseWithReselection)
{
    CanvasStackBrowse &browse = view.stackBrowse();
    browse.open(QStringLiteral("o")); // open on the canvas: no stack
    EXPECT_FALSE(browse.isOpen());
    browse.open(QStringLiteral("s"));
    ASSERT_TRUE(browse.isOpen());
    // Opening selects the group before it presents the panel, and the exact list pins that order.
    EXPECT_EQ(recorder->log, (QStringList{"group:s", "browse:s"}));
    EXPECT_EQ(itemIds().size(), 4); // three cards and the child group
    // Members are just the cards of the level shown. The child group "k" is a panel item but not a
    // member, and its card k1 is not counted either.
    EXPECT_EQ(browse.memberIds(), (QSet<QString>{"s1", "s2", "s3"}));
    // The panel sits beside the group.
    const QRectF frame = browse.lastPresentation()->frame;
    EXPECT_GT(frame.width(), 0);
    EXPECT_FALSE(view.groupLayer("s") == nullptr);

    browse.navigateInto(QStringLiteral("kk")); // not a direct child
    EXPECT_EQ(browse.session()->path, QStringList{"s"});
    browse.navigateInto(QStringLiteral("k"));
    EXPECT_EQ(browse.session()->path, (QStringList{"s", "k"}));
    // The title of the level above comes from the group's name, which the fixture made "S", and
    // not from its id.
    EXPECT_EQ(browse.panel()->header().parentTitle, QStringLiteral("S"));
    QStringList inner = itemIds();
    inner.sort();
    EXPECT_EQ(inner, (QStringList{"k1", "kk"}));
    browse.navigateBack();
    browse.navigateBack(); // at the root: nothing
    EXPECT_EQ(browse.session()->path, QStringList{"s"});

    recorder->log.clear();
    browse.close(true);
    EXPECT_FALSE(browse.isOpen());
    EXPECT_TRUE(browse.memberIds().isEmpty());
    // The presentation is withdrawn first and the root group selected afterwards. With close(true)
    // the user ends up on the stack they had opened.
    EXPECT_EQ(recorder->log, (QStringList{"browse:none", "group:s"}));
}

TEST_F(CanvasStackBrowseTest, ActivationSelectsPanelCardsAndClosingWithoutReselectionDropsHiddenOnes)
{
    CanvasStackBrowse &browse = view.stackBrowse();
    selection().setSelection({"x"}, false);
    browse.open(QStringLiteral("s"));
    // Finds a panel item by id at the level currently shown. An id that is not there yields a
    // default item, so a misspelt id shows up as a failed expectation later and not here.
    const auto item = [&](const char *id) {
        for (const auto &i : browse.panel()->items())
            if (i.id == QLatin1String(id))
                return i;
        return StackBrowseView::Item{};
    };
    // A plain activation replaces the selection, so the loose card "x" chosen on the canvas drops
    // out.
    browse.activate(item("s1"), Qt::NoModifier);
    EXPECT_EQ(selection().selection(), QSet<QString>{"s1"});
    // Shift extends from s1 to s3 in panel order and takes in s2 between them. The Control step
    // below then toggles s2 out again and leaves s1 and s3.
    browse.activate(item("s3"), Qt::ShiftModifier);
    EXPECT_EQ(selection().selection(), (QSet<QString>{"s1", "s2", "s3"}));
    EXPECT_EQ(browse.panel()->selectedIds(), (QSet<QString>{"s1", "s2", "s3"}));
    browse.activate(item("s2"), Qt::ControlModifier);
    EXPECT_EQ(selection().selection(), (QSet<QString>{"s1", "s3"}));
    // A group item walks in.
    browse.activate(item("k"), Qt::NoModifier);
    EXPECT_EQ(browse.session()->currentGroupId(), QStringLiteral("k"));
    // The level changed: the cards of "s" are hidden on the canvas and leave the selection.
    EXPECT_TRUE(selection().selection().isEmpty());

    browse.navigateBack();
    browse.activate(item("s1"), Qt::NoModifier);
    recorder->log.clear();
    browse.spaceTap();
    // With a card chosen in the panel, a Space tap previews it and leaves the browse open. The log
    // was cleared after the activation, so the preview is the single entry.
    EXPECT_EQ(recorder->log, QStringList{"look:s1"});
    browse.close(false);
    EXPECT_TRUE(selection().selection().isEmpty()); // s1 is hidden in the collapsed group
}

TEST_F(CanvasStackBrowseTest, ATilesMenuActsOnTheSelectedCardsSelectingAnUnselectedCardFirst)
{
    CanvasStackBrowse &browse = view.stackBrowse();
    browse.open(QStringLiteral("s"));
    const auto item = [&](const char *id) {
        for (const auto &i : browse.panel()->items())
            if (i.id == QLatin1String(id))
                return i;
        return StackBrowseView::Item{};
    };
    EXPECT_FALSE(browse.contextMenuTarget(item("k"))) << "a group tile has no card menu";

    browse.activate(item("s1"), Qt::NoModifier);
    browse.activate(item("s2"), Qt::ControlModifier);
    // An unselected card becomes the selection alone.
    std::optional<CanvasMenuTarget> target = browse.contextMenuTarget(item("s3"));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->kind, CanvasMenuTarget::Kind::SingleCard);
    EXPECT_EQ(target->cardIds, QStringList{"s3"});
    EXPECT_EQ(selection().selection(), QSet<QString>{"s3"});
    // A selected card among several: the menu is for all of them, and the selection stays.
    browse.activate(item("s1"), Qt::ControlModifier);
    // The selection was s3 and Control added s1, so the target now covers both cards. The ids are
    // compared as a list: s1 comes before s3 although s3 was selected first.
    target = browse.contextMenuTarget(item("s1"));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->kind, CanvasMenuTarget::Kind::MultiCard);
    EXPECT_EQ(target->cardIds, (QStringList{"s1", "s3"}));
    EXPECT_EQ(selection().selection(), (QSet<QString>{"s1", "s3"}));

    // The panel asks the canvas for the menu of that target.
    ASSERT_TRUE(browse.panel()->contextMenu);
    EXPECT_EQ(browse.panel()->contextMenu(item("s2")), nullptr) << "no menu without a builder";
    QStringList built;
    // The panel's callback was in place before this builder was set, and it still has to reach it,
    // so the builder is looked up when a menu is asked for. Returning null is allowed; the test
    // needs just the ids passed in.
    browse.makeCardMenu = [&](const CanvasMenuTarget &menuTarget) -> QMenu * {
        built = menuTarget.cardIds;
        return nullptr;
    };
    browse.panel()->contextMenu(item("s2"));
    EXPECT_EQ(built, QStringList{"s2"});
}

TEST_F(CanvasStackBrowseTest, RendersTrimThePathOrClose)
{
    CanvasStackBrowse &browse = view.stackBrowse();
    browse.open(QStringLiteral("s"));
    browse.navigateInto(QStringLiteral("k"));
    browse.navigateInto(QStringLiteral("kk"));
    // The path is now s, k, kk. Later steps depend on this depth, hence the assertion.
    ASSERT_EQ(browse.session()->path.size(), 3);
    // "k" moves under "o": the path ends at the root.
    for (GroupRecord &g : snapshot.groups)
        if (g.id == QLatin1String("k"))
            g.parentId = QStringLiteral("o");
    view.apply(snapshot, {}, {}, false);
    ASSERT_TRUE(browse.isOpen());
    // The path is cut at the first step that no longer holds. "kk" is still a child of "k", but
    // with "k" gone from "s" both steps are dropped and the browse stays open on its root.
    EXPECT_EQ(browse.session()->path, QStringList{"s"});
    EXPECT_EQ(browse.panel()->header().title, QStringLiteral("S"));
    // Pending moves show on the tiles.
    view.apply(snapshot, {QStringLiteral("s2")}, {}, false);
    for (const auto &i : browse.panel()->items())
        EXPECT_EQ(i.status.has_value(), i.id == QLatin1String("s2")) << i.id.toStdString();
    // Expanded: no longer a stack, the panel closes.
    recorder->log.clear();
    for (GroupRecord &g : snapshot.groups)
        if (g.id == QLatin1String("s"))
            g.collapsed = false;
    view.apply(snapshot, {}, {}, false);
    EXPECT_FALSE(browse.isOpen());
    // Membership is checked instead of the whole log, since a render may report other changes too.
    EXPECT_TRUE(recorder->log.contains("browse:none"));
}

TEST_F(CanvasStackBrowseTest, TheGroupScrolledOutOfViewClosesThePanel)
{
    CanvasStackBrowse &browse = view.stackBrowse();
    browse.open(QStringLiteral("s"));
    ASSERT_TRUE(browse.isOpen());
    // The shift is more than twice the view's width of 1200, so group "s", which starts at x 100
    // and is 300 wide, ends up wholly outside the view.
    view.pan(QPointF(-3000, 0));
    EXPECT_FALSE(browse.isOpen());
}

// Most canvases never browse a stack: the panel is made when a browse first opens, in the host set before it.
TEST_F(CanvasStackBrowseTest, ThePanelIsMadeWhenABrowseFirstOpensInTheHostSetBefore)
{
    CanvasStackBrowse &browse = view.stackBrowse();
    EXPECT_FALSE(browse.hasPanel());
    QWidget host;
    host.resize(400, 300);
    host.show();
    browse.setHost(&host);
    browse.close(true);
    EXPECT_FALSE(browse.hasPanel()) << "hosting or closing a closed browse makes no panel";
    EXPECT_TRUE(host.findChildren<QWidget *>().isEmpty());

    browse.open(QStringLiteral("s"));
    ASSERT_TRUE(browse.hasPanel());
    EXPECT_EQ(browse.panel()->parentWidget(), &host);
    EXPECT_EQ(browse.panel()->geometry(), host.rect());
    EXPECT_TRUE(browse.panel()->isVisible());
    EXPECT_FALSE(browse.panel()->items().isEmpty());

    // Without a host, a panel made at the first open shows on the canvas beside its group.
    CanvasView other(std::make_shared<ThumbnailCache>(), &manual.driver);
    other.resize(800, 600);
    EXPECT_FALSE(other.stackBrowse().hasPanel());
    // Setting a host and taking it away again, with no panel made yet, must leave the canvas as
    // the parent of the panel created later.
    other.stackBrowse().setHost(&host);
    other.stackBrowse().setHost(nullptr);
    EXPECT_FALSE(other.stackBrowse().hasPanel());
    // Asking for panel() creates the panel if there is none, even with the browse closed. Use
    // hasPanel() to find out without creating it.
    EXPECT_EQ(other.stackBrowse().panel()->parentWidget(), &other);
    // This canvas was never shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the panel itself is hidden.
    EXPECT_FALSE(other.stackBrowse().panel()->isVisibleTo(&other));
}

TEST_F(CanvasStackBrowseTest, AHostTakesThePanelAndAnEmptyHostClearsAClosedOne)
{
    CanvasStackBrowse &browse = view.stackBrowse();
    QWidget host;
    host.resize(400, 300);
    // The host has to be visible, because Qt delivers a resize event at once to a visible widget
    // and postpones it for a hidden one. The panel's new geometry is checked right after the
    // resize below.
    host.show();
    browse.open(QStringLiteral("s"));
    browse.setHost(&host);
    EXPECT_EQ(browse.panel()->parentWidget(), &host);
    EXPECT_EQ(browse.panel()->geometry(), host.rect());
    host.resize(500, 320);
    EXPECT_EQ(browse.panel()->geometry(), QRect(0, 0, 500, 320));
    browse.close(false);
    // With the browse closed, an empty host puts the panel back on the canvas and empties it, so
    // no old tiles remain.
    browse.setHost(nullptr);
    EXPECT_EQ(browse.panel()->parentWidget(), &view);
    EXPECT_TRUE(browse.panel()->items().isEmpty());
    // A host that goes takes the panel with it; the next open makes a new one.
    {
        // The panel becomes a child of this widget, and Qt deletes children with their parent at
        // the end of the scope. The browse must notice this and not use the old pointer at the
        // next open.
        QWidget shortLived;
        browse.setHost(&shortLived);
    }
    browse.open(QStringLiteral("s"));
    EXPECT_TRUE(browse.isOpen());
    EXPECT_FALSE(browse.panel()->items().isEmpty());
}

/// The same canvas with its keys and synthetic pointer and key events.
class CanvasStackBrowseInputTest : public CanvasStackBrowseTest
{
protected:
    CanvasStackBrowseInputTest() { keys = std::make_unique<CanvasKeys>(view, *controller); }
    // The keys work on the view and controller of the base fixture, so they are released while
    // both still exist.
    ~CanvasStackBrowseInputTest() override { keys.reset(); }

    // sendEvent delivers synchronously, so the effect is complete on return and no event loop is
    // needed. The event stays owned by this function and can live on the stack.
    void key(QEvent::Type type, int code, bool repeat = false)
    {
        QKeyEvent event(type, code, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(&view, &event);
    }
    void tapSpace()
    {
        key(QEvent::KeyPress, Qt::Key_Space);
        key(QEvent::KeyRelease, Qt::Key_Space);
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        // Pointer events go to the viewport, which receives them in a Qt scroll area, whereas key
        // events go to the view itself.
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }
    // Repeated clicks are 10 ms apart and a pause of 1000 ms follows, so separate calls do not
    // merge into a double click. Two clicks starting at 1000 are stamped 1000 and 1010, and the
    // next call begins at 2020. No double-click event is sent; the canvas has to recognise it from
    // the two presses.
    void click(QPointF at, int clicks = 1)
    {
        for (int i = 0; i < clicks; ++i) {
            mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
            time += 10;
        }
        time += 1000;
    }
    // Converts the centre of the group's frame from canvas to view coordinates. The group must
    // have a layer, as the pointer is used unchecked.
    QPointF groupCentre(const char *id) const
    {
        return view.viewPoint(view.groupLayer(QString::fromLatin1(id))->modelFrame().center());
    }
    void openOnS()
    {
        view.stackBrowse().open(QStringLiteral("s"));
        // An ASSERT in a helper returns from the helper alone. The test goes on after a failure,
        // and the log is then not cleared.
        ASSERT_TRUE(view.stackBrowse().isOpen());
        recorder->log.clear();
    }
    // Meant for card ids: activating a group item would walk into it instead of selecting. An id
    // that is not in the panel selects nothing.
    void selectPanelCard(const char *id)
    {
        for (const auto &item : view.stackBrowse().panel()->items())
            if (item.id == QLatin1String(id))
                view.stackBrowse().activate(item, Qt::NoModifier);
        recorder->log.clear();
    }

    std::unique_ptr<CanvasKeys> keys;
    quint64 time = 1000;
};

TEST_F(CanvasStackBrowseInputTest, EscapeClosesAndReselectsUnlessSomethingEarlierTakesIt)
{
    openOnS();
    selectPanelCard("s2");
    // The delegate is asked before the browse, so while it takes Escape the panel and its
    // selection must stay untouched.
    recorder->consumesEscape = true;
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_TRUE(view.stackBrowse().isOpen()) << "the delegate took Escape";
    EXPECT_TRUE(recorder->log.isEmpty()) << recorder->log.join(' ').toStdString();

    recorder->consumesEscape = false;
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(view.stackBrowse().isOpen());
    EXPECT_EQ(recorder->log, (QStringList{"browse:none", "group:s"}));
    // Selecting the group again replaces the card selection, so s2, which was chosen in the panel,
    // is gone.
    EXPECT_EQ(selection().selectedGroupIds(), QSet<QString>{"s"});
    EXPECT_TRUE(selection().selection().isEmpty());

    // With the panel closed Escape goes back to clearing the selection.
    recorder->log.clear();
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_TRUE(selection().selectedGroupIds().isEmpty());
    EXPECT_FALSE(recorder->log.contains("browse:none"));
}

TEST_F(CanvasStackBrowseInputTest, SpaceTap)
{
    struct Case
    {
        const char *name;
        std::function<void()> setUp;
        bool openAfter;
        QStringList log;
    };
    // The log column holds what the tap alone causes. In the first case "s" is already selected,
    // so opening reports browse:s without the group:s that open() gives on an unselected group.
    const Case cases[] = {
        {"opens the one selected stacked group",
         [this] { selection().selectGroup(QStringLiteral("s")); }, true, {"browse:s"}},
        {"a group the canvas shows open is not browsed",
         [this] { selection().selectGroup(QStringLiteral("o")); }, false, {}},
        {"selected cards are previewed as before", [this] { selection().setSelection({"x"}, false); }, false,
         {"look:x"}},
        {"with the panel open previews its selected cards", [this] { openOnS(); selectPanelCard("s3"); },
         true, {"look:s3"}},
        {"with the panel open and nothing chosen in it closes and reselects", [this] { openOnS(); }, false,
         {"browse:none", "group:s"}},
        {"not while the compare overlay is up",
         [this] {
             openOnS();
             recorder->compareActive = true;
         },
         true, {}},
    };
    for (const Case &c : cases) {
        // Some cases leave the panel open, a selection in place or the compare flag set. This
        // brings each case back to a closed panel with nothing selected, after which its own setUp
        // runs and the log is cleared.
        view.stackBrowse().close(false);
        selection().setSelection({}, false);
        selection().selectGroup(std::nullopt);
        recorder->compareActive = false;
        c.setUp();
        recorder->log.clear();
        tapSpace();
        EXPECT_EQ(view.stackBrowse().isOpen(), c.openAfter) << c.name;
        EXPECT_EQ(recorder->log, c.log) << c.name;
    }
}

TEST_F(CanvasStackBrowseInputTest, SpaceUsedForPanningIsNoTap)
{
    // Nothing is chosen in the panel, the state in which a plain Space tap would close it. That it
    // stays open shows that the release of Space was not counted as a tap.
    openOnS();
    key(QEvent::KeyPress, Qt::Key_Space);
    const QPointF from(700, 60);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPointF(5, 5), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, from + QPointF(5, 5), Qt::NoButton);
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_TRUE(view.stackBrowse().isOpen()) << "a press with Space held pans and leaves the panel open";
    EXPECT_FALSE(recorder->log.contains("browse:none"));
}

TEST_F(CanvasStackBrowseInputTest, APressOnTheCanvasClosesWithoutReselecting)
{
    openOnS();
    click(QPointF(1150, 880)); // empty canvas
    EXPECT_FALSE(view.stackBrowse().isOpen());
    EXPECT_TRUE(recorder->log.contains("browse:none"));
    EXPECT_FALSE(recorder->log.contains("group:s"));

    // A press on a group closes the panel and then goes on as a press: the click selects that group.
    openOnS();
    click(groupCentre("o"));
    EXPECT_FALSE(view.stackBrowse().isOpen());
    EXPECT_EQ(selection().selectedGroupIds(), QSet<QString>{"o"});
}

TEST_F(CanvasStackBrowseInputTest, ADoubleClickOnAStackedTileOpensIt)
{
    // "t" is not collapsed itself; it is stacked because its parent "th" shows thumbnails. Both
    // assertions guard the click below, which needs the tile's layer.
    ASSERT_TRUE(view.thumbnailStackedGroupIds().contains("t"));
    ASSERT_NE(view.groupLayer("t"), nullptr);
    click(groupCentre("t"), 2);
    ASSERT_TRUE(view.stackBrowse().isOpen());
    // The browse starts at the tile that was clicked and not at the thumbnail group around it.
    EXPECT_EQ(view.stackBrowse().session()->rootGroupId, QStringLiteral("t"));
    EXPECT_EQ(view.stackBrowse().memberIds(), QSet<QString>{"t1"});
}

/// Keeps the drags the canvas starts instead of running them.
class PanelDragRecorder final : public CanvasDragSessionStarting
{
public:
    QList<CanvasDragRequest> started;
    // Completion callback of the latest drag. Until a test calls it the drag counts as running,
    // which lets a drop be performed in the middle of it.
    std::function<void()> ended;
    void start(CanvasView &, const CanvasDragRequest &request, std::function<void()> done) override
    {
        started.append(request);
        ended = std::move(done);
    }
};

class CanvasStackBrowseDragTest : public CanvasStackBrowseInputTest
{
protected:
    // The recorder is a member with an initializer, so it already exists when this body hands it
    // to the controller.
    CanvasStackBrowseDragTest() { controller->setDragSessionStarter(drags); }

    /// Drags the tile of `id` out of the panel; the request the canvas started, if any.
    std::optional<CanvasDragRequest> dragTile(const char *id)
    {
        // Comparing the count before and after tells a refused drag from a started one; otherwise
        // last() could return the request of an earlier drag.
        const qsizetype before = drags->started.size();
        for (const auto &item : view.stackBrowse().panel()->items())
            if (item.id == QLatin1String(id))
                view.stackBrowse().panel()->onBeginDrag(item, nullptr, view.stackBrowse().panel()->grid(),
                                                         QRectF(12, 12, 96, 96));
        if (drags->started.size() == before)
            return std::nullopt;
        return drags->started.last();
    }
    // Keeps the order of the request's items, so tests can check in which order the cards travel.
    static QStringList cardIds(const CanvasDragRequest &request)
    {
        QStringList ids;
        for (const CanvasDragItem &item : request.items)
            ids.append(item.cardId);
        return ids;
    }

    std::shared_ptr<PanelDragRecorder> drags = std::make_shared<PanelDragRecorder>();
};

TEST_F(CanvasStackBrowseDragTest, AnUnselectedTileGoesAloneAndLandsLooseAtTheDropPoint)
{
    openOnS();
    selectPanelCard("s1");
    const std::optional<CanvasDragRequest> request = dragTile("s2");
    ASSERT_TRUE(request);
    EXPECT_EQ(cardIds(*request), QStringList{"s2"});
    // Dragging a tile outside the selection selects it alone first, so s1 stays behind.
    EXPECT_EQ(selection().selection(), QSet<QString>{"s2"});
    EXPECT_TRUE(CanvasDragMime::isStackBrowseDrag(*request->data));
    EXPECT_FALSE(request->items.first().image.isNull()) << "the pressed tile travels";
    EXPECT_TRUE(view.stackBrowse().isOpen()) << "the panel stays open while its cards are dragged";

    recorder->log.clear();
    const QPointF at(1150, 880);
    // Both actions are offered and no modifier is held, so the drop resolves to a move.
    EXPECT_EQ(controller->evaluateDrop(*request->data, view.stackBrowse().panel()->grid(),
                                       Qt::CopyAction | Qt::MoveAction, {}, at),
              Qt::MoveAction);
    ASSERT_TRUE(controller->performDrop(*request->data, view.stackBrowse().panel()->grid(), at));
    EXPECT_EQ(recorder->log, QStringList{"move:s2>canvas raise:s2"});
    ASSERT_EQ(recorder->lastMoves.size(), 1);
    // The drop point is in view coordinates while the recorded move is in canvas coordinates, so
    // the point is converted before comparing.
    EXPECT_EQ(QPointF(recorder->lastMoves[0].x, recorder->lastMoves[0].y), view.canvasPoint(at));

    // Once the drag is over the same data is only files.
    drags->ended();
    // Finishing the drag clears its source group. The drop below passes the same data and the same
    // grid, so the ended drag is what makes the difference.
    EXPECT_FALSE(view.stackBrowse().activeDragSourceGroupId);
    recorder->log.clear();
    controller->performDrop(*request->data, view.stackBrowse().panel()->grid(), at);
    EXPECT_EQ(recorder->log, QStringList{"files"});
}

TEST_F(CanvasStackBrowseDragTest, DropsByPlaceAndModifiers)
{
    struct Case
    {
        const char *name;
        // The point is computed at the time of the drop, after the panel has been reopened, and
        // not when the table is built.
        std::function<QPointF()> at;
        Qt::KeyboardModifiers modifiers;
        bool foreign;
        bool taken;
        QStringList log;
    };
    const Case cases[] = {
        {"onto a plain group the cards join it", [this] { return groupCentre("o"); }, {}, false, true,
         {"move:s1>o,s3>o raise:s1,s3"}},
        {"Ctrl copies into the group", [this] { return groupCentre("o"); }, Qt::ControlModifier, false, true,
         {"copy:s1>o,s3>o"}},
        {"Ctrl on empty canvas copies loose", [] { return QPointF(1150, 880); }, Qt::ControlModifier, false, true,
         {"copy:s1>canvas,s3>canvas"}},
        {"back onto the browsed group does nothing", [this] { return groupCentre("s"); }, {}, false, false, {}},
        {"a drag that is not ours is taken as files", [] { return QPointF(1150, 880); }, {}, true, true, {"files"}},
    };
    for (const Case &c : cases) {
        drags->started.clear();
        view.stackBrowse().close(false);
        openOnS();
        selectPanelCard("s1");
        for (const auto &item : view.stackBrowse().panel()->items())
            if (item.id == QLatin1String("s3"))
                view.stackBrowse().activate(item, Qt::ControlModifier);
        // s1 and s3 are both selected and the drag starts on s3, so the whole selection travels,
        // with s1 first.
        const std::optional<CanvasDragRequest> request = dragTile("s3");
        ASSERT_TRUE(request) << c.name;
        EXPECT_EQ(cardIds(*request), (QStringList{"s1", "s3"})) << c.name << ": the selected cards in panel order";
        recorder->log.clear();
        // A null source stands for a drag from elsewhere. The data still carries the browse's own
        // format, so the case shows that the format alone does not make it a panel drag.
        QObject *source = c.foreign ? nullptr : view.stackBrowse().panel()->grid();
        EXPECT_EQ(controller->performDrop(*request->data, source, c.at(), c.modifiers), c.taken) << c.name;
        EXPECT_EQ(recorder->log, c.log) << c.name;
        // Ends the drag in each round, so that the next case does not start with the previous one
        // still active.
        drags->ended();
    }
}

TEST_F(CanvasStackBrowseDragTest, AForgedLevelIsRefused)
{
    openOnS();
    // The drag is left running on purpose: once ended, its data would be taken as files, and the
    // refusal below would not be tested.
    const std::optional<CanvasDragRequest> request = dragTile("s1");
    ASSERT_TRUE(request);
    // The same cards claimed from another level of the panel.
    request->data->setData(CanvasDragMime::stackBrowseDragFormat(), QByteArray("[\"k\"]"));
    recorder->log.clear();
    EXPECT_FALSE(controller->performDrop(*request->data, view.stackBrowse().panel()->grid(), QPointF(1150, 880)));
    // The drop is turned down completely. It neither moves a card nor falls back to handling the
    // data as files.
    EXPECT_TRUE(recorder->log.isEmpty()) << recorder->log.join(' ').toStdString();
}

} // namespace
} // namespace zelvo
