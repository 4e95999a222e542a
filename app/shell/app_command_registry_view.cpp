// The view menu: the window's panels, associations, the review inbox, preview and compare, and zoom.

#include "app/shell/app_command_builder.h"
#include "app/shell/app_menu_localization.h"

namespace zelvo {

QList<AppCommandDescriptor> AppCommandBuilder::viewCommands() const
{
    const AppCommandSpaceState *open = space();
    const auto preserve = OrderAccess::PreserveExistingOrder;
    const auto menu = AppCommandMenu::View;
    const auto text = [](const char *source) { return AppMenuLocalization::text(source); };
    // The panels are the application's own commands.
    const auto plain = [&](const char *commandId, int section, int order, QString title,
                           std::optional<AppCommandShortcut> shortcut, bool enabled) {
        return appCommand(QString::fromLatin1(commandId), menu, section, order, std::move(title), shortcut, enabled);
    };
    QList<AppCommandDescriptor> result;

    const bool inspectorOpen = open && open->effectiveInspectorOpen;
    AppCommandDescriptor inspector = plain(
        "toggleInspector", 0, 0,
        inspectorOpen ? text(QT_TRANSLATE_NOOP("AppMenu", "隐藏详情")) : text(QT_TRANSLATE_NOOP("AppMenu", "显示详情")),
        AppCommandShortcut::commandOption(u'i'), open && open->canToggleInspector);
    if (open) {
        inspector.isOn = inspectorOpen;
        inspector.unavailableReason = open->inspectorToggleDisabledReason;
    }
    result.append(inspector);

    const bool docksFree = open && !open->isAuditDocked;
    const bool outlineShown = open && open->effectiveRightDock == RightDock::Outline;
    AppCommandDescriptor outline = plain(
        "toggleOutline", 0, 1,
        outlineShown ? text(QT_TRANSLATE_NOOP("AppMenu", "隐藏大纲")) : text(QT_TRANSLATE_NOOP("AppMenu", "显示大纲")),
        AppCommandShortcut::commandOption(u'0'), docksFree);
    outline.isOn = outlineShown;
    if (open)
        outline.unavailableReason = open->inspectorToggleDisabledReason;
    result.append(outline);

    const bool historyShown = open && open->effectiveRightDock == RightDock::History;
    AppCommandDescriptor history = plain(
        "toggleHistory", 0, 2,
        historyShown ? text(QT_TRANSLATE_NOOP("AppMenu", "隐藏历史")) : text(QT_TRANSLATE_NOOP("AppMenu", "显示历史")),
        AppCommandShortcut::command(u'y'), docksFree);
    history.isOn = historyShown;
    if (open)
        history.unavailableReason = open->inspectorToggleDisabledReason;
    result.append(history);

    const bool allAssociations = open && open->showAllAssociations;
    AppCommandDescriptor associations = registeredCommand(
        QStringLiteral("toggleShowAllAssociations"), menu, 0, 3,
        allAssociations ? text(QT_TRANSLATE_NOOP("AppMenu", "只显示所选的关联"))
                        : text(QT_TRANSLATE_NOOP("AppMenu", "显示所有关联")),
        {}, open != nullptr);
    if (open)
        associations.isOn = allAssociations;
    result.append(associations);

    result.append(plain("openReviewInbox", 1, 0, text(QT_TRANSLATE_NOOP("AppMenu", "显示新建议")), {},
                        open && open->canOpenReviewInbox));
    // Previewing and comparing the selected cards run their registered commands.
    result.append(selectionCanvasCommand(AppCommandID::registered(QStringLiteral("toggleCardPreview")), menu, 2, 0,
                                         text(QT_TRANSLATE_NOOP("AppMenu", "展开/收起预览")), {}, preserve,
                                         &previewActionKind, &previewCall));
    result.append(selectionCanvasCommand(AppCommandID::registered(QStringLiteral("compare")), menu, 2, 1,
                                         text(QT_TRANSLATE_NOOP("AppMenu", "并排对比")), {}, preserve,
                                         &compareActionKind, &compareCall));
    // The zoom steps are the canvas view's registered commands.
    result.append(registeredCommand(QStringLiteral("canvasView.zoomIn"), menu, 3, 0,
                                    text(QT_TRANSLATE_NOOP("AppMenu", "放大")), AppCommandShortcut::command(u'+'),
                                    open && open->canZoomIn));
    result.append(registeredCommand(QStringLiteral("canvasView.zoomOut"), menu, 3, 1,
                                    text(QT_TRANSLATE_NOOP("AppMenu", "缩小")), AppCommandShortcut::command(u'-'),
                                    open && open->canZoomOut));
    result.append(registeredCommand(QStringLiteral("canvasView.zoomReset"), menu, 3, 2,
                                    text(QT_TRANSLATE_NOOP("AppMenu", "实际大小")), AppCommandShortcut::command(u'0'),
                                    open != nullptr));
    return result;
}

} // namespace zelvo
