/*
 * Turns the host's current state into the descriptors the menus show. A request creates an
 * AppCommandBuilder, which reads the state in its constructor; a method per menu then makes the
 * items and ordered() sorts them. Items come about in two ways: registeredCommand() for space
 * commands, which also asks the host for availability and a reason, and appCommand() for
 * application commands. Both wrap their action in live(), so choosing an item works from the state
 * at that moment, not from the one the menu was built with.
 */
#include "app/shell/app_command_registry.h"

#include "app/shell/app_area_commands.h"

#include "app/shell/app_command_builder.h"
#include "app/shell/app_menu_localization.h"
#include "kit/commands/command_registry.h"

#include <algorithm>
#include <numeric>

namespace zelvo {

AppCommandRegistry::AppCommandRegistry(std::shared_ptr<AppCommandHost> host, AppCommandPanelClient panels)
    : m_host(std::move(host))
    , m_panels(std::move(panels))
{
}

// Sorts by section, then by order, working on indices so that the descriptors themselves are moved
// just once. Items at (1,0), (0,1) and (0,0) give the positions 2, 1, 0. Children are left alone:
// a submenu keeps the sequence its builder wrote.
QList<AppCommandDescriptor> AppCommandRegistry::ordered(QList<AppCommandDescriptor> descriptors)
{
    // The declaration position breaks ties, so equal sections and orders keep the builder's order.
    std::vector<qsizetype> positions(descriptors.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(), [&descriptors](qsizetype a, qsizetype b) {
        const AppCommandDescriptor &left = descriptors[a];
        const AppCommandDescriptor &right = descriptors[b];
        if (left.section != right.section)
            return left.section < right.section;
        if (left.order != right.order)
            return left.order < right.order;
        return a < b;
    });
    QList<AppCommandDescriptor> result;
    result.reserve(descriptors.size());
    // Moving out has to wait until the sort is done, because the comparison reads the descriptors
    // through these same positions.
    for (qsizetype position : positions)
        result.append(std::move(descriptors[position]));
    return result;
}

namespace {

// Takes the builder from the caller, so that several menus can be made from one reading of the
// state.
QList<AppCommandDescriptor> registryMenuCommands(const AppCommandBuilder &builder, AppCommandMenu menu)
{
    switch (menu) {
    case AppCommandMenu::App: return AppCommandRegistry::ordered(builder.appCommands());
    case AppCommandMenu::File: return AppCommandRegistry::ordered(builder.fileCommands());
    case AppCommandMenu::Edit: return AppCommandRegistry::ordered(builder.editCommands());
    case AppCommandMenu::View: return AppCommandRegistry::ordered(builder.viewCommands());
    case AppCommandMenu::Organize: return AppCommandRegistry::ordered(builder.organizeCommands());
    case AppCommandMenu::Window: return AppCommandRegistry::ordered(builder.windowCommands());
    case AppCommandMenu::Help: return AppCommandRegistry::ordered(builder.helpCommands());
    }
    // Each enumerator returns above, so a valid menu does not get here; a new enumerator needs its
    // own case.
    Q_UNREACHABLE();
    return {};
}

} // namespace

QList<AppCommandDescriptor> AppCommandRegistry::commands(AppCommandMenu menu) const
{
    // The temporary builder lives until the call returns, and the descriptors must not point into
    // it afterwards. That is why their actions capture copies.
    return registryMenuCommands(AppCommandBuilder(m_host, m_panels), menu);
}

QList<QList<AppCommandDescriptor>> AppCommandRegistry::commands(const QList<AppCommandMenu> &menus) const
{
    // Reading the state walks the open space; one reading serves every menu of one evaluation.
    const AppCommandBuilder builder(m_host, m_panels);
    // The result runs parallel to the requested menus: entry i belongs to menus[i], and a menu
    // without commands still gets an empty list.
    QList<QList<AppCommandDescriptor>> result;
    result.reserve(menus.size());
    for (AppCommandMenu menu : menus)
        result.append(registryMenuCommands(builder, menu));
    return result;
}

// Shared pieces -------------------------------------------------------------------------------------------------

AppCommandBuilder::AppCommandBuilder(std::shared_ptr<AppCommandHost> host, AppCommandPanelClient panels)
    : m_host(std::move(host))
    , m_panels(std::move(panels))
    , m_state(m_host ? m_host->state() : AppCommandState{})
{
}

// The open space as read at construction, or null when there is no model or no space. The pointer
// leads into this builder's own state, so it must not be kept in an action that runs later.
const AppCommandSpaceState *AppCommandBuilder::space() const
{
    return m_state.hasModel && m_state.space ? &*m_state.space : nullptr;
}

// Without a host nothing is offered, so items that depend on this answer come out disabled.
bool AppCommandBuilder::offers(const QString &commandId) const
{
    return m_host && m_host->offersAppCommand(commandId);
}

// Wraps a body so that it finds the host and a fresh state when it runs. The weak pointer keeps a
// menu item from prolonging the host's life; once the host is gone, or if there was none, the
// action does nothing.
std::function<void()> AppCommandBuilder::live(LiveBody body) const
{
    return [weakHost = std::weak_ptr<AppCommandHost>(m_host), body = std::move(body)] {
        // Holding the locked pointer for the whole call keeps the host alive even if the body
        // releases its last other owner.
        const std::shared_ptr<AppCommandHost> host = weakHost.lock();
        if (!host)
            return;
        body(*host, host->state());
    };
}

QString AppCommandBuilder::registeredTitle(const QString &commandId)
{
    const CommandSpec *command = spaceCommandRegistry().find(commandId);
    Q_ASSERT(command && !command->menuLabel.isEmpty());
    // Where assertions are compiled out, an unknown command shows its id as the title instead of
    // dereferencing null.
    return command ? AppMenuLocalization::commandTitle(command->menuLabel) : commandId;
}

std::optional<AppCommandShortcut> AppCommandBuilder::registeredShortcut(const QString &commandId)
{
    const CommandSpec *command = spaceCommandRegistry().find(commandId);
    Q_ASSERT(command);
    // A command registered without a shortcut is normal and gives none; an unknown id gives none
    // too once assertions are compiled out.
    if (!command || command->shortcut.isEmpty())
        return std::nullopt;
    const std::optional<AppCommandShortcut> shortcut = AppCommandShortcut::fromPortableText(command->shortcut);
    Q_ASSERT(shortcut); // a registration names a key the menus can show
    return shortcut;
}

AppCommandDescriptor AppCommandBuilder::make(AppCommandID id, AppCommandMenu menu, int section, int order,
                                             QString title, std::optional<AppCommandShortcut> shortcut,
                                             bool enabled, OrderAccess access)
{
    // The id has to be given here, since AppCommandID has no default constructor; the other fields
    // start from their declared defaults.
    AppCommandDescriptor descriptor{.id = std::move(id)};
    descriptor.menu = menu;
    descriptor.section = section;
    descriptor.order = order;
    descriptor.title = std::move(title);
    descriptor.shortcut = shortcut;
    descriptor.enabled = enabled;
    descriptor.orderAccess = access;
    return descriptor;
}

// Can turn an item off but not on: an item the state has already disabled stays disabled when the
// host offers the command.
void AppCommandBuilder::requireOperation(AppCommandDescriptor &descriptor, bool offered)
{
    if (!offered)
        descriptor.enabled = false;
}

AppCommandDescriptor AppCommandBuilder::registeredCommand(const QString &commandId, AppCommandMenu menu, int section,
                                                         int order, QString title,
                                                         std::optional<AppCommandShortcut> shortcut,
                                                         bool enabled) const
{
    // The short form for an item that is the sole one for its command: the id carries no variant,
    // and access and arguments keep their defaults.
    return registeredCommand(AppCommandID::registered(commandId), commandId, menu, section, order, std::move(title),
                             shortcut, enabled);
}

// Makes an item that runs a space command. Three things must agree before it is enabled: the
// caller's `enabled`, the host offering the command, and the host's availability, if it gives one.
AppCommandDescriptor AppCommandBuilder::registeredCommand(AppCommandID id, const QString &commandId,
                                                         AppCommandMenu menu, int section, int order, QString title,
                                                         std::optional<AppCommandShortcut> shortcut, bool enabled,
                                                         OrderAccess access, ArgumentsReader arguments) const
{
    AppCommandDescriptor descriptor = make(std::move(id), menu, section, order, std::move(title), shortcut, enabled,
                                           access);
    descriptor.commandId = commandId;
    descriptor.perform = live([commandId, arguments = std::move(arguments)](AppCommandHost &host,
                                                                            const AppCommandState &state) {
        // The space may have been closed since the menu was built, so its presence is checked
        // again before the reader dereferences it.
        if (!state.hasModel || !state.space)
            return;
        // No reader means an empty JSON object. A reader that returns none calls the command off,
        // which differs from running it without arguments.
        const std::optional<nlohmann::json> given = arguments ? arguments(*state.space)
                                                              : std::optional(nlohmann::json::object());
        if (given)
            host.runCommand(commandId, *given);
    });
    requireOperation(descriptor, m_host && m_host->offersCommand(commandId));
    const std::optional<ActionAvailability> availability = m_host ? m_host->commandAvailability(commandId)
                                                                   : std::nullopt;
    // No answer leaves the item as it stands, and so does a positive one, which does not re-enable
    // an item disabled above.
    if (!availability || availability->isAvailable())
        return descriptor;
    descriptor.enabled = false;
    // A reason set here survives supplyUnavailableReason(), which fills in a reason just where
    // none is present. With an undo step to restore but the host refusing, undo is thus disabled
    // and shows the host's reason.
    descriptor.unavailableReason = availability->reason();
    return descriptor;
}

AppCommandDescriptor AppCommandBuilder::appCommand(const QString &commandId, AppCommandMenu menu, int section,
                                                  int order, QString title,
                                                  std::optional<AppCommandShortcut> shortcut, bool enabled,
                                                  OrderAccess access, AppArgumentsReader arguments) const
{
    return appCommand(AppCommandID::registered(commandId), commandId, offers(commandId), menu, section, order,
                      std::move(title), shortcut, enabled, access, std::move(arguments));
}

// The full form takes `offered` from the caller, which lets a loop ask the host once for many
// items, or an item go without the question. Unlike registeredCommand(), it does not ask for
// availability and sets no reason.
AppCommandDescriptor AppCommandBuilder::appCommand(AppCommandID id, const QString &commandId, bool offered,
                                                  AppCommandMenu menu, int section, int order, QString title,
                                                  std::optional<AppCommandShortcut> shortcut, bool enabled,
                                                  OrderAccess access, AppArgumentsReader arguments) const
{
    AppCommandDescriptor descriptor = make(std::move(id), menu, section, order, std::move(title), shortcut, enabled,
                                           access);
    descriptor.commandId = commandId;
    descriptor.perform = live([commandId, arguments = std::move(arguments)](AppCommandHost &host,
                                                                            const AppCommandState &state) {
        // The reader gets the whole state and there is no check for an open space, because
        // application commands can run without one. A reader that needs a space must check for it
        // and return none.
        const std::optional<nlohmann::json> given = arguments ? arguments(state)
                                                              : std::optional(nlohmann::json::object());
        // Reading the arguments may have shown a modal panel: the command sees the state as it is now.
        if (given)
            host.runAppCommand(commandId, *given);
    });
    requireOperation(descriptor, offered);
    return descriptor;
}

// Application menu --------------------------------------------------------------------------------------------

QList<AppCommandDescriptor> AppCommandBuilder::appCommands() const
{
    // The state alone decides whether a check is possible now; appCommand() still disables the
    // item if the host does not offer the command.
    return {appCommand(QStringLiteral("checkForUpdates"), AppCommandMenu::App, 0, 0,
                       AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "检查更新…")), {},
                       m_state.canCheckForUpdates)};
}

// Edit menu ---------------------------------------------------------------------------------------------------

QList<AppCommandDescriptor> AppCommandBuilder::editCommands() const
{
    // Null without an open space. Below, the pointer also serves as the enabled flag, so the
    // search items are disabled in that case.
    const AppCommandSpaceState *open = space();
    const auto preserve = OrderAccess::PreserveExistingOrder;

    // Select-all belongs to whatever has the keyboard focus (a text field, or the canvas), so it is listed but
    // never drawn.
    AppCommandDescriptor selectAll = appCommand(AppCommandID::registered(QStringLiteral("selectAll")),
                                                QStringLiteral("selectAll"), true, AppCommandMenu::Edit, 0, 0,
                                                AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "全选")),
                                                AppCommandShortcut::command(u'a'),
                                                open && open->canSelectAllVisibleCards, preserve);
    selectAll.projection = AppCommandProjection::SystemResponder;

    // Next and previous need at least one match, while the two search items need just an open
    // space.
    const bool hasMatches = open && open->searchMatchCount > 0;
    const AppCommandMenu edit = AppCommandMenu::Edit;
    AppCommandDescriptor focusSearch = appCommand(QStringLiteral("focusSearch"), edit, 0, 0,
                                                  AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "搜索此空间")),
                                                  AppCommandShortcut::command(u'f'), open);
    AppCommandDescriptor focusAll = appCommand(QStringLiteral("focusSearchAllSpaces"), edit,
                                               0, 1,
                                               AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "搜索所有空间")),
                                               AppCommandShortcut::commandShift(u'f'), open);
    AppCommandDescriptor next = appCommand(QStringLiteral("nextMatch"), edit, 0, 2,
                                           AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "下一个")),
                                           AppCommandShortcut::command(u'g'), hasMatches);
    AppCommandDescriptor previous = appCommand(QStringLiteral("previousMatch"), edit, 0,
                                               3, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "上一个")),
                                               AppCommandShortcut::commandShift(u'g'), hasMatches);

    // Made with make() because a submenu runs no command: its command id stays empty and its
    // action remains the default that does nothing.
    AppCommandDescriptor find = make(AppCommandID::submenu(QStringLiteral("find")), AppCommandMenu::Edit, 1, 0,
                                     AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "查找")), {}, open,
                                     preserve);
    // The entries appear in this sequence, since ordered() sorts the top level alone; their order
    // values 0 to 3 are kept in step with it.
    find.children = {focusSearch, focusAll, next, previous};
    // The submenu stays enabled if the host offers at least one entry. With focusSearch offered
    // and the rest not, it still opens and shows the others disabled.
    requireOperation(find, std::any_of(find.children.cbegin(), find.children.cend(),
                                       [this](const AppCommandDescriptor &child) { return offers(child.commandId); }));

    // Undo and redo move the open space's canvas timeline; their titles name the step they restore.
    const std::optional<QString> undoStep = open ? open->undoStepLabel : std::nullopt;
    // A missing label means there is no step to restore: it disables the item and is also what the
    // title is made from.
    const std::optional<QString> redoStep = open ? open->redoStepLabel : std::nullopt;
    AppCommandDescriptor undo = registeredCommand(QStringLiteral("undo"), edit, -1, 0,
                                                  AppMenuLocalization::undoTitle(undoStep),
                                                  AppCommandShortcut::command(u'z'), undoStep.has_value());
    AppCommandDescriptor redo = registeredCommand(QStringLiteral("redo"), edit, -1, 1,
                                                  AppMenuLocalization::redoTitle(redoStep),
                                                  AppCommandShortcut::commandShift(u'z'), redoStep.has_value());
    // The sequence here does not matter: sections -1, 0 and 1 put undo and redo first, then
    // select-all, then find.
    return {undo, redo, selectAll, find};
}

// Window menu -------------------------------------------------------------------------------------------------

QList<AppCommandDescriptor> AppCommandBuilder::windowCommands() const
{
    QList<AppCommandDescriptor> result;
    // Without a model the menu has no entries at all, rather than disabled ones.
    if (!hasModel())
        return result;
    const AppCommandSpaceState *open = space();
    // Asked once before the loop, as the answer is the same for each space.
    const bool offered = offers(QStringLiteral("switchWorkspace"));
    for (const AppCommandWorkspace &workspace : m_state.workspaces) {
        // Archived spaces and spaces being applied take no number; only nine digits exist.
        if (!workspace.isActive)
            continue;
        // The count is of entries added, not of spaces visited, so skipped spaces do not use up a
        // digit.
        if (result.size() == 9)
            break;
        // Read before the entry is appended, so it runs from 0 to 8. It is both the sort order and
        // the digit: the fourth active space has position 3 and gets the shortcut '1' + 3, which
        // is '4'.
        const int position = int(result.size());
        const bool isOpen = open && open->sessionId == workspace.id;
        // The space's id is the variant that keeps these items apart, since they all run the same
        // command. The entry of the space already open is disabled, as there is nothing to switch
        // to.
        AppCommandDescriptor entry = appCommand(
            AppCommandID::registered(QStringLiteral("switchWorkspace"), workspace.id), QStringLiteral("switchWorkspace"),
            offered, AppCommandMenu::Window, 0, position, workspace.name,
            AppCommandShortcut::command(QChar(u'1' + position)), !isOpen, OrderAccess::PreserveExistingOrder,
            [id = workspace.id](const AppCommandState &) {
                // The id is captured by value because `workspace` refers into the builder's state,
                // which is gone by the time the item is chosen. toStdString() yields UTF-8, the
                // encoding the JSON library expects.
                return std::optional(nlohmann::json{{"space", id.toStdString()}});
            });
        // Set to false as well as true, which marks the entries as checkable; leaving it absent
        // would make them plain commands.
        entry.isOn = isOpen;
        result.append(std::move(entry));
    }
    return result;
}

// Help menu ---------------------------------------------------------------------------------------------------

QList<AppCommandDescriptor> AppCommandBuilder::helpCommands() const
{
    const AppCommandMenu help = AppCommandMenu::Help;
    // These items do not depend on the state, so whether the host offers each command decides
    // alone if it is enabled. The sections 0, 1 and 2 place dividers before the feedback item and
    // before the onboarding item.
    return {
        appCommand(QStringLiteral("openHelp"), help, 0, 0,
                   AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "Zelvo Rozidedor 帮助")), {}, true),
        appCommand(QStringLiteral("shortcutCheatsheet"), help, 0, 1,
                   AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "键盘快捷键")),
                   AppCommandShortcut::command(u'/'), true),
        appCommand(QStringLiteral("sendFeedback"), help, 1, 0,
                   AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "发送反馈…")), {}, true),
        appCommand(QStringLiteral("replayOnboarding"), help, 2, 0,
                   AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "重看新手引导")), {}, true),
    };
}

} // namespace zelvo
