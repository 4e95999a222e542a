#pragma once

#include "app/shell/app_command_descriptor.h"
#include "app/shell/app_command_host.h"
#include "app/shell/app_command_panel_client.h"
#include "app/shell/app_area_commands.h"

#include <memory>

namespace zelvo {

/// The state one evaluation of the menus reads, and the pieces every menu's builder shares. Perform actions keep
/// only a weak reference to the host and read its live state again when they run.
class AppCommandBuilder final
{
public:
    AppCommandBuilder(std::shared_ptr<AppCommandHost> host, AppCommandPanelClient panels);

    QList<AppCommandDescriptor> appCommands() const;
    QList<AppCommandDescriptor> fileCommands() const;
    QList<AppCommandDescriptor> editCommands() const;
    QList<AppCommandDescriptor> viewCommands() const;
    QList<AppCommandDescriptor> organizeCommands() const;
    QList<AppCommandDescriptor> windowCommands() const;
    QList<AppCommandDescriptor> helpCommands() const;

private:
    /// Runs `body` with the host and its live state, when the host still exists.
    using LiveBody = std::function<void(AppCommandHost &, const AppCommandState &)>;

    bool hasModel() const { return m_state.hasModel; }
    /// The open space; null while no space is open (or there is no model).
    const AppCommandSpaceState *space() const;
    /// Whether the host has what the application's command `commandId` needs.
    bool offers(const QString &commandId) const;
    std::function<void()> live(LiveBody body) const;

    /// The title and the shortcut the registered space command `commandId` gives its menu items, from its
    /// registration; the command must have a menu label.
    static QString registeredTitle(const QString &commandId);
    static std::optional<AppCommandShortcut> registeredShortcut(const QString &commandId);

    static AppCommandDescriptor make(AppCommandID id, AppCommandMenu menu, int section, int order, QString title,
                                     std::optional<AppCommandShortcut> shortcut, bool enabled, OrderAccess access);
    /// Disables the command when its operation does not exist (for a submenu: when none of its entries' does).
    static void requireOperation(AppCommandDescriptor &descriptor, bool offered);
    /// The arguments of a registered command read from the live state of the open space; none when the item
    /// cannot run now.
    using ArgumentsReader = std::function<std::optional<nlohmann::json>(const AppCommandSpaceState &)>;
    /// The item `id` that runs the registered command `commandId` in the open space, with the arguments `arguments`
    /// reads when it runs (none: no arguments). It is disabled when the host does not run the command, and takes
    /// the command's availability: a refusal disables it and gives its reason.
    AppCommandDescriptor registeredCommand(AppCommandID id, const QString &commandId, AppCommandMenu menu,
                                           int section, int order, QString title,
                                           std::optional<AppCommandShortcut> shortcut, bool enabled,
                                           OrderAccess access = OrderAccess::PreserveExistingOrder,
                                           ArgumentsReader arguments = {}) const;
    AppCommandDescriptor registeredCommand(const QString &commandId, AppCommandMenu menu, int section, int order,
                                           QString title, std::optional<AppCommandShortcut> shortcut,
                                           bool enabled) const;

    /// The arguments of an application command, read when its item runs (asking the user if need be); none when
    /// it does not run.
    using AppArgumentsReader = std::function<std::optional<nlohmann::json>(const AppCommandState &)>;
    /// The item that runs the application's own command `commandId`, with or without an open space, with the
    /// arguments `arguments` reads (none: no arguments); disabled while the host does not offer the command.
    AppCommandDescriptor appCommand(const QString &commandId, AppCommandMenu menu,
                                    int section, int order, QString title,
                                    std::optional<AppCommandShortcut> shortcut, bool enabled,
                                    OrderAccess access = OrderAccess::PreserveExistingOrder,
                                    AppArgumentsReader arguments = {}) const;
    /// The item `id` that runs the application's command `commandId`; disabled unless `offered`.
    AppCommandDescriptor appCommand(AppCommandID id, const QString &commandId, bool offered, AppCommandMenu menu,
                                    int section, int order, QString title,
                                    std::optional<AppCommandShortcut> shortcut, bool enabled,
                                    OrderAccess access = OrderAccess::PreserveExistingOrder,
                                    AppArgumentsReader arguments = {}) const;

    /// An item whose canvas action depends on the selected target: `mapping` gives it, mapped again from the live
    /// target when the item runs. With `registered` the action runs that registered command (while the canvas still
    /// allows the action), and the command's availability is the item's.
    AppCommandDescriptor selectionCanvasCommand(AppCommandID id, AppCommandMenu menu, int section, int order,
                                                QString title, std::optional<AppCommandShortcut> shortcut,
                                                OrderAccess access, KindMapping mapping,
                                                RegisteredAction registered = nullptr) const;
    /// The same for the application's selection command `commandId`: the item takes its availability from the
    /// target's canvas action (and from the space command that carries it out, if any, which the item then names)
    /// and runs the application's command, which maps the live target again.
    AppCommandDescriptor selectionAppCommand(const QString &commandId, AppCommandMenu menu, int section, int order,
                                             QString title, std::optional<AppCommandShortcut> shortcut,
                                             OrderAccess access, KindMapping mapping,
                                             RegisteredAction registered = nullptr) const;
    AppCommandDescriptor renameCommand() const;
    AppCommandDescriptor exportCommand() const;
    /// One entry of the export submenu: the application's command "exportCards" over `scope` ("all", "selection"
    /// or "group"), asking the panels for the folder.
    AppCommandDescriptor exportItem(const char *scope, int order, QString title,
                                    std::optional<AppCommandShortcut> shortcut, bool enabled) const;
    /// "移到文件夹…": asks the panels for the folder, then moves the selection's files there.
    AppCommandDescriptor moveToDirectoryCommand() const;

    /// Why a verb the model carries out is off: no space open, the space's refusal of edits, the wrong kind of
    /// selection (`wrongTargetText`, a source text of the menus' catalogs), the canvas's refusal of `kind` in
    /// `actions`, or else the text model it needs.
    std::optional<QString> modelCommandReason(const QList<CanvasActionDescriptor> &actions, CanvasActionKind kind,
                                              bool rightTarget, const char *wrongTargetText) const;

    // Organize menu pieces.
    /// The entries of a rule submenu: the application's command `commandId`, one per dimension.
    QList<AppCommandDescriptor> dimensionCommands(const QString &commandId, bool enabled) const;
    QList<AppCommandDescriptor> alignmentChildren(bool multiCard, const QList<CanvasActionDescriptor> &current,
                                                  qsizetype selectedCount) const;
    QList<AppCommandDescriptor> layoutChildren() const;
    QList<AppCommandDescriptor> moveTargetChildren(bool enabled) const;
    QList<AppCommandDescriptor> destinationCommands() const;
    AppCommandDescriptor stowOrRestoreCommand() const;
    AppCommandDescriptor reviewPendingMovesCommand() const;

    std::shared_ptr<AppCommandHost> m_host;
    AppCommandPanelClient m_panels;
    AppCommandState m_state;
};

} // namespace zelvo
