// Every way into an operation reaches the same registered command: the menu bar's item, the canvas's context menu
// and its key each run the command id the registry holds for that canvas action, with the same arguments.

#include "app/shell/app_command_registry.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/canvas_context_menu.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_keys.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/commands/command_registry.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {

using test::FakeCommandHost;

namespace {

using Kind = CanvasActionKind;

// The common form all three surfaces are reduced to before they are compared: the canvas's
// recorder fills it directly, while the menu bar's runs are paired up from the fake host's two
// lists.
struct RegistryCall
{
    QString id;
    nlohmann::json arguments;
};

/// A delegate that keeps the registered commands the view runs, and answers every other call with nothing.
class RecordingCommands final : public CanvasViewDelegate
{
public:
    QList<RegistryCall> calls;

    // Only records the call and answers JSON null, so no command is carried out through this
    // delegate and a test can look at exactly what the canvas asked for.
    nlohmann::json runCommand(CanvasView &, const QString &id, const nlohmann::json &arguments) override
    {
        calls.append({id, arguments});
        return nullptr;
    }
    CanvasMenuContext menuContext(CanvasView &) override
    {
        CanvasMenuContext context;
        context.isArchived = false;
        return context;
    }
    // Both permissions, this one and the next, are granted, so a refusal by the delegate can't be
    // why an item is missing or disabled.
    bool allowsOrderChanges(CanvasView &) override { return true; }
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didChangeSelection(CanvasView &, const QSet<QString> &) override {}
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didDoubleClickGroupTitle(CanvasView &, const QString &) override {}
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
};

// Follows `path` one submenu level per entry and returns the last entry's action, or null when a
// title isn't found or an action on the way has no submenu. For {"对齐与分布", "左对齐"} the first entry
// leads into the submenu and the second is returned from it. The action stays with its menu, so
// the result must not be used after that menu is gone.
QAction *itemAt(const QMenu &menu, const QStringList &path)
{
    const QMenu *current = &menu;
    for (qsizetype i = 0; i < path.size(); ++i) {
        QAction *found = nullptr;
        for (QAction *action : current->actions()) {
            // A prefix is enough, so an item with further text after its title still matches. The
            // first match in menu order wins, so an entry must be long enough to tell its item
            // from the ones above it.
            if (action->text() == path[i] || action->text().startsWith(path[i]))
                found = action;
            if (found)
                break;
        }
        // Ends the walk both for a missing title, where `found` is null, and for the last entry.
        // The last action's own submenu, if it has one, isn't entered.
        if (!found || i + 1 == path.size())
            return found;
        current = found->menu();
        if (!current)
            return nullptr;
    }
    // Reached only with an empty path, since the loop returns at the last entry of any other.
    return nullptr;
}

// The menu bar's counterpart of itemAt, matching by id instead of title. The result points into
// the list passed in, so the caller must keep that list alive while using it. An empty path or an
// unknown id gives null.
const AppCommandDescriptor *descriptorAt(const QList<AppCommandDescriptor> &menu, const QList<AppCommandID> &path)
{
    const QList<AppCommandDescriptor> *current = &menu;
    const AppCommandDescriptor *found = nullptr;
    for (const AppCommandID &id : path) {
        found = nullptr;
        for (const AppCommandDescriptor &descriptor : *current) {
            // There is no break here, so if two siblings had the same id the later one would be
            // returned.
            if (descriptor.id == id)
                found = &descriptor;
        }
        if (!found)
            return nullptr;
        current = &found->children;
    }
    return found;
}

/// What is selected when a surface runs: the cards "a" and "b", the card "a" alone, the group "g", or nothing.
enum class Selected { Cards, Card, Group, Canvas };

// Three loose cards "a", "b" and "c" in a row and a group "g" holding card "d" below them; "a" and "b" selected
// unless a row selects otherwise. The menu bar's state says the same as the canvas.
class CommandSurfacesTest : public ::testing::Test
{
protected:
    // The order matters: the snapshot is filled before it is applied, the view exists before the
    // controller, menus and keys that take it, and select() comes after the controller because it
    // goes through the controller's selection.
    CommandSurfacesTest()
    {
        view.resize(1200, 900);
        view.delegate = recorder;
        // The y follows from the x: "a" lies at (20, 22), "b" at (320, 52) and "c" at (620, 82).
        // "a" and "b" thus share neither coordinate, and aligning them starts from unequal
        // positions.
        for (const auto &[id, x] : {std::pair{"a", 20.0}, std::pair{"b", 320.0}, std::pair{"c", 620.0}})
            addCard(QString::fromLatin1(id), x, 20 + x / 10);
        GroupRecord group;
        group.id = QStringLiteral("g");
        group.name = QStringLiteral("g");
        group.x = 20;
        group.y = 400;
        group.w = 400;
        group.h = 300;
        snapshot.groups.append(group);
        addCard(QStringLiteral("d"), 60, 460, group.id);
        view.apply(snapshot, {}, {}, false);
        view.show();
        controller = std::make_unique<CanvasController>(view);
        menus = std::make_unique<CanvasContextMenu>(view, *controller);
        keys = std::make_unique<CanvasKeys>(view, *controller);
        select(Selected::Cards);
        // The menu bar asks the same view where the cards land.
        host->hooks.alignmentArguments = [this](const QString &, AlignmentAction action, const QSet<QString> &ids) {
            // Both surfaces get their alignment arguments from this one calculation, which is what
            // lets the test demand equal arguments and not just equal card ids. The hook reads
            // `menus` when it is called, so it must not run before the context menu has been made.
            return menus->alignmentArguments(action, ids);
        };
    }

    void addCard(const QString &id, double x, double y, std::optional<QString> group = std::nullopt)
    {
        CardRecord card;
        card.id = id;
        card.x = x;
        card.y = y;
        card.groupId = std::move(group);
        // The reference id is derived from the card's: card "a" gets "r-a" and the path
        // "/tmp/a.txt". The reference is inserted under that same id so that the card's fileRefId
        // can be looked up in refsById.
        card.fileRefId = "r-" + card.id;
        snapshot.cards.append(card);
        snapshot.refsById.insert(card.fileRefId,
                                 testing_canvas_view::fileRef(card.fileRefId, "/tmp/" + card.id + ".txt"));
    }

    /// Selects `what` on the canvas and in the menu bar's state, with every action of that target allowed.
    void select(Selected what)
    {
        // Remembered for menuPoint(), which has to open the context menu on the same target.
        selected = what;
        // Starts from a fresh state, so targets and allowed actions of an earlier row don't carry
        // over into the next one.
        host->current = FakeCommandHost::openSpace();
        // Must be taken after the assignment above, which replaces the state this refers to.
        AppCommandSpaceState &space = *host->current.space;
        const auto allowed = [](std::initializer_list<Kind> kinds) {
            QList<CanvasActionDescriptor> actions;
            for (Kind kind : kinds)
                actions.append({kind, true, {}});
            return actions;
        };
        switch (what) {
        case Selected::Cards:
        case Selected::Card: {
            const QStringList ids = what == Selected::Cards ? QStringList{"a", "b"} : QStringList{"a"};
            // The canvas and the menu bar's state are set separately and nothing links them here.
            // Whoever changes one must change the other, or the surfaces would act on different
            // cards.
            controller->selection().setSelection(QSet<QString>(ids.cbegin(), ids.cend()), false);
            space.target = FakeCommandHost::cards(ids);
            space.selectedCardIds = QSet<QString>(ids.cbegin(), ids.cend());
            // One card is allowed the same actions as two, Compare and Group included; the rows
            // that run those two select both cards.
            space.currentActions = allowed({Kind::AlignCards, Kind::Compare, Kind::Group, Kind::TogglePreview,
                                            Kind::Trash, Kind::RemoveFromSpace});
            break;
        }
        case Selected::Group:
            // The canvas selection is emptied for a group. The context menu learns of the group
            // from the point it opens at, while the menu bar takes it from the target set below.
            controller->selection().setSelection({}, false);
            space.target = FakeCommandHost::group(QStringLiteral("g"));
            space.selectedGroupId = QStringLiteral("g");
            // Must agree with the snapshot, where "d" is the one card added with this group's id.
            space.selectedGroupMemberCardIds = QSet<QString>{QStringLiteral("d")};
            space.currentActions = allowed({Kind::DissolveGroup, Kind::RemoveGroup, Kind::TrashMembers});
            break;
        case Selected::Canvas:
            controller->selection().setSelection({}, false);
            // Actions on the whole space go in a list of their own, not in currentActions, and the
            // target stays as openSpace() made it.
            space.wholeSpaceActions = allowed({Kind::StowAllGroups});
            break;
        }
    }

    /// Where the context menu of the selection opens.
    QPointF menuPoint() const
    {
        switch (selected) {
        case Selected::Cards:
        // One card's centre serves for both selections, as "a" is part of either. The frame is in
        // model coordinates and has to be converted to the view's.
        case Selected::Card: return view.viewPoint(view.cardLayer(QStringLiteral("a"))->modelFrame().center());
        // The group spans x 20 to 420 and y 400 to 700, so this point lies inside it, well below
        // the origin of card "d" at (60, 460).
        case Selected::Group: return view.viewPoint(QPointF(300, 650));
        // Right of where the last loose card starts (x 620) and above the group's top edge (y
        // 400), yet within the 1200 by 900 view: bare canvas.
        case Selected::Canvas: return view.viewPoint(QPointF(900, 250));
        }
        return {};
    }

    /// What the context menu of the selection ran for the item at `path`.
    QList<RegistryCall> fromContextMenu(const QStringList &path)
    {
        recorder->calls.clear();
        // Held until the function returns because `item` belongs to this menu and is used after
        // the lookup.
        const std::unique_ptr<QMenu> menu = menus->menuAt(menuPoint());
        EXPECT_TRUE(menu);
        QAction *item = menu ? itemAt(*menu, path) : nullptr;
        // A missing or disabled item is reported here without leaving the helper. A missing one
        // then gives an empty list, which the caller's count check reports again under the
        // surface's name.
        EXPECT_TRUE(item && item->isEnabled()) << path.join(" > ").toStdString();
        if (item)
            menus->trigger(*item);
        // Hands the calls over and leaves the recorder empty for the next surface.
        return std::exchange(recorder->calls, {});
    }

    /// What the menu bar's item at `path` ran.
    QList<RegistryCall> fromMenuBar(AppCommandMenu which, const QList<AppCommandID> &path)
    {
        // The two lists are matched by index below, so they have to be cleared together.
        host->ranCommands.clear();
        host->ranArguments.clear();
        // A new registry for each call reads the host's state as select() last left it. The list
        // is kept in a local because descriptorAt returns a pointer into it.
        const QList<AppCommandDescriptor> menu = AppCommandRegistry(host, {}).commands(which);
        const AppCommandDescriptor *item = descriptorAt(menu, path);
        // The message reads the last entry of `path`, so callers must not pass an empty one.
        EXPECT_TRUE(item && item->enabled) << path.constLast().name().toStdString();
        if (item)
            item->perform();
        QList<RegistryCall> calls;
        for (qsizetype i = 0; i < host->ranCommands.size(); ++i)
            calls.append({host->ranCommands[i], host->ranArguments[i]});
        return calls;
    }

    /// What the key ran on the canvas.
    QList<RegistryCall> fromKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        recorder->calls.clear();
        // The press and release are delivered to the view before this returns, so the calls can be
        // read right after it. A command put off to a later turn of the event loop would not be
        // seen.
        QTest::keyClick(&view, key, modifiers);
        return std::exchange(recorder->calls, {});
    }

    std::shared_ptr<RecordingCommands> recorder = std::make_shared<RecordingCommands>();
    std::shared_ptr<FakeCommandHost> host = std::make_shared<FakeCommandHost>();
    CanvasSnapshot snapshot;
    testing_canvas_view::ManualDriver manual;
    // Declared after `manual`, whose driver it points to, and before the controller, menus and
    // keys that refer to it. Members are destroyed in reverse order, so those three go first, then
    // the view, then the driver. Keep this order when adding members.
    CanvasView view{std::make_shared<ThumbnailCache>(), &manual.driver};
    std::unique_ptr<CanvasController> controller;
    std::unique_ptr<CanvasContextMenu> menus;
    std::unique_ptr<CanvasKeys> keys;
    Selected selected = Selected::Cards;
};

/// The card ids of `arguments`, in order.
QStringList sortedCards(const nlohmann::json &arguments)
{
    // Arguments without "cards" give an empty list, so for such commands comparing two of these
    // lists proves nothing. Arguments that aren't a JSON object make value() throw.
    QStringList ids;
    for (const nlohmann::json &id : arguments.value("cards", nlohmann::json::array()))
        ids.append(QString::fromStdString(id.get<std::string>()));
    // The selections are sets without a fixed order, so ["b", "a"] and ["a", "b"] must count as
    // the same cards.
    ids.sort();
    return ids;
}

// Each row selects its target, runs the operation from its surfaces and compares what arrived. The
// first surface to run is the baseline for the later ones.
TEST_F(CommandSurfacesTest, TheMenuBarTheContextMenuAndTheKeyRunTheSameRegisteredCommand)
{
    const auto registered = [](const char *id, const char *variant = nullptr) {
        return variant ? AppCommandID::registered(QString::fromLatin1(id), QString::fromLatin1(variant))
                       : AppCommandID::registered(QString::fromLatin1(id));
    };
    using Key = std::optional<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    const auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return Key(std::pair{key, modifiers});
    };
    // A surface a command lacks has no entry: no menu path, no context path or no key.
    const struct
    {
        const char *name;
        Selected selection;
        // The id that has to arrive, which can differ from the menu item's id: the item "trash"
        // runs "requestTrashCards", and "removeFromSpace" runs "removeCards" for cards but
        // "requestGroupRemove" for a group.
        const char *command;
        Kind kind;
        AppCommandMenu menu;
        QList<AppCommandID> menuPath;
        // Titles as itemAt compares them, so these rows need the canvas menu in Chinese. Some
        // depend on the selection: two cards give "展开 2 个预览", a single card "展开预览".
        QStringList contextPath;
        Key key;
    } rows[] = {
        {"align left", Selected::Cards, "alignCards", Kind::AlignCards, AppCommandMenu::Organize,
         {AppCommandID::submenu(QStringLiteral("alignAndDistribute")), registered("alignSelection", "alignLeft")},
         {"对齐与分布", "左对齐"}, std::nullopt},
        {"align bottom", Selected::Cards, "alignCards", Kind::AlignCards, AppCommandMenu::Organize,
         {AppCommandID::submenu(QStringLiteral("alignAndDistribute")), registered("alignSelection", "alignBottom")},
         {"对齐与分布", "底部对齐"}, std::nullopt},
        {"compare", Selected::Cards, "compare", Kind::Compare, AppCommandMenu::View, {registered("compare")},
         {"并排对比"}, key(Qt::Key_Space, Qt::ShiftModifier)},
        {"group", Selected::Cards, "groupCards", Kind::Group, AppCommandMenu::Organize, {registered("groupCards")},
         {"成组", "成组"}, key(Qt::Key_G)},
        {"preview the cards", Selected::Cards, "toggleCardPreview", Kind::TogglePreview, AppCommandMenu::View,
         {registered("toggleCardPreview")}, {"展开 2 个预览"}, key(Qt::Key_Space, Qt::AltModifier)},
        {"preview a card", Selected::Card, "toggleCardPreview", Kind::TogglePreview, AppCommandMenu::View,
         {registered("toggleCardPreview")}, {"展开预览"}, key(Qt::Key_Space, Qt::AltModifier)},
        {"trash the cards", Selected::Cards, "requestTrashCards", Kind::Trash, AppCommandMenu::File,
         {registered("trash")}, {"移到回收站"}, std::nullopt},
        {"trash a card", Selected::Card, "requestTrashCards", Kind::Trash, AppCommandMenu::File,
         {registered("trash")}, {"移到回收站"}, std::nullopt},
        {"remove the cards", Selected::Cards, "removeCards", Kind::RemoveFromSpace, AppCommandMenu::File,
         {registered("removeFromSpace")}, {"移出空间"}, std::nullopt},
        {"remove a card", Selected::Card, "removeCards", Kind::RemoveFromSpace, AppCommandMenu::File,
         {registered("removeFromSpace")}, {"移出空间"}, std::nullopt},
        {"dissolve a group", Selected::Group, "requestGroupDissolve", Kind::DissolveGroup, AppCommandMenu::Organize,
         {registered("requestGroupDissolve")}, {"解散组"}, std::nullopt},
        {"remove a group", Selected::Group, "requestGroupRemove", Kind::RemoveGroup, AppCommandMenu::File,
         {registered("removeFromSpace")}, {"整组移出空间"}, std::nullopt},
        {"stow the groups", Selected::Canvas, "materializeGroupStow", Kind::StowAllGroups, AppCommandMenu::Organize,
         {registered("materializeGroupStow", "stowAll")}, {"收起全部组"}, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so each has to set its own selection instead of relying on
        // the one before.
        select(row.selection);
        const CommandSpec *spec = spaceCommandRegistry().find(QString::fromLatin1(row.command));
        // Stops the whole test, later rows included, because `spec` is dereferenced from here on.
        ASSERT_NE(spec, nullptr);
        // The one registration of the action's command, when the registry names one.
        for (const CommandSpec &command : spaceCommandRegistry().commands()) {
            if (command.actionKind == row.kind)
                EXPECT_EQ(command.id, spec->id) << "one command per canvas action";
        }

        std::optional<RegistryCall> first;
        // An ASSERT in here leaves only the lambda, so one failing surface doesn't keep the others
        // in the row from being checked.
        const auto expectOne = [&](const char *surface, const QList<RegistryCall> &calls) {
            SCOPED_TRACE(surface);
            ASSERT_EQ(calls.size(), 1);
            // Compared as std::string so that a failure prints readable ids.
            EXPECT_EQ(calls[0].id.toStdString(), spec->id.toStdString());
            // What the surfaces hand over fits the command's schema.
            EXPECT_NO_THROW(spec->arguments.validate(calls[0].arguments)) << calls[0].arguments.dump();
            // Only the cards are compared here, since this check also covers the key. The menu bar
            // and the context menu are held to fully equal arguments further down.
            if (first)
                EXPECT_EQ(sortedCards(calls[0].arguments), sortedCards(first->arguments)) << calls[0].arguments.dump();
            else
                first = calls[0];
        };
        if (!row.menuPath.isEmpty() && !row.contextPath.isEmpty()) {
            // Both surfaces run before either is checked, so that their results are at hand
            // together for the full comparison.
            const QList<RegistryCall> menuBar = fromMenuBar(row.menu, row.menuPath);
            const QList<RegistryCall> context = fromContextMenu(row.contextPath);
            expectOne("menu bar", menuBar);
            expectOne("context menu", context);
            // Needed because expectOne's failed ASSERT doesn't end the row, and indexing an empty
            // list would be invalid.
            if (!menuBar.isEmpty() && !context.isEmpty())
                EXPECT_EQ(menuBar[0].arguments, context[0].arguments) << menuBar[0].arguments.dump();
        } else if (!row.menuPath.isEmpty()) {
            expectOne("menu bar", fromMenuBar(row.menu, row.menuPath));
        } else if (!row.contextPath.isEmpty()) {
            expectOne("context menu", fromContextMenu(row.contextPath));
        }
        if (row.key)
            expectOne("key", fromKey(row.key->first, row.key->second));
    }
}

// Ties each menu title and shortcut to the command's registration and also to literal text, so a
// change made in both places at once still shows up.
TEST_F(CommandSurfacesTest, TheMenuBarNamesACommandAsItsRegistrationDoes)
{
    const struct
    {
        const char *command;
        AppCommandMenu menu;
        // Looked up at the menu's top level only. "alignCards" is matched with the submenu that
        // holds its variants, as that is where its label appears.
        AppCommandID item;
        const char *english;
        // Shortcut in Qt's portable text form, empty when the menu shows none.
        const char *keys;
    } rows[] = {
        {"alignCards", AppCommandMenu::Organize, AppCommandID::submenu(QStringLiteral("alignAndDistribute")),
         "Align and Distribute", ""},
        {"compare", AppCommandMenu::View, AppCommandID::registered(QStringLiteral("compare")), "Compare Side by Side",
         ""},
        {"toggleCardPreview", AppCommandMenu::View, AppCommandID::registered(QStringLiteral("toggleCardPreview")),
         "Expand/Collapse Preview", ""},
        {"groupCards", AppCommandMenu::Organize, AppCommandID::registered(QStringLiteral("groupCards")), "Group",
         "Ctrl+Alt+G"},
        {"requestGroupDissolve", AppCommandMenu::Organize,
         AppCommandID::registered(QStringLiteral("requestGroupDissolve")), "Dissolve Group", "Ctrl+Alt+Shift+G"},
        {"openAuditSession", AppCommandMenu::Organize, AppCommandID::registered(QStringLiteral("openAuditSession")),
         "Review and Move…", ""},
        {"canvasView.zoomIn", AppCommandMenu::View, AppCommandID::registered(QStringLiteral("canvasView.zoomIn")),
         "Zoom In", "Ctrl++"},
        {"canvasView.zoomOut", AppCommandMenu::View, AppCommandID::registered(QStringLiteral("canvasView.zoomOut")),
         "Zoom Out", "Ctrl+-"},
        {"canvasView.zoomReset", AppCommandMenu::View,
         AppCommandID::registered(QStringLiteral("canvasView.zoomReset")), "Actual Size", "Ctrl+0"},
    };
    // Builds the menu anew on each call, so its titles come out in the language then in force. The
    // descriptor is copied because the list it was found in ends with the lambda.
    const auto itemOf = [this](AppCommandMenu menu, const AppCommandID &id) {
        const QList<AppCommandDescriptor> items = AppCommandRegistry(host, {}).commands(menu);
        const AppCommandDescriptor *found = descriptorAt(items, {id});
        return found ? std::optional(*found) : std::nullopt;
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        const CommandSpec *spec = spaceCommandRegistry().find(QString::fromLatin1(row.command));
        ASSERT_NE(spec, nullptr);
        std::optional<AppCommandDescriptor> item = itemOf(row.menu, row.item);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->title, spec->menuLabel);
        // An item without a shortcut counts as the empty string, which is what its registration
        // must then hold.
        EXPECT_EQ(item->shortcut ? item->shortcut->keySequence().toString(QKeySequence::PortableText) : QString(), spec->shortcut);
        EXPECT_EQ(spec->shortcut, QString::fromLatin1(row.keys));
        {
            // The block ends the Chinese texts before the English ones are put in place below.
            test::ScopedChineseTexts chinese;
            item = itemOf(row.menu, row.item);
            ASSERT_TRUE(item);
            EXPECT_EQ(item->title, spec->menuLabel);
        }
        // The menus' catalog still has the label's English title.
        const std::optional<QStringList> previous =
            KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en")});
        item = itemOf(row.menu, row.item);
        // Restored before the ASSERT, which would otherwise return from the test on failure and
        // leave English in force for the tests after it.
        KitLocalization::replaceUiLanguagesForTesting(previous);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->title.toStdString(), row.english);
    }
}

// Accepted texts must also survive the way back. In "Ctrl++" the second plus is the key itself,
// and "Ctrl+Alt+G" is read as a lowercase 'g' but written with a capital again.
TEST(AppCommandShortcutText, ReadsTheKeysOfARegistration)
{
    const struct
    {
        const char *text;
        // Nothing for text that can't be taken: an empty one, a key without modifiers, a sequence
        // of two chords, or a function key.
        std::optional<AppCommandShortcut> shortcut;
    } cases[] = {
        {"Ctrl+Alt+G", AppCommandShortcut::commandOption(u'g')},
        {"Ctrl+Alt+Shift+G", AppCommandShortcut::commandOptionShift(u'g')},
        {"Ctrl+Shift+O", AppCommandShortcut::commandShift(u'o')},
        {"Ctrl++", AppCommandShortcut::command(u'+')},
        {"Ctrl+0", AppCommandShortcut::command(u'0')},
        {"Ctrl+Del", AppCommandShortcut::commandDelete()},
        {"", std::nullopt},
        {"G", std::nullopt},
        {"Ctrl+G, Ctrl+H", std::nullopt},
        {"Ctrl+F5", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<AppCommandShortcut> read = AppCommandShortcut::fromPortableText(QString::fromLatin1(c.text));
        EXPECT_EQ(read, c.shortcut);
        if (read)
            EXPECT_EQ(read->keySequence().toString(QKeySequence::PortableText), QString::fromLatin1(c.text));
    }
}

} // namespace
} // namespace zelvo
