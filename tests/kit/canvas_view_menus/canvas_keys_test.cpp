/*
 * Drives a canvas view with hand-made key and mouse events and checks which requests reach its
 * delegate. A recording delegate turns the requests under test into short text lines, and its
 * flags decide what it answers to the view. The fixture fills a snapshot, applies it to the view,
 * then attaches the controller and the key handler. A typical test selects cards, clears the log,
 * sends events, and compares the log and the remaining selection. The log is shared by all these
 * steps, so it must be emptied before the action being checked.
 */
#include "tests/kit/canvas_view/canvas_view_fixtures.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/canvas_view/canvas_keys.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"

#include <QKeyEvent>
#include <QTest>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// QSet iterates in no fixed order, so ids are sorted before joining: b and a give "a,b". An empty
// list gives an empty string, which is why a cleared selection is logged as "selection:".
QString sortedIds(const QStringList &ids)
{
    QStringList sorted = ids;
    sorted.sort();
    return sorted.join(',');
}

/// Writes down the key requests it hears.
class KeyRecorder final : public CanvasViewDelegate
{
public:
    QStringList log;
    bool compareActive = false;
    bool consumesEscape = false;
    bool editable = true;

    void didChangeSelection(CanvasView &, const QSet<QString> &ids) override
    {
        log.append("selection:" + sortedIds(QStringList(ids.cbegin(), ids.cend())));
    }
    // Forwards to the shorter overload so both forms of the notice log the same line; the third
    // argument is not recorded.
    void didChangeSelection(CanvasView &view, const QSet<QString> &ids, const QSet<QString> &) override
    {
        didChangeSelection(view, ids);
    }
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didDoubleClickGroupTitle(CanvasView &, const QString &) override {}
    bool allowsOrderChanges(CanvasView &) override { return editable; }
    bool isCompareOverlayActive(CanvasView &) override { return compareActive; }
    // Logs only when it consumes the key, so an Escape that is offered here and declined leaves
    // the log untouched.
    bool handleEscape(CanvasView &) override
    {
        if (consumesEscape)
            log.append("escape");
        return consumesEscape;
    }
    nlohmann::json runCommand(CanvasView &, const QString &id, const nlohmann::json &arguments) override
    {
        QStringList ids;
        // A command without a "cards" array yields an empty id list here instead of throwing.
        for (const nlohmann::json &card : arguments.value("cards", nlohmann::json::array()))
            ids.append(QString::fromStdString(card.get<std::string>()));
        // This command and the rename carry a single id under their own key, so they bypass the
        // collected list.
        if (id == u"deleteAssociation")
            log.append("deleteLink:" + QString::fromStdString(arguments["association"].get<std::string>()));
        else if (id == u"requestManualRename")
            log.append("rename:" + QString::fromStdString(arguments["card"].get<std::string>()));
        else if (id == u"groupCards")
            log.append("group:" + sortedIds(ids));
        else if (id == u"toggleCardPreview")
            log.append("preview:" + sortedIds(ids));
        else
            log.append((id == u"compare" ? QStringLiteral("compare:") : id + ':') + sortedIds(ids));
        return nullptr;
    }
    void didRequestQuickLook(CanvasView &, const QStringList &ids) override { log.append("quickLook:" + sortedIds(ids)); }
};

/// Loose cards a and b, a group g with card c, a collapsed-away card nobody sees is not needed here.
class CanvasKeysTest : public ::testing::Test
{
protected:
    // The snapshot must be complete before apply(). Card c sits at (60, 460), inside group g,
    // which spans x 20 to 420 and y 400 to 700.
    CanvasKeysTest()
    {
        view.resize(1200, 900);
        view.delegate = recorder;
        addCard("a", 20, 20);
        addCard("b", 320, 20);
        GroupRecord group;
        group.id = "g";
        group.name = "g";
        group.x = 20;
        group.y = 400;
        group.w = 400;
        group.h = 300;
        snapshot.groups.append(group);
        addCard("c", 60, 460, QString("g"));
        view.apply(snapshot, {}, {}, false);
        view.show();
        controller = std::make_unique<CanvasController>(view);
        keys = std::make_unique<CanvasKeys>(view, *controller);
    }
    // The key handler was built from the controller and the view, so it goes first, then the
    // controller; the view is a member and outlives both.
    ~CanvasKeysTest() override
    {
        keys.reset();
        controller.reset();
    }

    // Only changes the snapshot, so call it before apply(). The file reference is stored under the
    // same id the card carries: card a points to "r-a", which maps to /tmp/a.txt.
    void addCard(const QString &id, double x, double y, std::optional<QString> group = std::nullopt)
    {
        CardRecord card;
        card.id = id;
        card.x = x;
        card.y = y;
        card.groupId = group;
        card.fileRefId = "r-" + id;
        snapshot.cards.append(card);
        snapshot.refsById.insert(card.fileRefId, testing_canvas_view::fileRef(card.fileRefId, "/tmp/" + id + ".txt"));
    }
    // sendEvent delivers before it returns, so the log can be checked straight afterwards, and the
    // event may live on the stack.
    void press(int key, Qt::KeyboardModifiers modifiers = {}, bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QCoreApplication::sendEvent(&view, &event);
    }
    void release(int key, Qt::KeyboardModifiers modifiers = {}, bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyRelease, key, modifiers, QString(), repeat);
        QCoreApplication::sendEvent(&view, &event);
    }
    // Clears the log last, so the notices caused by setting up the selection are not mistaken for
    // the result of a key.
    void select(const QSet<QString> &cards)
    {
        controller->syncWithView();
        controller->selection().setSelection(cards, false);
        recorder->log.clear();
    }
    // Gives the card's middle in view coordinates for mouse events; the card must already have a
    // layer, since the result is dereferenced.
    QPoint centre(const QString &card) const
    {
        return view.viewPoint(view.cardLayer(card)->modelFrame().center()).toPoint();
    }

    // Declared before the view because the view's initializer takes the driver's address; it is
    // also destroyed after the view.
    testing_canvas_view::ManualDriver manual;
    CanvasView view{std::make_shared<ThumbnailCache>(), &manual.driver};
    std::shared_ptr<KeyRecorder> recorder = std::make_shared<KeyRecorder>();
    CanvasSnapshot snapshot;
    std::unique_ptr<CanvasController> controller;
    std::unique_ptr<CanvasKeys> keys;
};

TEST_F(CanvasKeysTest, KeyTable)
{
    struct Case
    {
        const char *name;
        QSet<QString> cards;
        bool group;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        QStringList expected;
    };
    // An empty expected list means the key must cause no logged request at all, not merely a
    // different one.
    const Case cases[] = {
        {"g groups", {"a", "b"}, false, Qt::Key_G, {}, false, {"group:a,b"}},
        {"g with a group selected does nothing", {}, true, Qt::Key_G, {}, false, {}},
        // Only where renaming by hand is offered at all.
        {"Return renames one card", {"a"}, false, Qt::Key_Return, {}, false,
         CanvasActionMenu::offersRenameByHand ? QStringList{"rename:a"} : QStringList{}},
        {"Return with two cards does nothing", {"a", "b"}, false, Qt::Key_Return, {}, false, {}},
        {"Ctrl+Return is not a rename", {"a"}, false, Qt::Key_Return, Qt::ControlModifier, false, {}},
        {"Shift+Space compares", {"a", "b"}, false, Qt::Key_Space, Qt::ShiftModifier, false, {"compare:a,b"}},
        {"Shift+Space repeat is ignored", {"a", "b"}, false, Qt::Key_Space, Qt::ShiftModifier, true, {}},
        {"Alt+Space toggles previews", {"a"}, false, Qt::Key_Space, Qt::AltModifier, false, {"preview:a"}},
        {"Alt+Space with a group selected does nothing", {}, true, Qt::Key_Space, Qt::AltModifier, false, {}},
        {"Ctrl+A selects every visible card", {}, false, Qt::Key_A, Qt::ControlModifier, false, {"selection:a,b,c"}},
        {"Escape clears the selection", {"a"}, false, Qt::Key_Escape, {}, false, {"selection:"}},
    };
    for (const Case &c : cases) {
        select(c.cards);
        if (c.group)
            controller->selection().selectGroup(QString("g"));
        // Selecting the group may log too, so the log is cleared again right before the key.
        recorder->log.clear();
        press(c.key, c.modifiers, c.repeat);
        EXPECT_EQ(recorder->log, c.expected) << c.name;
        // Drops the group so that a row using g does not affect the next one; anything logged here
        // is cleared by the next select().
        controller->selection().selectGroup(std::nullopt);
    }
}

TEST_F(CanvasKeysTest, SpaceTapAsksForQuickLookButNotAfterAPan)
{
    select({"a", "b"});
    press(Qt::Key_Space);
    // Auto-repeat sends extra presses and releases while the key is down. The hold must survive
    // them, and only the real release asks for Quick Look, once.
    press(Qt::Key_Space, {}, true);
    release(Qt::Key_Space, {}, true);
    EXPECT_TRUE(keys->spaceHeld());
    release(Qt::Key_Space);
    EXPECT_EQ(recorder->log, QStringList({"quickLook:a,b"}));

    recorder->log.clear();
    // The pan is measured against the starting translation, so the check does not depend on where
    // the canvas begins.
    const QPointF before = view.translation();
    press(Qt::Key_Space);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, centre("a"));
    // Built by hand so that it reports the left button as held during the move. The 40 by 30
    // offset must show up unchanged as the translation.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre("a") + QPoint(40, 30)), view.viewport()->mapToGlobal(QPointF(centre("a") + QPoint(40, 30))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre("a") + QPoint(40, 30));
    release(Qt::Key_Space);
    EXPECT_EQ(view.translation() - before, QPointF(40, 30));
    EXPECT_EQ(controller->selection().selection(), QSet<QString>({"a", "b"})) << "the press panned, it did not select";
    EXPECT_TRUE(recorder->log.isEmpty()) << recorder->log.join('\n').toStdString();
}

TEST_F(CanvasKeysTest, CompareOverlaySwallowsKeysButEscape)
{
    recorder->compareActive = true;
    recorder->consumesEscape = true;
    select({"a", "b"});
    // G and Alt+Space leave no entry, while Shift+Space still gets through as "compare:a,b".
    // Escape is consumed by the delegate, so the selection stays.
    press(Qt::Key_G);
    press(Qt::Key_Space, Qt::AltModifier);
    press(Qt::Key_Space, Qt::ShiftModifier);
    press(Qt::Key_Escape);
    EXPECT_EQ(recorder->log, QStringList({"compare:a,b", "escape"}));
    EXPECT_EQ(controller->selection().selection(), QSet<QString>({"a", "b"}));
}

TEST_F(CanvasKeysTest, EscapeCascade)
{
    select({"a"});
    controller->beginAssociatePick("a");
    // Each Escape undoes one layer: first the association pick, without a selection notice, then
    // the link, then the cards.
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller->associatePickSourceCardId());
    EXPECT_TRUE(recorder->log.isEmpty());

    view.setSelectedAssociationId(QString("link"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(view.selectedAssociationId());
    // The notice carries no ids although card a is still selected, so the controller's selection
    // is checked separately.
    EXPECT_EQ(recorder->log, QStringList({"selection:"}));
    EXPECT_EQ(controller->selection().selection(), QSet<QString>{"a"}) << "the link went first, the cards stay";

    recorder->log.clear();
    press(Qt::Key_Escape);
    EXPECT_TRUE(controller->selection().selection().isEmpty());
}

TEST_F(CanvasKeysTest, DeleteAndBackspaceDeleteTheSelectedLinkWhileEditable)
{
    for (const int key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        // Selected afresh for each key, so Backspace does not rely on what Delete left behind.
        view.setSelectedAssociationId(QString("link"));
        recorder->log.clear();
        press(key);
        EXPECT_EQ(recorder->log, QStringList({"deleteLink:link"}));
    }
    recorder->editable = false;
    recorder->log.clear();
    press(Qt::Key_Delete);
    EXPECT_TRUE(recorder->log.isEmpty());
}

TEST_F(CanvasKeysTest, LosingTheWindowEndsASpaceHold)
{
    press(Qt::Key_Space);
    // Asserted, because without a hold in progress the rest would prove nothing.
    ASSERT_TRUE(keys->spaceHeld());
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&view, &deactivate);
    EXPECT_FALSE(keys->spaceHeld());
    // Gives Quick Look a card it could show, so an empty log after the late release means the hold
    // really ended.
    select({"a"});
    release(Qt::Key_Space);
    EXPECT_TRUE(recorder->log.isEmpty()) << "no Quick Look from a hold the window lost";
}

} // namespace
} // namespace zelvo
