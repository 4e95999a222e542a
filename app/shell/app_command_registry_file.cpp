// The file menu: spaces, adding files, the selection's file actions, export and archive.

#include "app/shell/app_area_commands.h"
#include "app/shell/app_command_builder.h"
#include "app/shell/app_menu_localization.h"

namespace zelvo {

using Case = AppCommandID::Case;
using TargetKind = CanvasMenuTarget::Kind;

namespace {

std::optional<CanvasActionKind> moveToDirectoryKind(TargetKind target)
{
    switch (target) {
    case TargetKind::SingleCard:
    case TargetKind::MultiCard: return CanvasActionKind::MoveToDirectory;
    case TargetKind::Group: return CanvasActionKind::MoveMembersToDirectory;
    default: return std::nullopt;
    }
}

std::optional<CanvasActionKind> trashKind(TargetKind target)
{
    switch (target) {
    case TargetKind::SingleCard:
    case TargetKind::MultiCard: return CanvasActionKind::Trash;
    case TargetKind::Group: return CanvasActionKind::TrashMembers;
    default: return std::nullopt;
    }
}

QString shelfClosedText()
{
    return AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "暂存架已关闭"));
}

} // namespace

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
    if (kind) {
        for (const CanvasActionDescriptor &action : open->currentActions) {
            if (action.kind == *kind) {
                descriptor.enabled = action.enabled;
                descriptor.unavailableReason = action.tooltip;
                break;
            }
        }
        const std::optional<RegisteredCall> call = registered ? registered(*kind, open->target) : std::nullopt;
        if (call) {
            descriptor.commandId = call->commandId;
            requireOperation(descriptor, m_host && m_host->offersCommand(call->commandId));
            const std::optional<ActionAvailability> availability = m_host ? m_host->commandAvailability(call->commandId)
                                                                           : std::nullopt;
            if (availability && !availability->isAvailable()) {
                descriptor.enabled = false;
                descriptor.unavailableReason = availability->reason();
            }
        } else {
            requireOperation(descriptor, offers(AppOperation::CanvasAction, kind));
        }
    }
    // The selection may have changed since the menu was built: the kind is mapped again from the live target.
    descriptor.perform = live([mapping, registered](AppCommandHost &host, const AppCommandState &state) {
        if (!state.hasModel || !state.space)
            return;
        const AppCommandSpaceState &open = *state.space;
        const std::optional<CanvasActionKind> liveKind = mapping(open.target.kind);
        if (!liveKind)
            return;
        const std::optional<RegisteredCall> call = registered ? registered(*liveKind, open.target) : std::nullopt;
        if (!call) {
            host.run({.operation = AppOperation::CanvasAction, .kind = liveKind});
            return;
        }
        if (hasEnabled(open.currentActions, *liveKind))
            host.runCommand(call->commandId, call->arguments);
    });
    return descriptor;
}

AppCommandDescriptor AppCommandBuilder::selectionAppCommand(const QString &commandId, AppCommandMenu menu,
                                                            int section, int order, QString title,
                                                            std::optional<AppCommandShortcut> shortcut,
                                                            OrderAccess access, KindMapping mapping,
                                                            RegisteredAction registered) const
{
    AppCommandDescriptor descriptor = selectionCanvasCommand(AppCommandID::registered(commandId), menu, section, order,
                                                             std::move(title), shortcut, access, mapping, registered);
    // An item whose action a space command carries out names that command: its availability is the item's.
    if (descriptor.commandId.isEmpty())
        descriptor.commandId = commandId;
    descriptor.perform = live([commandId](AppCommandHost &host, const AppCommandState &state) {
        runAppCommand(commandId, host, state, nlohmann::json::object());
    });
    return descriptor;
}

AppCommandDescriptor AppCommandBuilder::renameCommand() const
{
    const AppCommandSpaceState *open = space();
    const auto create = OrderAccess::CreateOrder;
    const bool canBegin = open && open->canBeginRename;

    const AppCommandMenu file = AppCommandMenu::File;
    AppCommandDescriptor manual = appCommand(QStringLiteral("manualRename"), AppOperation::ManualRename, file, 0, 0,
                                             AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "重命名…")), {},
                                             canBegin && open->selectedCardIds.size() == 1
                                                 && open->canRenameSelectedCard,
                                             create);
    AppCommandDescriptor templated = appCommand(QStringLiteral("templateRename"), AppOperation::TemplateRename, file,
                                                0, 1,
                                                AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "批量重命名…")),
                                                {}, canBegin, create);
    AppCommandDescriptor smart = appCommand(QStringLiteral("smartRename"), AppOperation::SmartRename, file, 0, 2,
                                            AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "AI 重命名")), {},
                                            canBegin && open->isSmartRenameAvailable, create);

    AppCommandDescriptor rename = make(AppCommandID::submenu(QStringLiteral("rename")), AppCommandMenu::File, 2, 0,
                                       AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "重命名")), {},
                                       open != nullptr, create);
    rename.children = {manual, templated, smart};
    requireOperation(rename, offers(AppOperation::ManualRename) || offers(AppOperation::TemplateRename)
                                 || offers(AppOperation::SmartRename));
    return rename;
}

std::function<void()> AppCommandBuilder::exportAction(ExportScopeReader scope) const
{
    return live([panels = m_panels, scope = std::move(scope)](AppCommandHost &host, const AppCommandState &state) {
        if (!state.hasModel || !state.space || state.space->isArchived)
            return;
        const std::optional<ExportScope> cards = scope(*state.space);
        if (!cards)
            return;
        const std::optional<QUrl> root = panels.chooseExportRoot();
        if (!root)
            return;
        const std::optional<QHash<QString, QString>> names = host.suggestedSubdirNames(cards->cardIds, *root);
        if (!names)
            return;
        host.run({.operation = AppOperation::ExportCards,
                  .cardIds = cards->cardIds,
                  .urls = {*root},
                  .subdirNames = *names});
    });
}

AppCommandDescriptor AppCommandBuilder::exportCommand() const
{
    const AppCommandSpaceState *open = space();
    const auto preserve = OrderAccess::PreserveExistingOrder;
    const bool writable = open && !open->isArchived;
    const bool offered = offers(AppOperation::ExportCards);

    AppCommandDescriptor all = make(Case::ExportAll, AppCommandMenu::File, 0, 0,
                                    AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "导出全部")), {}, writable,
                                    preserve);
    all.perform = exportAction([](const AppCommandSpaceState &) { return std::optional(ExportScope{}); });
    AppCommandDescriptor selection = make(Case::ExportSelection, AppCommandMenu::File, 0, 1,
                                          AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "导出所选")),
                                          AppCommandShortcut::command(u'e'), open && open->canExportSelectedCards,
                                          preserve);
    selection.perform = exportAction(
        [](const AppCommandSpaceState &space) { return std::optional(ExportScope{space.selectedCardIds}); });
    AppCommandDescriptor group = make(Case::ExportCurrentGroup, AppCommandMenu::File, 0, 2,
                                      AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "导出当前组")), {},
                                      writable && open->selectedGroupMemberCardIds.has_value(), preserve);
    // When the group selection is gone by the time of the click there is no group to export; exporting the whole
    // space instead would surprise the user.
    group.perform = exportAction([](const AppCommandSpaceState &space) -> std::optional<ExportScope> {
        if (!space.selectedGroupMemberCardIds)
            return std::nullopt;
        return ExportScope{space.selectedGroupMemberCardIds};
    });
    for (AppCommandDescriptor *child : {&all, &selection, &group})
        requireOperation(*child, offered);

    AppCommandDescriptor parent = make(Case::Export, AppCommandMenu::File, 2, 1,
                                       AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "导出")), {}, writable,
                                       preserve);
    parent.children = {all, selection, group};
    requireOperation(parent, offered);
    return parent;
}

QList<AppCommandDescriptor> AppCommandBuilder::fileCommands() const
{
    const AppCommandSpaceState *open = space();
    const auto create = OrderAccess::CreateOrder;
    const auto preserve = OrderAccess::PreserveExistingOrder;
    const auto menu = AppCommandMenu::File;
    QList<AppCommandDescriptor> result;

    AppCommandDescriptor newWorkspace = appCommand(
        QStringLiteral("newWorkspace"), AppOperation::NewWorkspace, menu, 0, 0,
        AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "新建空间…")), AppCommandShortcut::command(u'n'),
        hasModel() && (!open || !open->isIngestPlacementInFlight), create,
        [panels = m_panels](const AppCommandState &state) -> std::optional<nlohmann::json> {
            if (!state.hasModel)
                return std::nullopt;
            const std::optional<QUrl> source = panels.chooseWorkspaceSource();
            if (!source)
                return std::nullopt;
            return nlohmann::json{{"source", source->toString(QUrl::FullyEncoded).toStdString()}};
        });
    newWorkspace.unavailableReason = m_state.orderChangeUnavailableReason;
    result.append(newWorkspace);

    // The host asks for the files itself: its panel is window-modal and answers later, so the menu does not wait
    // on it, and the answer goes to the space only while that space is still open.
    AppCommandDescriptor addFiles = appCommand(QStringLiteral("addFiles"), AppOperation::AddFiles, menu, 0, 1,
                                               AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "添加文件…")),
                                               AppCommandShortcut::commandOption(u'a'),
                                               open && !open->orderChangeRefusal.has_value(), create);
    addFiles.unavailableReason = m_state.orderChangeUnavailableReason;
    result.append(addFiles);

    // The panel is modal: the shelf may have been switched off meanwhile, and then the command drops the files.
    AppCommandDescriptor addToShelf = appCommand(
        QStringLiteral("addToShelf"), AppOperation::AddToShelf, menu, 0, 2,
        AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "添加文件到暂存架…")), {},
        hasModel() && m_state.canImportToShelf, create,
        [panels = m_panels](const AppCommandState &state) -> std::optional<nlohmann::json> {
            if (!state.hasModel)
                return std::nullopt;
            nlohmann::json files = nlohmann::json::array();
            for (const QUrl &file : panels.chooseFiles())
                files.push_back(file.toString(QUrl::FullyEncoded).toStdString());
            return nlohmann::json{{"files", std::move(files)}};
        });
    if (hasModel() && !m_state.shelfFeatureEnabled)
        addToShelf.unavailableReason = shelfClosedText();
    else if (hasModel() && open && open->isIngestPlacementInFlight)
        addToShelf.unavailableReason = m_state.orderChangeUnavailableReason;
    result.append(addToShelf);

    AppCommandDescriptor showShelf = appCommand(QStringLiteral("showShelf"), AppOperation::ShowShelf, menu, 0, 3,
                                                AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "显示暂存架")),
                                                {}, hasModel() && m_state.shelfFeatureEnabled, preserve);
    if (hasModel() && !m_state.shelfFeatureEnabled)
        showShelf.unavailableReason = shelfClosedText();
    result.append(showShelf);

    result.append(selectionAppCommand(QStringLiteral("open"), menu, 1, 0,
                                      AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "打开")),
                                      AppCommandShortcut::command(u'o'), preserve,
                                      &openActionKind));
    result.append(selectionAppCommand(QStringLiteral("revealInFinder"), menu, 1, 1,
                                      AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "在 Finder 中显示")), {},
                                      preserve, &revealActionKind));
    result.append(renameCommand());
    result.append(exportCommand());
    result.append(selectionCanvasCommand(Case::MoveToDirectory, menu, 3, 0,
                                         AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "移到文件夹…")), {},
                                         create, &moveToDirectoryKind));
    result.append(selectionAppCommand(QStringLiteral("removeFromSpace"), menu, 3, 1,
                                      AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "移出空间")), {}, create,
                                      &removeActionKind, &removeCall));
    result.append(selectionCanvasCommand(Case::Trash, menu, 3, 2,
                                         AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "移到废纸篓")),
                                         AppCommandShortcut::commandDelete(), create,
                                         &trashKind));

    AppCommandDescriptor edit = appCommand(QStringLiteral("editWorkspace"), AppOperation::EditWorkspace, menu, 4, 0,
                                           AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "空间设置…")), {},
                                           open && !open->isIngestPlacementInFlight, create);
    edit.unavailableReason = m_state.orderChangeUnavailableReason;
    result.append(edit);
    result.append(appCommand(QStringLiteral("archiveWorkspace"), AppOperation::ArchiveWorkspace, menu, 4, 1,
                             AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "归档此空间")), {},
                             open && !open->isArchived, preserve));
    result.append(appCommand(QStringLiteral("archivedSpaces"), AppOperation::ShowArchivedSpaces, menu, 4, 2,
                             AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "已归档空间…")), {}, hasModel(),
                             preserve));
    return result;
}

} // namespace zelvo
