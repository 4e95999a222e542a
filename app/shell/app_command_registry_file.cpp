// The file menu: spaces, adding files, the selection's file actions, export and archive.

#include "app/shell/app_area_commands.h"
#include "app/shell/app_command_builder.h"
#include "app/shell/app_menu_localization.h"

#include <algorithm>

namespace zelvo {

using TargetKind = CanvasMenuTarget::Kind;

namespace {

/// The space open when the item runs, as the command's argument "space".
std::optional<nlohmann::json> openSpaceArgument(const AppCommandState &state)
{
    // Without a model or an open space there is no id to send, so the caller gets no arguments at
    // all rather than an object with an empty "space".
    if (!state.hasModel || !state.space)
        return std::nullopt;
    // The id goes through toStdString because the JSON library expects UTF-8, which that
    // conversion yields. The double braces build an object with the single key "space".
    return nlohmann::json{{"space", state.space->sessionId.toStdString()}};
}

QString shelfClosedText()
{
    // QT_TRANSLATE_NOOP only marks the literal for extraction and passes it on unchanged, so the
    // lookup happens on each call. Both shelf items take their text here and so give the same
    // reason.
    return AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "暂存架已关闭"));
}

/// The target as far as choosing a registered command needs it: without the ids of its cards, which only the call's
/// arguments take and which are many for a large selection.
CanvasMenuTarget withoutCardIds(const CanvasMenuTarget &target)
{
    // The ids are cleared in a copy, so the open space's own target keeps them. A call built from
    // the copy is good for its command id, not for its arguments.
    CanvasMenuTarget stripped = target;
    stripped.cardIds.clear();
    return stripped;
}

} // namespace

// The item starts disabled and takes its state from the open space: `mapping` turns the kind of
// target into a canvas action, and the matching entry of currentActions supplies enabled and
// reason. With no space, no mapped kind or no matching entry it stays disabled. The `registered`
// builder, where given, then names the command that carries the action out, and the host may still
// turn the item off.
AppCommandDescriptor AppCommandBuilder::selectionCanvasCommand(AppCommandID id, AppCommandMenu menu, int section,
                                                               int order, QString title,
                                                               std::optional<AppCommandShortcut> shortcut,
                                                               OrderAccess access, KindMapping mapping,
                                                               RegisteredAction registered) const
{
    AppCommandDescriptor descriptor = make(std::move(id), menu, section, order, std::move(title), shortcut, false,
                                           access);
    const AppCommandSpaceState *open = space();
    const std::optional<CanvasActionKind> kind = open ? mapping(open->target.kind) : std::nullopt;
    // `kind` has a value only when a space is open, so `open` can be dereferenced throughout this
    // block without another check.
    if (kind) {
        for (const CanvasActionDescriptor &action : open->currentActions) {
            if (action.kind == *kind) {
                // The tooltip is copied along with the flag, whether the action is enabled or not.
                // The loop stops at the first entry of this kind, so a later duplicate would have
                // no effect.
                descriptor.enabled = action.enabled;
                descriptor.unavailableReason = action.tooltip;
                break;
            }
        }
        // Only the command's id is wanted here: its arguments (every selected card's id) are built when it runs.
        const std::optional<RegisteredCall> call = registered ? registered(*kind, withoutCardIds(open->target))
                                                              : std::nullopt;
        if (call) {
            descriptor.commandId = call->commandId;
            // The host pointer is tested first because a registry may be built without one; the
            // operation then counts as not offered.
            requireOperation(descriptor, m_host && m_host->offersCommand(call->commandId));
            // The host's verdict comes last and can only restrict. No answer, or an available one,
            // leaves what the canvas said; an unavailable one disables the item and puts the
            // host's reason in place of the canvas tooltip.
            const std::optional<ActionAvailability> availability = m_host ? m_host->commandAvailability(call->commandId)
                                                                           : std::nullopt;
            if (availability && !availability->isAvailable()) {
                descriptor.enabled = false;
                descriptor.unavailableReason = availability->reason();
            }
        }
    }
    // The selection may have changed since the menu was built: the kind is mapped again from the live target.
    descriptor.perform = live([mapping, registered](AppCommandHost &host, const AppCommandState &state) {
        // The state passed in is the one at the moment of running, and the space may have been
        // closed since the menu was built. Nothing runs then.
        if (!state.hasModel || !state.space)
            return;
        const AppCommandSpaceState &open = *state.space;
        const std::optional<CanvasActionKind> liveKind = mapping(open.target.kind);
        // This time the whole target is passed, card ids included, since the arguments built here
        // are the ones sent to the host.
        const std::optional<RegisteredCall> call =
            liveKind && registered ? registered(*liveKind, open.target) : std::nullopt;
        // A call exists only if a live kind was mapped, so testing `call` first is what permits
        // `*liveKind` after it. The action must also still be enabled in the live list, or the
        // item does nothing.
        if (call && hasEnabled(open.currentActions, *liveKind))
            host.runCommand(call->commandId, call->arguments);
    });
    return descriptor;
}

// Reuses selectionCanvasCommand for the item's enabled state, reason and command id, then
// exchanges what it runs: the application's command `commandId` instead of the space's command.
// The id used for availability and the one that is run can therefore differ.
AppCommandDescriptor AppCommandBuilder::selectionAppCommand(const QString &commandId, AppCommandMenu menu,
                                                            int section, int order, QString title,
                                                            std::optional<AppCommandShortcut> shortcut,
                                                            OrderAccess access, KindMapping mapping,
                                                            RegisteredAction registered) const
{
    AppCommandDescriptor descriptor = selectionCanvasCommand(AppCommandID::registered(commandId), menu, section, order,
                                                             std::move(title), shortcut, access, mapping, registered);
    // An item whose action a space command carries out names that command: its availability is the item's.
    // Otherwise the application's command must be offered.
    if (descriptor.commandId.isEmpty()) {
        // Reached when no space command was found for the selection, as when no space is open and
        // so no kind could be mapped. The item then depends on the host offering `commandId`
        // itself.
        descriptor.commandId = commandId;
        requireOperation(descriptor, offers(commandId));
    }
    // This assignment must follow selectionCanvasCommand, which has already set its own perform.
    // The live state is ignored here and the arguments are an empty object, so the selection is
    // not sent along.
    descriptor.perform = live([commandId](AppCommandHost &host, const AppCommandState &) {
        host.runAppCommand(commandId, nlohmann::json::object());
    });
    return descriptor;
}

// Builds a submenu of three ways to rename. The parent is enabled with any open space, even while
// its entries are disabled, so that they can be seen together with their reasons.
AppCommandDescriptor AppCommandBuilder::renameCommand() const
{
    const AppCommandSpaceState *open = space();
    const auto create = OrderAccess::CreateOrder;
    // True only with a space open, so the conditions below that start with `canBegin &&` may
    // follow `open` without testing it again.
    const bool canBegin = open && open->canBeginRename;
    const QList<CanvasActionDescriptor> current = open ? open->currentActions : QList<CanvasActionDescriptor>{};
    const bool severalCards = open && open->target.kind == TargetKind::MultiCard;

    // Each item runs the space's request that the canvas's item of the same verb runs, and is offered while the
    // canvas offers that verb for the selection.
    const AppCommandMenu file = AppCommandMenu::File;
    // Exactly one selected card is required: with none or two the item is off. The count and the
    // canvas action are checked again when it runs, because the selection may have changed in
    // between.
    AppCommandDescriptor manual = registeredCommand(
        AppCommandID::registered(QStringLiteral("requestManualRename")), QStringLiteral("requestManualRename"),
        file, 0, 0, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "重命名…")), {},
        canBegin && open->selectedCardIds.size() == 1 && open->canRenameSelectedCard
            && hasEnabled(current, CanvasActionKind::RenameCard),
        create, [](const AppCommandSpaceState &live) -> std::optional<nlohmann::json> {
            // One card of the live selection, or nothing.
            if (live.selectedCardIds.size() != 1 || !hasEnabled(live.currentActions, CanvasActionKind::RenameCard))
                return std::nullopt;
            // The size was just found to be 1, so the first element exists.
            return nlohmann::json{{"card", live.selectedCardIds.cbegin()->toStdString()}};
        });
    // The selected cards of the moment the item runs.
    const auto selectedCards = [](const AppCommandSpaceState &live) -> std::optional<nlohmann::json> {
        // Sorting makes the argument depend on which cards are selected and not on the order in
        // which the container yields them. Unlike the single rename, an empty selection is not
        // turned away here; its list is passed on.
        QStringList ids(live.selectedCardIds.cbegin(), live.selectedCardIds.cend());
        ids.sort();
        return nlohmann::json{{"cards", jsonIds(ids)}};
    };
    // The canvas action counts only for a selection of several cards. With one card, a group or
    // nothing selected, canBegin alone decides; with three cards selected, RenameByTemplate must
    // be enabled too.
    AppCommandDescriptor templated = registeredCommand(
        AppCommandID::registered(QStringLiteral("requestTemplateRename")), QStringLiteral("requestTemplateRename"),
        file, 0, 1, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "批量重命名…")), {},
        canBegin && (!severalCards || hasEnabled(current, CanvasActionKind::RenameByTemplate)), create, selectedCards);
    // With cards selected, the canvas's own "AI 重命名" of the selection decides (it also knows a card whose file
    // cannot be renamed, and a docked review).
    const bool cardTarget = open && (open->target.kind == TargetKind::SingleCard || severalCards);
    // Two conditions hold for any target, canBegin and isSmartRenameAvailable. RenameSmart is
    // asked for in addition only when the target is one or several cards; for a group or the bare
    // canvas it is not consulted.
    AppCommandDescriptor smart = registeredCommand(
        AppCommandID::registered(QStringLiteral("requestSmartRename")), QStringLiteral("requestSmartRename"),
        file, 0, 2, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "AI 重命名")), {},
        canBegin && open->isSmartRenameAvailable
            && (!cardTarget || hasEnabled(current, CanvasActionKind::RenameSmart)),
        create, selectedCards);
    // Renaming by the model says why it is off, as the canvas says it for the selected cards.
    if (!smart.enabled)
        smart.unavailableReason = modelCommandReason(current, CanvasActionKind::RenameSmart, true, nullptr);

    AppCommandDescriptor rename = make(AppCommandID::submenu(QStringLiteral("rename")), AppCommandMenu::File, 2, 0,
                                       AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "重命名")), {},
                                       open != nullptr, create);
    rename.children = {manual, templated, smart};
    // The submenu needs at least one entry whose command the host offers. The children must be in
    // place before this test, since any_of over an empty list is false and would count as nothing
    // offered.
    requireOperation(rename, std::any_of(rename.children.cbegin(), rename.children.cend(),
                                         [this](const AppCommandDescriptor &child) {
                                             return m_host && m_host->offersCommand(child.commandId);
                                         }));
    return rename;
}

// The three scopes share one command and differ in the variant part of the id and in the "scope"
// argument. `scope` is captured as a bare pointer and read when the item runs, so it must point to
// storage that lasts, such as the string literals exportCommand passes.
AppCommandDescriptor AppCommandBuilder::exportItem(const char *scope, int order, QString title,
                                                  std::optional<AppCommandShortcut> shortcut, bool enabled) const
{
    const QString commandId = QStringLiteral("exportCards");
    // The folder is asked for only while the scope still has cards; the command reads the state again after the
    // modal panel has answered.
    return appCommand(AppCommandID::registered(commandId, QString::fromLatin1(scope)), commandId,
                      offers(commandId), AppCommandMenu::File, 0, order, std::move(title), shortcut,
                      enabled, OrderAccess::PreserveExistingOrder,
                      [panels = m_panels, scope](const AppCommandState &state) -> std::optional<nlohmann::json> {
                          // Checked before the panel opens, so nobody is asked for a folder when
                          // the scope has become empty since the menu was built.
                          if (!exportScopeCards(state, QString::fromLatin1(scope)))
                              return std::nullopt;
                          const std::optional<QUrl> root = panels.chooseExportRoot();
                          if (!root || !root->isLocalFile())
                              return std::nullopt;
                          return nlohmann::json{{"scope", scope}, {"root", root->toLocalFile().toStdString()}};
                      });
}

AppCommandDescriptor AppCommandBuilder::exportCommand() const
{
    const AppCommandSpaceState *open = space();
    // `writable` implies an open space, which is why the group entry below may use `open` directly
    // after it. The selection entry goes by canExportSelectedCards and so tests `open` itself.
    const bool writable = open && !open->isArchived;
    AppCommandDescriptor all = exportItem("all", 0, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "导出全部")),
                                          {}, writable);
    AppCommandDescriptor selection =
        exportItem("selection", 1, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "导出所选")),
                   AppCommandShortcut::command(u'e'), open && open->canExportSelectedCards);
    // has_value asks whether a group's member list is present, not whether it holds cards; an
    // empty list would still enable the entry. The check for cards is made when the item runs.
    AppCommandDescriptor group =
        exportItem("group", 2, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "导出当前组")), {},
                   writable && open->selectedGroupMemberCardIds.has_value());

    AppCommandDescriptor parent = make(AppCommandID::submenu(QStringLiteral("export")), AppCommandMenu::File, 2, 1,
                                       AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "导出")), {}, writable,
                                       OrderAccess::PreserveExistingOrder);
    parent.children = {all, selection, group};
    // One check on the parent is enough for the whole submenu, because its three entries run the
    // same command.
    requireOperation(parent, offers(QStringLiteral("exportCards")));
    return parent;
}

AppCommandDescriptor AppCommandBuilder::moveToDirectoryCommand() const
{
    const QString commandId = QStringLiteral("moveToDirectory");
    // Taken from here are the enabled state, the reason and the command id. The perform that comes
    // with it is replaced below, as it would send an empty object without the folder.
    AppCommandDescriptor descriptor = selectionAppCommand(
        commandId, AppCommandMenu::File, 3, 0, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "移到文件夹…")),
        {}, OrderAccess::CreateOrder, &moveToDirectoryKind, &moveToDirectoryCall);
    // The folder is asked for only while the live selection can still move; the panel is modal, so the command
    // reads the state again once it has answered.
    descriptor.perform = live([commandId, panels = m_panels](AppCommandHost &host, const AppCommandState &state) {
        if (!state.hasModel || !state.space)
            return;
        // The kind is mapped from the live target, so a selection that has changed to something
        // that cannot move ends here, before any panel is shown.
        const std::optional<CanvasActionKind> kind = moveToDirectoryKind(state.space->target.kind);
        if (!kind || !hasEnabled(state.space->currentActions, *kind))
            return;
        const std::optional<QUrl> folder = panels.chooseMoveDirectory();
        if (!folder || !folder->isLocalFile())
            return;
        // Only the folder is sent. The command finds the cards to move by itself, from the state
        // after the panel has closed.
        host.runAppCommand(commandId, nlohmann::json{{"directory", folder->toLocalFile().toStdString()}});
    });
    return descriptor;
}

// The entries are appended in the sequence of their section and order numbers, from 0/0 to 4/2. A
// new item needs numbers that agree with its place, since the registry sorts by them.
QList<AppCommandDescriptor> AppCommandBuilder::fileCommands() const
{
    const AppCommandSpaceState *open = space();
    const auto create = OrderAccess::CreateOrder;
    const auto preserve = OrderAccess::PreserveExistingOrder;
    const auto menu = AppCommandMenu::File;
    QList<AppCommandDescriptor> result;

    // Needs a model but no open space. If a space is open, it must not be placing incoming files;
    // an archived space does not prevent creating another.
    AppCommandDescriptor newWorkspace = appCommand(
        QStringLiteral("newWorkspace"), menu, 0, 0,
        AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "新建空间…")), AppCommandShortcut::command(u'n'),
        hasModel() && (!open || !open->isIngestPlacementInFlight), create,
        [panels = m_panels](const AppCommandState &state) -> std::optional<nlohmann::json> {
            if (!state.hasModel)
                return std::nullopt;
            const std::optional<QUrl> source = panels.chooseWorkspaceSource();
            if (!source)
                return std::nullopt;
            // The source travels as a URL in percent-encoded form, so a blank in a name becomes
            // %20. This differs from the export and move folders, which are sent as local paths.
            return nlohmann::json{{"source", source->toString(QUrl::FullyEncoded).toStdString()}};
        });
    newWorkspace.unavailableReason = m_state.orderChangeUnavailableReason;
    result.append(std::move(newWorkspace));

    // The host asks for the files itself: its panel is window-modal and answers later, so the menu does not wait
    // on it, and the answer goes to the space only while that space is still open.
    AppCommandDescriptor addFiles = appCommand(QStringLiteral("addFiles"), menu, 0, 1,
                                               AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "添加文件…")),
                                               AppCommandShortcut::commandOption(u'a'),
                                               open && !open->orderChangeRefusal.has_value(), create);
    addFiles.unavailableReason = m_state.orderChangeUnavailableReason;
    result.append(std::move(addFiles));

    // The panel is modal: the shelf may have been switched off meanwhile, and then the command drops the files.
    AppCommandDescriptor addToShelf = appCommand(
        QStringLiteral("addToShelf"), menu, 0, 2,
        AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "添加文件到暂存架…")), {},
        hasModel() && m_state.canImportToShelf, create,
        [panels = m_panels](const AppCommandState &state) -> std::optional<nlohmann::json> {
            if (!state.hasModel)
                return std::nullopt;
            // Started as an explicit array because a default JSON value is null. If the panel
            // yields no files, the command still receives an empty list.
            nlohmann::json files = nlohmann::json::array();
            for (const QUrl &file : panels.chooseFiles())
                files.push_back(file.toString(QUrl::FullyEncoded).toStdString());
            return nlohmann::json{{"files", std::move(files)}};
        });
    // A shelf that is switched off is named before files being placed, so when both apply the
    // first is shown. Without a model neither text is set.
    if (hasModel() && !m_state.shelfFeatureEnabled)
        addToShelf.unavailableReason = shelfClosedText();
    else if (hasModel() && open && open->isIngestPlacementInFlight)
        addToShelf.unavailableReason = m_state.orderChangeUnavailableReason;
    result.append(std::move(addToShelf));

    AppCommandDescriptor showShelf = appCommand(QStringLiteral("showShelf"), menu, 0, 3,
                                                AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "显示暂存架")),
                                                {}, hasModel() && m_state.shelfFeatureEnabled, preserve);
    if (hasModel() && !m_state.shelfFeatureEnabled)
        showShelf.unavailableReason = shelfClosedText();
    result.append(std::move(showShelf));

    // No call builder is handed over for this item, so it is checked against the application's own
    // "open" command rather than one of the space's.
    result.append(selectionAppCommand(QStringLiteral("open"), menu, 1, 0,
                                      AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "打开")),
                                      AppCommandShortcut::command(u'o'), preserve,
                                      &openActionKind));
    result.append(selectionAppCommand(QStringLiteral("revealInFinder"), menu, 1, 1,
                                      AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "在 Finder 中显示")), {},
                                      preserve, &revealActionKind));
    result.append(renameCommand());
    result.append(exportCommand());
    result.append(moveToDirectoryCommand());
    result.append(selectionAppCommand(QStringLiteral("removeFromSpace"), menu, 3, 1,
                                      AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "移出空间")), {}, create,
                                      &removeActionKind, &removeCall));
    result.append(selectionAppCommand(QStringLiteral("trash"), menu, 3, 2,
                                      AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "移到废纸篓")),
                                      AppCommandShortcut::commandDelete(), create, &trashActionKind));

    // The space id is read by openSpaceArgument when the item runs, so the command applies to the
    // space open then, even if another was open when the menu was built.
    AppCommandDescriptor edit = appCommand(QStringLiteral("editWorkspace"), menu, 4, 0,
                                           AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "空间设置…")), {},
                                           open && !open->isIngestPlacementInFlight, create, &openSpaceArgument);
    edit.unavailableReason = m_state.orderChangeUnavailableReason;
    result.append(std::move(edit));
    result.append(appCommand(QStringLiteral("archiveWorkspace"), menu, 4, 1,
                             AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "归档此空间")), {},
                             open && !open->isArchived, preserve, &openSpaceArgument));
    // Needs only a model: the archived spaces can be listed with no space open.
    result.append(appCommand(QStringLiteral("archivedSpaces"), menu, 4, 2,
                             AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "已归档空间…")), {}, hasModel(),
                             preserve));
    return result;
}

} // namespace zelvo
