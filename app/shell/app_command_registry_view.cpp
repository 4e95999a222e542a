// The view menu: the window's panels, associations, the review inbox, preview and compare, and zoom.

#include "app/shell/app_command_builder.h"
#include "app/shell/app_menu_localization.h"

namespace zelvo {

// Reads the open space once and builds the menu in order: panels in section 0, the review inbox in
// 1, card commands in 2 and zoom in 3. The pointer is null while no space is open; every command
// is still appended then, but disabled, because each enabling condition tests the pointer first.
// Keep that test in front of each read of the state.
QList<AppCommandDescriptor> AppCommandBuilder::viewCommands() const
{
    const AppCommandSpaceState *open = space();
    const auto preserve = OrderAccess::PreserveExistingOrder;
    const auto menu = AppCommandMenu::View;
    // QT_TRANSLATE_NOOP only marks a literal for extraction and yields it unchanged, so titles
    // have to pass through this lookup at run time to appear translated.
    const auto text = [](const char *source) { return AppMenuLocalization::text(source); };
    // The panels are the application's own commands.
    const auto plain = [&](const char *commandId, int section, int order, QString title,
                           std::optional<AppCommandShortcut> shortcut, bool enabled) {
        return appCommand(QString::fromLatin1(commandId), menu, section, order, std::move(title), shortcut, enabled);
    };
    QList<AppCommandDescriptor> result;

    // One flag drives both title and check state: while the inspector is open, the title offers
    // hiding it and the command is on.
    const bool inspectorOpen = open && open->effectiveInspectorOpen;
    AppCommandDescriptor inspector = plain(
        "toggleInspector", 0, 0,
        inspectorOpen ? text(QT_TRANSLATE_NOOP("AppMenu", "隐藏详情")) : text(QT_TRANSLATE_NOOP("AppMenu", "显示详情")),
        AppCommandShortcut::commandOption(u'i'), open && open->canToggleInspector);
    // Without a space, the check state and the reason stay as appCommand left them, whereas
    // outline and history below are set to off explicitly.
    if (open) {
        inspector.isOn = inspectorOpen;
        inspector.unavailableReason = open->inspectorToggleDisabledReason;
    }
    result.append(std::move(inspector));

    // False both without a space and while the audit is docked, so either case disables outline
    // and history together.
    const bool docksFree = open && !open->isAuditDocked;
    // The right dock holds a single value, so at most one of outline and history is on: with
    // RightDock::Outline this is true and historyShown below is false.
    const bool outlineShown = open && open->effectiveRightDock == RightDock::Outline;
    AppCommandDescriptor outline = plain(
        "toggleOutline", 0, 1,
        outlineShown ? text(QT_TRANSLATE_NOOP("AppMenu", "隐藏大纲")) : text(QT_TRANSLATE_NOOP("AppMenu", "显示大纲")),
        AppCommandShortcut::commandOption(u'0'), docksFree);
    outline.isOn = outlineShown;
    if (open)
        outline.unavailableReason = open->inspectorToggleDisabledReason;
    result.append(std::move(outline));

    const bool historyShown = open && open->effectiveRightDock == RightDock::History;
    AppCommandDescriptor history = plain(
        "toggleHistory", 0, 2,
        historyShown ? text(QT_TRANSLATE_NOOP("AppMenu", "隐藏历史")) : text(QT_TRANSLATE_NOOP("AppMenu", "显示历史")),
        AppCommandShortcut::command(u'y'), docksFree);
    history.isOn = historyShown;
    if (open)
        history.unavailableReason = open->inspectorToggleDisabledReason;
    result.append(std::move(history));

    // While all associations are shown, the command is on and its title offers narrowing to the
    // selected ones. Only an open space is needed to enable it.
    const bool allAssociations = open && open->showAllAssociations;
    AppCommandDescriptor associations = registeredCommand(
        QStringLiteral("toggleShowAllAssociations"), menu, 0, 3,
        allAssociations ? text(QT_TRANSLATE_NOOP("AppMenu", "只显示所选的关联"))
                        : text(QT_TRANSLATE_NOOP("AppMenu", "显示所有关联")),
        {}, open != nullptr);
    if (open)
        associations.isOn = allAssociations;
    result.append(std::move(associations));

    result.append(plain("openReviewInbox", 1, 0, text(QT_TRANSLATE_NOOP("AppMenu", "显示新建议")), {},
                        open && open->canOpenReviewInbox));
    // Previewing and comparing the selected cards run their registered commands, titled as the commands name
    // themselves.
    const auto selection = [&](const QString &commandId, int order, KindMapping mapping, RegisteredAction call) {
        // Title and shortcut are looked up by the bare id, while the command itself carries the id
        // made by AppCommandID::registered.
        return selectionCanvasCommand(AppCommandID::registered(commandId), menu, 2, order, registeredTitle(commandId),
                                      registeredShortcut(commandId), preserve, mapping, call);
    };
    result.append(selection(QStringLiteral("toggleCardPreview"), 0, &previewActionKind, &previewCall));
    result.append(selection(QStringLiteral("compare"), 1, &compareActionKind, &compareCall));
    // The quick preview of the selected cards' files, as Space opens it on the canvas (the key stays the canvas's:
    // held down, Space pans).
    const QString quickLook = QStringLiteral("quickLook");
    // Cards must be selected and no group: three cards enable the command, three cards plus a
    // selected group do not. The callback below repeats this test and has to stay in step with it.
    const bool cardsSelected = open && !open->selectedCardIds.isEmpty() && !open->selectedGroupId;
    result.append(registeredCommand(AppCommandID::registered(quickLook), quickLook, menu, 2, 2,
                                    registeredTitle(quickLook), {}, cardsSelected, preserve,
                                    [](const AppCommandSpaceState &live) -> std::optional<nlohmann::json> {
                                        // Tested again on the state handed in at the call, since
                                        // the selection may differ from the one the menu was built
                                        // with. Returning nullopt gives no arguments at all
                                        // instead of an empty card list.
                                        if (live.selectedCardIds.isEmpty() || live.selectedGroupId)
                                            return std::nullopt;
                                        // QSet has no defined iteration order; sorting makes the
                                        // same selection always give the same arguments, so cards
                                        // b and a are passed as a, b.
                                        QStringList ids(live.selectedCardIds.cbegin(), live.selectedCardIds.cend());
                                        ids.sort();
                                        return nlohmann::json{{"cards", jsonIds(ids)}};
                                    }));
    // The zoom steps are the canvas view's registered commands.
    const auto zoom = [&](const QString &commandId, int order, bool enabled) {
        return registeredCommand(commandId, menu, 3, order, registeredTitle(commandId), registeredShortcut(commandId),
                                 enabled);
    };
    // Zooming in and out each follow their own flag, so one can be disabled while the other still
    // works; resetting needs only an open space.
    result.append(zoom(QStringLiteral("canvasView.zoomIn"), 0, open && open->canZoomIn));
    result.append(zoom(QStringLiteral("canvasView.zoomOut"), 1, open && open->canZoomOut));
    result.append(zoom(QStringLiteral("canvasView.zoomReset"), 2, open != nullptr));
    return result;
}

} // namespace zelvo
