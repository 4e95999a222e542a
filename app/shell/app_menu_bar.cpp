#include "app/shell/app_menu_bar.h"

#include "app/shell/app_command_host.h"
#include "app/shell/app_command_registry.h"
#include "app/shell/app_menu_localization.h"
#include "app/shell/app_menu_log.h"
#include "app/shell/text_field_shortcut_yield.h"
#include "app/window/source_picker.h"
#include "kit/base/caught_exception.h"
#include "kit/base/version.h"
#include "kit/vocabulary/kit_localization.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <map>
#include <optional>

namespace zelvo {

namespace {

// A separator in a wanted list of actions.
constexpr QAction *kSeparator = nullptr;

QString menuText(const QString &title)
{
    // Space and group names are user data: an ampersand in them is a character, never a mnemonic.
    QString escaped = title;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

QString helpText(const std::optional<QString> &reason)
{
    if (!reason || reason->isEmpty())
        return {};
    // Shown as plain text: a reason that looks like markup is escaped and then marked as rich text.
    const QString escaped = reason->toHtmlEscaped();
    return escaped == *reason ? *reason : QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

/// Makes the menu hold exactly `wanted`, touching it only when its layout changed.
void applyLayout(QMenu *menu, const QList<QAction *> &wanted)
{
    const QList<QAction *> present = menu->actions();
    bool same = present.size() == wanted.size();
    for (qsizetype i = 0; same && i < present.size(); ++i)
        same = wanted[i] == kSeparator ? present[i]->isSeparator() : present[i] == wanted[i];
    if (same)
        return;
    // Separators belong to the menu and go with clear(); our actions belong to the binder and stay.
    menu->clear();
    for (QAction *action : wanted) {
        if (action == kSeparator)
            menu->addSeparator();
        else
            menu->addAction(action);
    }
}

} // namespace

struct AppMenuBar::Impl
{
    struct Entry
    {
        QPointer<QAction> action;
        QPointer<QMenu> submenu;
        std::function<void()> perform;
        bool seen = false;
    };

    AppMenuBar *q = nullptr;
    QPointer<QMenuBar> bar;
    std::shared_ptr<AppCommandHost> host;
    AppCommandPanelClient panels;
    AppShellActions shell;
    std::map<AppCommandMenu, QPointer<QMenu>> menus;
    // Keyed by the id's name; a map, because binding a submenu adds its entries while a reference to the
    // parent's entry is held.
    std::map<QString, Entry> entries;
    QAction *about = nullptr;
    QAction *settings = nullptr;
    QAction *quit = nullptr;
    QAction *addFolder = nullptr;
    bool refreshScheduled = false;
    /// The fixed items titled from the menus' catalogs, with their source texts: titled again at each evaluation, so
    /// that they follow the interface's language as the commands do.
    struct FixedTitle
    {
        QPointer<QAction> action;
        const char *sourceText = nullptr;
        /// Items take their title as plain text (ampersands doubled); a menu's title is set as Qt takes it.
        bool escaped = false;
    };
    std::vector<FixedTitle> fixedTitles;

    QMenu *addMenu(AppCommandMenu which, const char *sourceTitle)
    {
        QMenu *menu = addMenu(which, AppMenuLocalization::text(sourceTitle));
        fixedTitles.push_back({menu->menuAction(), sourceTitle, false});
        return menu;
    }

    QMenu *addMenu(AppCommandMenu which, const QString &title)
    {
        QMenu *menu = bar->addMenu(title);
        menu->setToolTipsVisible(true);
        QObject::connect(menu, &QMenu::aboutToShow, q, [this] { q->refresh(); });
        menus[which] = menu;
        return menu;
    }

    QAction *shellAction(const char *sourceTitle, const QString &name, const std::function<void()> &hook,
                         const QKeySequence &shortcut = {})
    {
        QAction *action = shellAction(AppMenuLocalization::text(sourceTitle), name, hook, shortcut);
        fixedTitles.push_back({action, sourceTitle, true});
        return action;
    }

    QAction *shellAction(const QString &title, const QString &name, const std::function<void()> &hook,
                         const QKeySequence &shortcut = {})
    {
        auto *action = new QAction(menuText(title), q);
        action->setObjectName(name);
        action->setMenuRole(QAction::NoRole);
        action->setShortcut(shortcut);
        action->setEnabled(bool(hook));
        QObject::connect(action, &QAction::triggered, q, [hook] {
            if (hook)
                hook();
        });
        return action;
    }

    void runPerform(const AppCommandID &id)
    {
        const auto found = entries.find(id.name());
        if (found == entries.end() || !found->second.perform)
            return;
        // A copy: the perform may lead to an evaluation that replaces the entry while it runs.
        const std::function<void()> perform = found->second.perform;
        try {
            perform();
        } catch (...) {
            logCaughtException(lcMenus(), "AppMenuBar", QStringLiteral("a menu command failed"));
        }
        q->scheduleRefresh();
    }

    void dropEntry(Entry &entry)
    {
        if (entry.submenu)
            entry.submenu->deleteLater();
        else if (entry.action)
            entry.action->deleteLater();
        entry = {};
    }

    /// Brings the command's action (and submenu) to the descriptor's state. Qt's setters return at once for a value
    /// the action already has, so an evaluation that changed nothing leaves the actions and the menus untouched.
    QAction *bind(AppCommandDescriptor &descriptor)
    {
        Entry &entry = entries[descriptor.id.name()];
        const bool wantsSubmenu = !descriptor.children.isEmpty();
        if (entry.action && bool(entry.submenu) != wantsSubmenu)
            dropEntry(entry);
        if (!entry.action) {
            if (wantsSubmenu) {
                entry.submenu = new QMenu(bar);
                entry.submenu->setToolTipsVisible(true);
                entry.action = entry.submenu->menuAction();
            } else {
                entry.action = new QAction(q);
                entry.action->setMenuRole(QAction::NoRole);
                QObject::connect(entry.action, &QAction::triggered, q,
                                 [this, id = descriptor.id] { runPerform(id); });
            }
            entry.action->setObjectName(descriptor.id.name());
        }
        entry.seen = true;
        entry.perform = std::move(descriptor.perform);

        QAction *action = entry.action;
        const QString text = menuText(descriptor.title);
        action->setText(text);
        action->setEnabled(descriptor.enabled);
        // The reason of a refusal reads the same wherever the action is shown.
        action->setToolTip(helpText(descriptor.unavailableReason));
        action->setStatusTip(descriptor.unavailableReason.value_or(QString()));
        // Only a true isOn draws the check mark; false and absent both draw the plain title.
        const bool checked = descriptor.isOn.value_or(false);
        action->setCheckable(checked);
        action->setChecked(checked);
        if (wantsSubmenu) {
            action->setShortcut({});
            entry.submenu->setTitle(text);
            applyLayout(entry.submenu, layout(std::move(descriptor.children)));
        } else {
            action->setShortcut(descriptor.shortcut ? descriptor.shortcut->keySequence() : QKeySequence());
        }
        return action;
    }

    /// The actions of a list with a separator wherever the section changes between neighbours.
    QList<QAction *> layout(QList<AppCommandDescriptor> descriptors)
    {
        QList<QAction *> wanted;
        for (qsizetype i = 0; i < descriptors.size(); ++i) {
            if (i > 0 && descriptors[i].section != descriptors[i - 1].section)
                wanted.append(kSeparator);
            wanted.append(bind(descriptors[i]));
        }
        return wanted;
    }

    /// The file menu's actions with "添加文件夹…" right after "添加文件…", enabled and explained as it is.
    QList<QAction *> withAddFolder(QList<QAction *> actions)
    {
        const auto found = entries.find(QStringLiteral("addFiles"));
        QAction *addFiles = found == entries.end() ? nullptr : found->second.action.data();
        const qsizetype at = addFiles ? actions.indexOf(addFiles) : -1;
        if (at < 0)
            return actions;
        addFolder->setEnabled(addFiles->isEnabled() && bool(shell.addFolder));
        addFolder->setToolTip(addFiles->toolTip());
        actions.insert(at + 1, addFolder);
        return actions;
    }

    /// The language generation the fixed titles were last set for: they are set again only once it has moved.
    std::optional<quint64> retitledGeneration;

    void retitleFixedItems()
    {
        const quint64 generation = KitLocalization::languageGeneration();
        if (retitledGeneration == generation)
            return;
        retitledGeneration = generation;
        for (const FixedTitle &fixed : fixedTitles) {
            if (!fixed.action)
                continue;
            const QString title = AppMenuLocalization::text(fixed.sourceText);
            fixed.action->setText(fixed.escaped ? menuText(title) : title);
        }
        addFolder->setText(menuText(SourcePicker::addFolderText()));
    }

    void refresh()
    {
        refreshScheduled = false;
        if (!bar)
            return;
        retitleFixedItems();
        for (auto &[name, entry] : entries)
            entry.seen = false;
        static const QList<AppCommandMenu> kMenuBarMenus{AppCommandMenu::App,      AppCommandMenu::File,
                                                         AppCommandMenu::Edit,     AppCommandMenu::View,
                                                         AppCommandMenu::Organize, AppCommandMenu::Window,
                                                         AppCommandMenu::Help};
        QList<QList<AppCommandDescriptor>> commands = AppCommandRegistry(host, panels).commands(kMenuBarMenus);

        QList<QAction *> app{about, kSeparator};
        const QList<QAction *> appCommands = layout(std::move(commands[0]));
        app += appCommands;
        app += {kSeparator, settings, kSeparator, quit};
        applyLayout(menus[AppCommandMenu::App], app);

        applyLayout(menus[AppCommandMenu::File], withAddFolder(layout(std::move(commands[1]))));
        // The edit menu draws only our own items: select-all is the focused widget's.
        QList<AppCommandDescriptor> edit = std::move(commands[2]);
        edit.removeIf([](const AppCommandDescriptor &descriptor) {
            return descriptor.projection != AppCommandProjection::Rendered;
        });
        applyLayout(menus[AppCommandMenu::Edit], layout(std::move(edit)));
        for (qsizetype i = 3; i < kMenuBarMenus.size(); ++i)
            applyLayout(menus[kMenuBarMenus[i]], layout(std::move(commands[i])));
        // An empty window menu (no spaces yet) is shown greyed rather than opening onto nothing.
        menus[AppCommandMenu::Window]->menuAction()->setEnabled(!menus[AppCommandMenu::Window]->isEmpty());

        for (auto it = entries.begin(); it != entries.end();) {
            if (it->second.seen) {
                ++it;
                continue;
            }
            dropEntry(it->second);
            it = entries.erase(it);
        }
    }
};

AppMenuBar::AppMenuBar(QMenuBar *bar, std::shared_ptr<AppCommandHost> host, AppCommandPanelClient panels,
                       AppShellActions shell)
    : QObject(bar)
    , d(std::make_unique<Impl>())
{
    Q_ASSERT(bar);
    d->q = this;
    d->bar = bar;
    d->host = std::move(host);
    d->panels = std::move(panels);
    d->shell = std::move(shell);

    const QString appName = QString::fromUtf8(kApplicationDisplayName);
    d->addMenu(AppCommandMenu::App, appName);
    d->addMenu(AppCommandMenu::File, QT_TRANSLATE_NOOP("AppMenu", "文件"));
    d->addMenu(AppCommandMenu::Edit, QT_TRANSLATE_NOOP("AppMenu", "编辑"));
    d->addMenu(AppCommandMenu::View, QT_TRANSLATE_NOOP("AppMenu", "显示"));
    d->addMenu(AppCommandMenu::Organize, QT_TRANSLATE_NOOP("AppMenu", "整理"));
    d->addMenu(AppCommandMenu::Window, QT_TRANSLATE_NOOP("AppMenu", "窗口"));
    d->addMenu(AppCommandMenu::Help, QT_TRANSLATE_NOOP("AppMenu", "帮助"));

    d->about = d->shellAction(QT_TRANSLATE_NOOP("AppMenu", "关于 Zelvo Rozidedor"), QStringLiteral("about"),
                              d->shell.about);
    d->settings = d->shellAction(QT_TRANSLATE_NOOP("AppMenu", "设置…"), QStringLiteral("settings"), d->shell.settings,
                                 QKeySequence(Qt::CTRL | Qt::Key_Comma));
    d->quit = d->shellAction(QT_TRANSLATE_NOOP("AppMenu", "退出 Zelvo Rozidedor"), QStringLiteral("quit"),
                             d->shell.quit, QKeySequence(Qt::CTRL | Qt::Key_Q));

    d->addFolder = d->shellAction(SourcePicker::addFolderText(), QStringLiteral("addFolder"), d->shell.addFolder);

    new TextFieldShortcutYield(this);
    d->refresh();
}

AppMenuBar::~AppMenuBar() = default;

void AppMenuBar::refresh()
{
    d->refresh();
}

void AppMenuBar::scheduleRefresh()
{
    if (d->refreshScheduled)
        return;
    d->refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (d->refreshScheduled)
            d->refresh();
    });
}

QMenu *AppMenuBar::menu(AppCommandMenu which) const
{
    const auto found = d->menus.find(which);
    return found == d->menus.end() ? nullptr : found->second.data();
}

QAction *AppMenuBar::action(const AppCommandID &id) const
{
    const auto found = d->entries.find(id.name());
    return found == d->entries.end() ? nullptr : found->second.action.data();
}

QAction *AppMenuBar::aboutAction() const
{
    return d->about;
}

QAction *AppMenuBar::settingsAction() const
{
    return d->settings;
}

QAction *AppMenuBar::quitAction() const
{
    return d->quit;
}

QAction *AppMenuBar::addFolderAction() const
{
    return d->addFolder;
}

} // namespace zelvo
