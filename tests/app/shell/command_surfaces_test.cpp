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
#include "tests/app/shell/fake_command_host.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Kind = CanvasActionKind;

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

    void runCommand(CanvasView &, const QString &id, const nlohmann::json &arguments) override
    {
        calls.append({id, arguments});
    }
    CanvasMenuContext menuContext(CanvasView &) override
    {
        CanvasMenuContext context;
        context.isArchived = false;
        return context;
    }
    bool allowsOrderChanges(CanvasView &) override { return true; }
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didChangeSelection(CanvasView &, const QSet<QString> &) override {}
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didDoubleClickGroupTitle(CanvasView &, const QString &) override {}
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
};

QAction *itemAt(const QMenu &menu, const QStringList &path)
{
    const QMenu *current = &menu;
    for (qsizetype i = 0; i < path.size(); ++i) {
        QAction *found = nullptr;
        for (QAction *action : current->actions()) {
            if (action->text() == path[i] || action->text().startsWith(path[i]))
                found = action;
            if (found)
                break;
        }
        if (!found || i + 1 == path.size())
            return found;
        current = found->menu();
        if (!current)
            return nullptr;
    }
    return nullptr;
}

const AppCommandDescriptor *descriptorAt(const QList<AppCommandDescriptor> &menu, const QList<AppCommandID> &path)
{
    const QList<AppCommandDescriptor> *current = &menu;
    const AppCommandDescriptor *found = nullptr;
    for (const AppCommandID &id : path) {
        found = nullptr;
        for (const AppCommandDescriptor &descriptor : *current) {
            if (descriptor.id == id)
                found = &descriptor;
        }
        if (!found)
            return nullptr;
        current = &found->children;
    }
    return found;
}

// Three loose cards "a", "b" and "c" in a row, "a" and "b" selected; the menu bar's state says the same.
class CommandSurfacesTest : public ::testing::Test
{
protected:
    CommandSurfacesTest()
    {
        view.resize(1200, 900);
        view.delegate = recorder;
        for (const auto &[id, x] : {std::pair{"a", 20.0}, std::pair{"b", 320.0}, std::pair{"c", 620.0}}) {
            CardRecord card;
            card.id = QString::fromLatin1(id);
            card.x = x;
            card.y = 20 + x / 10;
            card.fileRefId = "r-" + card.id;
            snapshot.cards.append(card);
            snapshot.refsById.insert(card.fileRefId,
                                     testing_canvas_view::fileRef(card.fileRefId, "/tmp/" + card.id + ".txt"));
        }
        view.apply(snapshot, {}, {}, false);
        view.show();
        controller = std::make_unique<CanvasController>(view);
        menus = std::make_unique<CanvasContextMenu>(view, *controller);
        keys = std::make_unique<CanvasKeys>(view, *controller);
        controller->selection().setSelection({"a", "b"}, false);

        host->current = FakeCommandHost::openSpace();
        host->current.space->target = FakeCommandHost::cards({"a", "b"});
        host->current.space->selectedCardIds = {"a", "b"};
        host->current.space->currentActions = {
            {Kind::AlignCards, true, {}}, {Kind::Compare, true, {}}, {Kind::Group, true, {}}};
        // The menu bar asks the same view where the cards land.
        host->hooks.alignmentArguments = [this](const QString &, AlignmentAction action, const QSet<QString> &ids) {
            return menus->alignmentArguments(action, ids);
        };
    }

    /// What the context menu of the selection ran for the item at `path`.
    QList<RegistryCall> fromContextMenu(const QStringList &path)
    {
        recorder->calls.clear();
        const std::unique_ptr<QMenu> menu =
            menus->menuAt(view.viewPoint(view.cardLayer(QStringLiteral("a"))->modelFrame().center()));
        EXPECT_TRUE(menu);
        QAction *item = menu ? itemAt(*menu, path) : nullptr;
        EXPECT_TRUE(item && item->isEnabled()) << path.join(" > ").toStdString();
        if (item)
            menus->trigger(*item);
        return std::exchange(recorder->calls, {});
    }

    /// What the menu bar's item at `path` ran.
    QList<RegistryCall> fromMenuBar(AppCommandMenu which, const QList<AppCommandID> &path)
    {
        host->ranCommands.clear();
        host->ranArguments.clear();
        const QList<AppCommandDescriptor> menu = AppCommandRegistry(host, {}).commands(which);
        const AppCommandDescriptor *item = descriptorAt(menu, path);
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
        QTest::keyClick(&view, key, modifiers);
        return std::exchange(recorder->calls, {});
    }

    std::shared_ptr<RecordingCommands> recorder = std::make_shared<RecordingCommands>();
    std::shared_ptr<FakeCommandHost> host = std::make_shared<FakeCommandHost>();
    CanvasSnapshot snapshot;
    testing_canvas_view::ManualDriver manual;
    CanvasView view{std::make_shared<ThumbnailCache>(), &manual.driver};
    std::unique_ptr<CanvasController> controller;
    std::unique_ptr<CanvasContextMenu> menus;
    std::unique_ptr<CanvasKeys> keys;
};

TEST_F(CommandSurfacesTest, TheMenuBarTheContextMenuAndTheKeyRunTheSameRegisteredCommand)
{
    const auto registered = [](const char *id, const char *variant = nullptr) {
        return variant ? AppCommandID::registered(QString::fromLatin1(id), QString::fromLatin1(variant))
                       : AppCommandID::registered(QString::fromLatin1(id));
    };
    const struct
    {
        const char *name;
        Kind kind;
        AppCommandMenu menu;
        QList<AppCommandID> menuPath;
        QStringList contextPath;
        std::optional<std::pair<Qt::Key, Qt::KeyboardModifiers>> key;
    } rows[] = {
        {"align left", Kind::AlignCards, AppCommandMenu::Organize,
         {AppCommandID::submenu(QStringLiteral("alignAndDistribute")), registered("alignSelection", "alignLeft")},
         {"对齐与分布", "左对齐"}, std::nullopt},
        {"align bottom", Kind::AlignCards, AppCommandMenu::Organize,
         {AppCommandID::submenu(QStringLiteral("alignAndDistribute")), registered("alignSelection", "alignBottom")},
         {"对齐与分布", "底部对齐"}, std::nullopt},
        {"compare", Kind::Compare, AppCommandMenu::View, {registered("compare")}, {"并排对比"},
         std::pair{Qt::Key_Space, Qt::KeyboardModifiers(Qt::ShiftModifier)}},
        {"group", Kind::Group, AppCommandMenu::Organize, {registered("groupCards")}, {"成组", "成组"},
         std::pair{Qt::Key_G, Qt::KeyboardModifiers(Qt::NoModifier)}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The one registration of the action's command.
        const CommandSpec *spec = nullptr;
        for (const CommandSpec &command : spaceCommandRegistry().commands()) {
            if (command.actionKind == row.kind) {
                EXPECT_EQ(spec, nullptr) << "one command per canvas action";
                spec = &command;
            }
        }
        ASSERT_NE(spec, nullptr);

        const QList<RegistryCall> menuBar = fromMenuBar(row.menu, row.menuPath);
        const QList<RegistryCall> context = fromContextMenu(row.contextPath);
        ASSERT_EQ(menuBar.size(), 1);
        ASSERT_EQ(context.size(), 1);
        EXPECT_EQ(menuBar[0].id, spec->id);
        EXPECT_EQ(context[0].id, spec->id);
        EXPECT_EQ(menuBar[0].arguments, context[0].arguments) << menuBar[0].arguments.dump();
        // What the surfaces hand over fits the command's schema.
        EXPECT_NO_THROW(spec->arguments.validate(context[0].arguments)) << context[0].arguments.dump();
        if (row.key) {
            const QList<RegistryCall> key = fromKey(row.key->first, row.key->second);
            ASSERT_EQ(key.size(), 1);
            EXPECT_EQ(key[0].id, spec->id);
            QStringList fromKeyIds, fromMenuIds;
            for (const nlohmann::json &id : key[0].arguments["cards"])
                fromKeyIds.append(QString::fromStdString(id.get<std::string>()));
            for (const nlohmann::json &id : menuBar[0].arguments["cards"])
                fromMenuIds.append(QString::fromStdString(id.get<std::string>()));
            fromKeyIds.sort();
            fromMenuIds.sort();
            EXPECT_EQ(fromKeyIds, fromMenuIds);
        }
    }
}

TEST_F(CommandSurfacesTest, TheMenuBarNamesACommandAsItsRegistrationDoes)
{
    const QList<AppCommandDescriptor> organize = AppCommandRegistry(host, {}).commands(AppCommandMenu::Organize);
    const QList<AppCommandDescriptor> view = AppCommandRegistry(host, {}).commands(AppCommandMenu::View);
    const struct
    {
        const char *command;
        const QList<AppCommandDescriptor> &menu;
        AppCommandID item;
    } rows[] = {
        {"alignCards", organize, AppCommandID::submenu(QStringLiteral("alignAndDistribute"))},
        {"compare", view, AppCommandID::registered(QStringLiteral("compare"))},
        {"groupCards", organize, AppCommandID::registered(QStringLiteral("groupCards"))},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        const CommandSpec *spec = spaceCommandRegistry().find(QString::fromLatin1(row.command));
        ASSERT_NE(spec, nullptr);
        const AppCommandDescriptor *item = descriptorAt(row.menu, {row.item});
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->title, spec->menuLabel);
        EXPECT_EQ(item->shortcut ? item->shortcut->keySequence().toString(QKeySequence::PortableText) : QString(), spec->shortcut);
    }
}

} // namespace
} // namespace zelvo
