/*
 * Builds the canvas's context menu and carries out what is chosen in it. A context-menu event on
 * the viewport is turned into a target by hit testing, which may also change the selection; the
 * target's descriptors become items, each holding a box that says what to do and to what. After
 * the menu closes, trigger() tells the box types apart and dispatch() routes by the kind of
 * target, mostly to named commands with JSON arguments on the view's delegate. The delegate is
 * held weakly, so it is locked anew wherever it is needed.
 */
#include "kit/canvas_view/canvas_context_menu.h"
#include "kit/canvas_view/folder_picker_dialog.h"

#include "kit/base/child_environment.h"
#include "kit/canvas_interaction/app_command_shortcut.h"
#include "kit/canvas_interaction/canvas_alignment.h"
#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/canvas_interaction/file_open_policy.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_stack_browse.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zelvo {

namespace {

using Kind = CanvasActionKind;

nlohmann::json contextMenuJsonIds(const QStringList &ids)
{
    // Started as an explicit array, so that an empty list becomes [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const QString &id : ids)
        list.push_back(id.toStdString());
    return list;
}

/// "performGroupLayout" for one of the group's layout items.
nlohmann::json contextMenuLayoutArguments(const QString &groupId, const GroupLayoutAction &action)
{
    nlohmann::json arguments{{"group", groupId.toStdString()}};
    switch (action.kind) {
    case GroupLayoutAction::Kind::Arrange:
        arguments["action"] = "arrange";
        // An arrange action that carries no rule is sent as the compact one.
        arguments["rule"] =
            arrangementRuleRawValue(action.rule.value_or(GroupRecord::ArrangementRule::Compact)).toStdString();
        break;
    case GroupLayoutAction::Kind::ToggleAutomatic: arguments["action"] = "toggleAutomatic"; break;
    case GroupLayoutAction::Kind::Fit: arguments["action"] = "fit"; break;
    }
    return arguments;
}

nlohmann::json contextMenuJsonPoint(QPointF point)
{
    return nlohmann::json::array({point.x(), point.y()});
}

/// One top-level entry of the menu before it is sorted: its segment, its order and its item.
struct ContextMenuEntry
{
    CanvasMenuSegment segment;
    int order;
    QAction *action;
};

/// The context menu: enabled destructive items are drawn in the danger colour.
class CanvasActionMenuWidget final : public QMenu
{
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override
    {
        // The base fills in the option, palette included, so the colours are changed after it.
        QMenu::initStyleOption(option, action);
        if (!action || !action->isEnabled() || !action->property("zelvoDanger").toBool())
            return;
        // Resolved each time an item's option is set up, so the colour follows the appearance at
        // that moment. Styles differ in the palette role they draw menu text with, hence the three
        // roles.
        const QColor red = DesignTokens::Colors::danger().resolve(currentAppearance());
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            option->palette.setColor(role, red);
    }
};

QString contextMenuText(const char *source)
{
    return KitLocalization::text(source);
}

QAction *sectionHeader(QMenu &menu, const QString &title)
{
    QAction *header = menu.addAction(title);
    // A disabled action serves as the heading, so it cannot be chosen; the property tells it from
    // a command that happens to be disabled.
    header->setEnabled(false);
    header->setProperty("zelvoSectionHeader", true);
    return header;
}


} // namespace

// Sets the default ways to pick a folder and open a file, both of which can be replaced;
// revealFiles gets no default here. The view and the controller are kept by reference and must
// outlive this object.
CanvasContextMenu::CanvasContextMenu(CanvasView &view, CanvasController &controller)
    : pickFolder([&view] { return pickMoveDestination(&view); })
    , openFile([](const QString &path) {
        // The opener gets the desktop session's variables, none of ours.
        const QUrl file = QUrl::fromLocalFile(path);
        // An answer from the opener is final, even when it is false. Qt's own opening is the
        // fallback for the case where the opener gives no answer.
        if (const std::optional<bool> started = startDesktopOpener(file))
            return *started;
        return QDesktopServices::openUrl(file);
    })
    , m_view(view)
    , m_controller(controller)
{
    // Context-menu events reach the viewport of a scroll area and not the view itself, so the
    // filter sits there.
    view.viewport()->installEventFilter(this);
    // A press on a group's destination chip pops its menu there.
    controller.presentGroupDestinationMenu = [this, alive = QPointer<CanvasContextMenu>(this)](
                                                 const QString &groupId, QPointF viewPoint) {
        // The controller keeps this callback and may call it after the menu object is gone, so the
        // guard is tested before any member is touched.
        if (!alive)
            return;
        const std::unique_ptr<QMenu> menu = groupDestinationMenu(groupId);
        if (!menu)
            return;
        // exec() runs an event loop of its own, in which this object may be destroyed; the guard
        // is therefore tested again before the choice is carried out.
        QAction *chosen = menu->exec(m_view.viewport()->mapToGlobal(viewPoint.toPoint()));
        if (alive && chosen)
            trigger(*chosen);
    };
}

// Shows the menu for a context-menu event on the viewport and carries out the choice. Other
// events, and those of a retired view, are passed on untouched.
bool CanvasContextMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view.viewport() || event->type() != QEvent::ContextMenu || m_view.isRetired())
        return false;
    const auto &request = static_cast<QContextMenuEvent &>(*event);
    const std::unique_ptr<QMenu> menu = menuAt(request.pos());
    // The event counts as handled even when there is nothing to show, so it goes no further.
    if (!menu)
        return true;
    // The menu may outlive the view's state it was built from; its boxes carry the target they were made for.
    const QPointer<CanvasContextMenu> alive(this);
    // The chosen action belongs to the menu, which lives until the end of this function, so it
    // must be triggered before returning.
    QAction *chosen = menu->exec(request.globalPos());
    if (alive && chosen)
        trigger(*chosen);
    return true;
}

// Asks for a folder with a modal dialog and returns the first one selected. Cancelling and an
// empty selection both give no value, which the callers take as "do nothing".
std::optional<QString> CanvasContextMenu::pickMoveDestination(QWidget *parent)
{
    QFileDialog dialog(parent);
    FolderPickerDialog::prepare(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, CanvasMenuLocalization::moveDestinationPrompt());
    dialog.setWindowTitle(CanvasMenuLocalization::moveDestinationMessage());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// The short menu of a group's destination chip. It is null without a snapshot, a delegate, a
// target for the group or a single item to show, and the caller then pops nothing. Its items carry
// the same kind of box as the context menu's, so trigger() handles both.
std::unique_ptr<QMenu> CanvasContextMenu::groupDestinationMenu(const QString &groupId)
{
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    const auto delegate = m_view.delegate.lock();
    if (!snapshot || !delegate)
        return nullptr;
    const std::optional<CanvasMenuTarget> target = CanvasActionMenu::groupTarget(groupId, *snapshot);
    if (!target)
        return nullptr;
    const CanvasMenuContext context = delegate->menuContext(m_view);
    auto menu = std::make_unique<QMenu>();
    for (const CanvasActionDescriptor &descriptor :
         CanvasActionMenu::groupDestinationDescriptors(*target, context.isArchived)) {
        // Parented to the menu, because QWidget::addAction() does not take ownership of an action
        // made elsewhere.
        auto *action = new QAction(descriptor.title, menu.get());
        action->setEnabled(descriptor.enabled);
        if (descriptor.tooltip)
            action->setToolTip(*descriptor.tooltip);
        CanvasMenuActionBox box;
        box.kind = descriptor.kind;
        box.target = *target;
        action->setData(QVariant::fromValue(box));
        menu->addAction(action);
    }
    if (menu->actions().isEmpty())
        return nullptr;
    return menu;
}

CanvasMenuContext CanvasContextMenu::menuContext() const
{
    const auto delegate = m_view.delegate.lock();
    // Without a delegate the menu is still built, from a default context.
    return delegate ? delegate->menuContext(m_view) : CanvasMenuContext();
}

// The point arrives in viewport coordinates and is converted to canvas coordinates once; the hit
// test, the remembered point and the boxes all use the converted one.
std::unique_ptr<QMenu> CanvasContextMenu::menuAt(QPointF viewPoint)
{
    const QPointF point = m_view.canvasPoint(viewPoint);
    // Remembered before the target is known, so it changes even when no menu comes of it.
    m_lastPoint = point;
    const std::optional<CanvasMenuTarget> target = targetAt(point);
    if (!target)
        return nullptr;
    return buildActionMenu(*target, point);
}

// Finds what the menu is about, and is more than a query: a click outside the current card
// selection changes that selection. Cards are tested before groups, so a card lying in a group
// wins over the group. A hit without a snapshot gives no target.
std::optional<CanvasMenuTarget> CanvasContextMenu::targetAt(QPointF canvasPoint)
{
    // Brought up to date first, because both the selection and the hit state below are read
    // through the controller.
    m_controller.syncWithView();
    CanvasSelection &selection = m_controller.selection();
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    if (const CardLayer *card = CanvasHitTest::hitCard(m_controller.hitState(), canvasPoint)) {
        const QString cardId = card->cardId();
        // A click on one of several selected cards keeps them together and targets them all. With
        // a, b and c selected, a click on b gives a menu for the three.
        if (selection.selection().contains(cardId) && selection.selection().size() > 1) {
            if (!selection.selectedGroupIds().isEmpty()) {
                selection.setSelection(selection.selection(), true);
                selection.refreshGroupSelectionVisual();
            }
            if (!snapshot)
                return std::nullopt;
            return CanvasActionMenu::multiCardTarget(selection.selection(), *snapshot);
        }
        // Any other card becomes the sole selection, so the menu and the highlight agree. With a
        // and b selected, a click on c leaves just c; with c alone selected already, nothing is
        // set again.
        if (selection.selection() != QSet<QString>{cardId} || !selection.selectedGroupIds().isEmpty()) {
            selection.setSelection({cardId}, true);
            selection.refreshGroupSelectionVisual();
        }
        if (!snapshot)
            return std::nullopt;
        return CanvasActionMenu::singleCardTarget(cardId, *snapshot);
    }
    if (const std::optional<GroupHit> group = CanvasHitTest::hitGroup(m_controller.hitState(), canvasPoint)) {
        const QString groupId = group->layer->groupId();
        const qsizetype groups = selection.selectedGroupIds().size();
        // The selection is replaced when several groups are selected, or one together with cards.
        // In the remaining cases it stays as it is, and the menu still targets the group under the
        // pointer.
        if (groups > 1 || (groups == 1 && !selection.selection().isEmpty())) {
            selection.setSelection({}, false);
            selection.selectGroup(groupId);
            selection.refreshGroupSelectionVisual();
            // Sent last, when the cards are cleared and the group is in place, so listeners see
            // the finished selection.
            selection.notifyCanvasSelection();
        }
        if (!snapshot)
            return std::nullopt;
        return CanvasActionMenu::groupTarget(groupId, *snapshot);
    }
    // Empty canvas gets a menu even before there is a snapshot, from a target with all counts at
    // zero.
    if (!snapshot)
        return CanvasMenuTarget::canvas(0, false, 0, 0);
    return CanvasActionMenu::canvasTarget(*snapshot);
}

// Works in three steps: the visible descriptors become entries, a group adds its extras, and the
// entries are sorted by segment and order before they are laid out. The items must exist before
// sorting, since submenus and extras are gathered from different places. The menu point travels in
// the boxes for the actions that need a place.
std::unique_ptr<QMenu> CanvasContextMenu::buildActionMenu(const CanvasMenuTarget &target,
                                                          std::optional<QPointF> menuPoint)
{
    // The context: the delegate's, with what only the view knows filled in where the delegate left it open.
    CanvasMenuContext context = menuContext();
    // The delegate's own set is kept if it has one. Otherwise the ids of the cards tiled in
    // thumbnail grids are collected, and just for the menu of several cards.
    if (target.kind == CanvasMenuTarget::Kind::MultiCard && context.thumbnailTileCardIds.isEmpty()) {
        for (const GroupThumbnailLayout &layout : m_view.thumbnailLayouts()) {
            for (auto it = layout.cardFrames.cbegin(); it != layout.cardFrames.cend(); ++it)
                context.thumbnailTileCardIds.insert(it.key());
        }
    }

    // Owned by the caller alone: a view closed while the menu is open does not take the menu with it.
    std::unique_ptr<QMenu> menu = std::make_unique<CanvasActionMenuWidget>();
    menu->setToolTipsVisible(true);
    QList<CanvasActionDescriptor> shown;
    for (const CanvasActionDescriptor &descriptor : CanvasActionMenu::descriptors(target, context)) {
        if (!descriptor.hiddenInContextMenu)
            shown.append(descriptor);
    }

    // One entry per descriptor, or per run of one family and section.
    QList<ContextMenuEntry> entries;
    // Runs are formed from neighbours alone. Descriptors of families A, A, none, A in one section
    // give three entries and a single: A with two children, the plain item, then A again with one
    // child.
    for (qsizetype i = 0; i < shown.size();) {
        const CanvasActionDescriptor &first = shown[i];
        if (!first.family) {
            entries.append({first.segment, first.contextMenuOrder, makeActionItem(*menu, first, target, context, menuPoint)});
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < shown.size() && shown[end].family == first.family && shown[end].section == first.section)
            ++end;
        // A run takes its segment and order from its first member.
        entries.append({first.segment, first.contextMenuOrder,
                        makeFamilyItem(*menu, *first.family, shown.mid(i, end - i), target, context, menuPoint)});
        i = end;
    }
    if (target.kind == CanvasMenuTarget::Kind::Group) {
        // A holder that is not shown itself. The submenus made for the extras are its children, so
        // it has to live as long as the menu, which owns it.
        auto *extras = new QMenu(menu.get());
        addGroupExtras(*extras, target);
        for (QAction *extra : extras->actions()) {
            // addGroupExtras() packs the place into a point: x is the segment, y the order within
            // it.
            const auto placement = extra->property("zelvoMenuPlacement").toPoint();
            entries.append({CanvasMenuSegment(placement.x()), placement.y(), extra});
        }
    }

    // Stable, so entries of equal segment and order keep the order they were made in, with the
    // group extras after the descriptors' items.
    std::stable_sort(entries.begin(), entries.end(), [](const ContextMenuEntry &a, const ContextMenuEntry &b) {
        if (a.segment != b.segment)
            return int(a.segment) < int(b.segment);
        return a.order < b.order;
    });
    // The items were made on the way; laid out now in order, a separator between segments.
    for (const ContextMenuEntry &entry : entries)
        entry.action->setParent(menu.get());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Compared with the entry before, so no separator can come first, last or twice in a row.
        if (i > 0 && entries[i].segment != entries[i - 1].segment)
            menu->addSeparator();
        menu->addAction(entries[i].action);
    }
    return menu;
}

// Makes the item of one descriptor. It either acts itself, through the box in its data, or opens a
// submenu whose items carry boxes of their own, with the one missing choice filled in: a group, a
// dimension, an alignment or a space.
QAction *CanvasContextMenu::makeActionItem(QMenu &menu, const CanvasActionDescriptor &descriptor,
                                           const CanvasMenuTarget &target, const CanvasMenuContext &context,
                                           const std::optional<QPointF> &menuPoint)
{
    auto *action = new QAction(descriptor.title, &menu);
    if (const std::optional<AppCommandShortcut> shortcut = AppCommandShortcut::canvasAction(descriptor.kind)) {
        action->setShortcut(shortcut->keySequence());
        // The menu bar owns the key; the item only shows it.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    action->setEnabled(descriptor.enabled);
    // The box holds the target the menu was built for, so a selection that changes while the menu
    // is open does not redirect the action.
    CanvasMenuActionBox box;
    box.kind = descriptor.kind;
    box.target = target;
    box.partitionDimension = descriptor.dimension;
    box.blockKind = descriptor.blockKind;
    box.newFileKind = descriptor.newFileKind;
    box.menuPoint = menuPoint;
    action->setData(QVariant::fromValue(box));
    // Red only while it can run.
    action->setProperty("zelvoDanger", descriptor.isDanger && descriptor.enabled);
    if (descriptor.tooltip)
        action->setToolTip(*descriptor.tooltip);

    const bool multi = target.kind == CanvasMenuTarget::Kind::MultiCard;
    QMenu *submenu = nullptr;
    // The kinds listed here need a second choice before they can run; the others keep their box
    // and act directly.
    switch (descriptor.kind) {
    case Kind::MoveToGroup:
        if (multi) {
            submenu = new QMenu(descriptor.title, &menu);
            addLeafGroupItems(*submenu, target.cardIds);
        }
        break;
    case Kind::PartitionSelection:
        // The canvas item lets the user choose the dimension in a submenu. For other targets the
        // box keeps the dimension the descriptor brought, if it has one.
        if (descriptor.enabled && target.kind == CanvasMenuTarget::Kind::Canvas) {
            submenu = new QMenu(descriptor.title, &menu);
            addPartitionDimensionItems(*submenu, target);
        }
        break;
    case Kind::AlignCards:
        if (descriptor.enabled && multi) {
            submenu = new QMenu(descriptor.title, &menu);
            addAlignmentItems(*submenu, target.cardIds);
        }
        break;
    case Kind::CopyToSpace:
    case Kind::MoveToSpace:
        if (descriptor.enabled) {
            submenu = new QMenu(descriptor.title, &menu);
            // The destinations can all be enabled, because this submenu is made only for an
            // enabled descriptor.
            addSpaceDestinationItems(*submenu, descriptor.kind, target, context.transferDestinations, true, std::nullopt);
        }
        break;
    default: break;
    }
    if (submenu) {
        submenu->setToolTipsVisible(true);
        // The box set above is cleared next, so that trigger() finds no type it knows should the
        // parent item itself be reported as chosen.
        action->setMenu(submenu);
        // Only the submenu's items act.
        action->setData(QVariant());
    }
    return action;
}

// Gathers a run of related descriptors under one item with a submenu. The item is enabled as soon
// as one child is; with none enabled it is returned without a submenu, greyed out, and the first
// child's tooltip speaks for the whole run.
QAction *CanvasContextMenu::makeFamilyItem(QMenu &menu, CanvasActionFamily family,
                                           const QList<CanvasActionDescriptor> &children, const CanvasMenuTarget &target,
                                           const CanvasMenuContext &context, const std::optional<QPointF> &menuPoint)
{
    // The first child is read below without a further test, so the run must hold at least one.
    Q_ASSERT(!children.isEmpty());
    auto *item = new QAction(canvasActionFamilyTitle(family), &menu);
    const bool enabled = std::any_of(children.cbegin(), children.cend(),
                                     [](const CanvasActionDescriptor &child) { return child.enabled; });
    item->setEnabled(enabled);
    if (children.constFirst().tooltip)
        item->setToolTip(*children.constFirst().tooltip);
    if (!enabled)
        return item;
    auto *submenu = new QMenu(canvasActionFamilyTitle(family), &menu);
    submenu->setToolTipsVisible(true);
    if (family == CanvasActionFamily::OtherSpaces) {
        // The order of this table decides the order of the sections, whatever order the
        // descriptors came in: moving first, then copying.
        const std::pair<Kind, const char *> sections[] = {{Kind::MoveToSpace, QT_TRANSLATE_NOOP("Kit", "移到")},
                                                          {Kind::CopyToSpace, QT_TRANSLATE_NOOP("Kit", "复制到")}};
        for (const auto &[kind, title] : sections) {
            // A kind the run does not contain gets no section, heading included. The kind is
            // captured under its own name by an initializer, since a structured binding could not
            // be captured plainly before C++20.
            const auto child = std::find_if(children.cbegin(), children.cend(),
                                            [kind = kind](const CanvasActionDescriptor &d) { return d.kind == kind; });
            if (child == children.cend())
                continue;
            // Tested on what is already in the submenu, not on the position in the table, so a
            // lone second section starts without a separator.
            if (!submenu->actions().isEmpty())
                submenu->addSeparator();
            sectionHeader(*submenu, contextMenuText(title));
            // Both the state and the tooltip come from the matching child, so one section may be
            // greyed out while the other can be used.
            addSpaceDestinationItems(*submenu, kind, target, context.transferDestinations, child->enabled, child->tooltip);
        }
    } else {
        for (qsizetype i = 0; i < children.size(); ++i) {
            // Within a family, a change of familyGroup between neighbours draws a separator; the
            // children keep their given order.
            if (i > 0 && children[i].familyGroup != children[i - 1].familyGroup)
                submenu->addSeparator();
            submenu->addAction(makeActionItem(*submenu, children[i], target, context, menuPoint));
        }
    }
    item->setMenu(submenu);
    return item;
}

// Adds one item per destination space, alike but for the id in the box. That id is what transfer()
// requires: without it the command is not sent. An empty list adds nothing.
void CanvasContextMenu::addSpaceDestinationItems(QMenu &menu, CanvasActionKind kind, const CanvasMenuTarget &target,
                                                 const QList<CanvasTransferDestination> &destinations, bool enabled,
                                                 const std::optional<QString> &tooltip)
{
    for (const CanvasTransferDestination &destination : destinations) {
        QAction *item = menu.addAction(transferDestinationTitle(destination));
        CanvasMenuActionBox box;
        box.kind = kind;
        box.target = target;
        box.destinationSessionId = destination.id;
        item->setData(QVariant::fromValue(box));
        item->setEnabled(enabled);
        if (tooltip)
            item->setToolTip(*tooltip);
    }
}

// Made anew from the current snapshot, so the submenu boxes describe the cards as they are now.
// Without a snapshot the target still carries the ids.
CanvasMenuTarget CanvasContextMenu::multiCardTarget(const QStringList &cardIds) const
{
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    const QSet<QString> ids(cardIds.cbegin(), cardIds.cend());
    return snapshot ? CanvasActionMenu::multiCardTarget(ids, *snapshot) : CanvasMenuTarget::multiCard(cardIds, false, 0);
}

// Lists the groups the cards can move to, each item with its group id in the box. When the order
// may not be changed the groups are still listed, but disabled.
void CanvasContextMenu::addLeafGroupItems(QMenu &menu, const QStringList &cardIds)
{
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    if (!snapshot)
        return;
    const CanvasMenuTarget target = multiCardTarget(cardIds);
    const bool editable = [&] {
        const auto delegate = m_view.delegate.lock();
        // No delegate counts as permission here; trigger() does nothing for such an item anyway,
        // as the command needs a delegate to run.
        return !delegate || delegate->allowsOrderChanges(m_view);
    }();
    for (const GroupRecord &group : GroupHierarchy::moveTargets(snapshot->groups)) {
        QAction *item = menu.addAction(group.name);
        CanvasMenuActionBox box;
        box.kind = Kind::MoveToGroup;
        box.target = target;
        box.leafGroupId = group.id;
        item->setData(QVariant::fromValue(box));
        item->setEnabled(editable);
    }
}

// The three boxes differ in their dimension alone. It reaches the command through the canvas route
// of dispatch(), which sends nothing when the dimension is missing.
void CanvasContextMenu::addPartitionDimensionItems(QMenu &menu, const CanvasMenuTarget &target)
{
    const std::pair<PartitionDimension, const char *> dimensions[] = {
        {PartitionDimension::Type, QT_TRANSLATE_NOOP("Kit", "按类型")},
        {PartitionDimension::Ext, QT_TRANSLATE_NOOP("Kit", "按扩展名")},
        {PartitionDimension::Mtime, QT_TRANSLATE_NOOP("Kit", "按修改日期")},
    };
    for (const auto &[dimension, title] : dimensions) {
        QAction *item = menu.addAction(contextMenuText(title));
        CanvasMenuActionBox box;
        box.kind = Kind::PartitionSelection;
        box.target = target;
        box.partitionDimension = dimension;
        item->setData(QVariant::fromValue(box));
    }
}

// Offers the alignments in their fixed order, each enabled by the number of cards it needs. With
// two cards selected, an action that needs three is greyed out and its tooltip names the three.
void CanvasContextMenu::addAlignmentItems(QMenu &menu, const QStringList &cardIds)
{
    const CanvasMenuTarget target = multiCardTarget(cardIds);
    const qint64 count = cardIds.size();
    for (AlignmentAction action : kAlignmentActions) {
        // Sets the distributing actions apart from the aligning ones. This rests on the order of
        // kAlignmentActions: the separator goes in front of this one action, wherever it stands.
        if (action == AlignmentAction::DistributeHorizontally)
            menu.addSeparator();
        QAction *item = menu.addAction(alignmentMenuTitle(action));
        const int needed = alignmentMinimumCount(action);
        item->setEnabled(count >= needed);
        if (count < needed)
            item->setToolTip(KitLocalization::formatPlural(QT_TRANSLATE_N_NOOP("Kit", "至少选中 %lld 张卡片"), needed,
                                                           {qint64(needed)}));
        CanvasMenuActionBox box;
        box.kind = Kind::AlignCards;
        box.target = target;
        box.alignmentAction = action;
        item->setData(QVariant::fromValue(box));
    }
}

// Adds up to three group items that no descriptor provides: the layout submenu, browsing a stack
// and the display style submenu. Each gets its place as a property, without which
// buildActionMenu() would read the point (0, 0) and sort it there. Nothing is added when the
// snapshot no longer holds the group.
void CanvasContextMenu::addGroupExtras(QMenu &menu, const CanvasMenuTarget &target)
{
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    if (!snapshot)
        return;
    const auto found = std::find_if(snapshot->groups.cbegin(), snapshot->groups.cend(),
                                    [&](const GroupRecord &group) { return group.id == target.groupId; });
    if (found == snapshot->groups.cend())
        return;
    const GroupRecord &group = *found;
    const auto delegate = m_view.delegate.lock();

    // Layout actions are offered for a plain group drawn open; collapsed groups, stacked ones and
    // blocks are left out.
    if (group.kind == GroupRecord::Kind::Plain && !group.collapsed
        && !m_view.thumbnailStackedGroupIds().contains(group.id)) {
        auto *arrange = new QMenu(groupLayoutMenuTitle(), &menu);
        arrange->setToolTipsVisible(true);
        const bool editable = !delegate || delegate->canEditGroupLayout(m_view, group.id);
        for (const GroupLayoutAction &layout : GroupLayoutAction::all()) {
            // Separators go in front of the compact arrangement and in front of fitting, so the
            // actions fall into sections.
            if ((layout.kind == GroupLayoutAction::Kind::Arrange
                 && layout.rule == GroupRecord::ArrangementRule::Compact)
                || layout.kind == GroupLayoutAction::Kind::Fit)
                arrange->addSeparator();
            QAction *item = arrange->addAction(groupLayoutActionTitle(layout));
            item->setData(QVariant::fromValue(GroupLayoutMenuBox{group.id, layout}));
            item->setEnabled(editable);
            if (layout.kind == GroupLayoutAction::Kind::ToggleAutomatic) {
                // The check mark shows the group's present state. The command carries just the
                // toggle, not the wanted value.
                item->setCheckable(true);
                item->setChecked(group.autoArrange);
            }
        }
        QAction *parent = menu.addMenu(arrange);
        // Order -1 sorts ahead of entries in the same segment whose order is 0 or more.
        parent->setProperty("zelvoMenuPlacement", QPoint(int(CanvasMenuSegment::Organize), -1));
    }

    std::optional<GroupRecord> parentGroup;
    // A parent id that the snapshot does not hold leaves the parent empty, as for a group at the
    // top level.
    if (group.parentId) {
        const auto parent = std::find_if(snapshot->groups.cbegin(), snapshot->groups.cend(),
                                         [&](const GroupRecord &candidate) { return candidate.id == *group.parentId; });
        if (parent != snapshot->groups.cend())
            parentGroup = *parent;
    }
    // A group drawn as a stack (collapsed, or a child of a thumbnail grid) offers to browse its contents first.
    const GroupHierarchy::RenderVisibility visibility = GroupHierarchy::renderVisibility(snapshot->groups, snapshot->cards);
    // Two kinds of stack qualify: a collapsed group, and a child whose parent is drawn as a
    // thumbnail grid. A group hidden altogether has no stack to browse.
    if (group.kind == GroupRecord::Kind::Plain && !visibility.hiddenGroupIds.contains(group.id)
        && (group.collapsed || (parentGroup && visibility.thumbnailHostIds.contains(parentGroup->id)))) {
        QAction *browse = menu.addAction(contextMenuText(QT_TRANSLATE_NOOP("Kit", "浏览内容")));
        browse->setData(QVariant::fromValue(StackBrowseMenuBox{group.id}));
        browse->setProperty("zelvoMenuPlacement", QPoint(int(CanvasMenuSegment::View), 0));
    }
    // The store decides from the group and its parent whether a style may be chosen; the delegate
    // below merely enables or disables the items.
    if (SessionStore::supportsDisplayStyle(group, parentGroup)) {
        auto *styles = new QMenu(contextMenuText(QT_TRANSLATE_NOOP("Kit", "显示方式")), &menu);
        const bool editable = !delegate || delegate->canSetGroupDisplayStyle(m_view, group.id);
        const std::pair<GroupRecord::DisplayStyle, const char *> choices[] = {
            {GroupRecord::DisplayStyle::Cards, QT_TRANSLATE_NOOP("Kit", "卡片")},
            {GroupRecord::DisplayStyle::Thumbnails, QT_TRANSLATE_NOOP("Kit", "缩略图")},
        };
        for (const auto &[style, title] : choices) {
            QAction *item = styles->addAction(contextMenuText(title));
            item->setData(QVariant::fromValue(GroupDisplayStyleMenuBox{group.id, style}));
            item->setEnabled(editable);
            item->setCheckable(true);
            item->setChecked(group.displayStyle == style);
        }
        QAction *parent = menu.addMenu(styles);
        parent->setProperty("zelvoMenuPlacement", QPoint(int(CanvasMenuSegment::View), 1));
    }
}

// Tells the boxes apart by the exact type in the action's data. Data of another type, or none, as
// with headings and parents of submenus, matches no branch and does nothing.
void CanvasContextMenu::trigger(const QAction &action)
{
    const QVariant data = action.data();
    if (data.metaType() == QMetaType::fromType<CanvasMenuActionBox>()) {
        dispatch(data.value<CanvasMenuActionBox>());
        return;
    }
    if (data.metaType() == QMetaType::fromType<StackBrowseMenuBox>()) {
        // Browsing is done by the view itself, so it comes before the delegate is asked for and
        // works without one.
        m_view.stackBrowse().open(data.value<StackBrowseMenuBox>().groupId);
        return;
    }
    const auto delegate = m_view.delegate.lock();
    if (!delegate)
        return;
    if (data.metaType() == QMetaType::fromType<GroupLayoutMenuBox>()) {
        const auto box = data.value<GroupLayoutMenuBox>();
        delegate->runCommand(m_view, QStringLiteral("performGroupLayout"),
                             contextMenuLayoutArguments(box.groupId, box.action));
    } else if (data.metaType() == QMetaType::fromType<GroupDisplayStyleMenuBox>()) {
        const auto box = data.value<GroupDisplayStyleMenuBox>();
        delegate->runCommand(m_view, QStringLiteral("setGroupDisplayStyle"),
                             {{"group", box.groupId.toStdString()}, {"style", displayStyleRawValue(box.style).toStdString()}});
    }
}

// Routes by the kind of target stored in the box and not by the present selection. Values the
// target's handler has no use for are left behind here: a single card, for example, passes on just
// the action, its id and the destination.
void CanvasContextMenu::dispatch(const CanvasMenuActionBox &box)
{
    switch (box.target.kind) {
    case CanvasMenuTarget::Kind::SingleCard:
        if (!box.target.cardIds.isEmpty())
            dispatchSingleCardAction(box.kind, box.target.cardIds.constFirst(), box.destinationSessionId);
        return;
    case CanvasMenuTarget::Kind::MultiCard: dispatchMultiCardAction(box); return;
    case CanvasMenuTarget::Kind::Group:
        dispatchGroupAction(box.kind, box.target.groupId, box.partitionDimension, box.destinationSessionId,
                            box.blockKind);
        return;
    case CanvasMenuTarget::Kind::Canvas:
        dispatchCanvasAction(box.kind, box.partitionDimension, box.blockKind, box.newFileKind, box.menuPoint);
        return;
    // A spatial selection has no actions in this menu.
    case CanvasMenuTarget::Kind::SpatialSelection: return;
    }
}

// Looks the card up in the current snapshot and not in the menu's target, so a card or file that
// went away while the menu was open gives no path. An empty path counts as none.
std::optional<QString> CanvasContextMenu::cardPath(const QString &cardId) const
{
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    if (!snapshot)
        return std::nullopt;
    const auto card = std::find_if(snapshot->cards.cbegin(), snapshot->cards.cend(),
                                   [&](const CardRecord &record) { return record.id == cardId; });
    if (card == snapshot->cards.cend())
        return std::nullopt;
    const auto ref = snapshot->refsById.constFind(card->fileRefId);
    if (ref == snapshot->refsById.cend() || ref->currentPath.isEmpty())
        return std::nullopt;
    return ref->currentPath;
}

// Sends one command for both copying and moving, to cards or to a group: the mode tells the first
// two apart, and the presence of "cards" or "group" the others. For cards b and a moved to space
// s, the arguments are destination s, mode "move" and cards [a, b].
void CanvasContextMenu::transfer(CanvasActionKind kind, const CrossSpaceTransferTarget &target,
                                 const std::optional<QString> &destinationSessionId)
{
    if (!destinationSessionId)
        return;
    const auto delegate = m_view.delegate.lock();
    if (!delegate)
        return;
    nlohmann::json arguments = {{"destination", destinationSessionId->toStdString()},
                                {"mode", kind == Kind::CopyToSpace ? "copy" : "move"}};
    if (const auto *cards = std::get_if<CrossSpaceTransferTarget::Cards>(&target.target)) {
        QStringList ids(cards->cardIds.cbegin(), cards->cardIds.cend());
        // A set has no fixed order, so the ids are sorted to give the same arguments for the same
        // cards.
        ids.sort();
        arguments["cards"] = contextMenuJsonIds(ids);
    } else {
        arguments["group"] = std::get<CrossSpaceTransferTarget::Group>(target.target).groupId.toStdString();
    }
    delegate->runCommand(m_view, QStringLiteral("transferToSpace"), arguments);
}

// Carries out an action on one card. Opening and associating are settled before the delegate is
// asked for, as they do not need it; the rest are commands. Most of these take a list of ids, even
// for one card, so they are the same commands as for several.
void CanvasContextMenu::dispatchSingleCardAction(CanvasActionKind kind, const QString &cardId,
                                                 const std::optional<QString> &destinationSessionId)
{
    // Opening and revealing reach the desktop, not the controller.
    if (kind == Kind::Open || kind == Kind::RevealInFinder) {
        const std::optional<QString> path = cardPath(cardId);
        // Without a path there is nothing to open or show.
        if (!path)
            return;
        // The desktop would run what it opens: programs, scripts and desktop entries are shown instead.
        if (kind == Kind::Open && !FileOpenPolicy::revealsInsteadOfOpening(*path)) {
            if (openFile)
                openFile(*path);
        } else if (revealFiles) {
            // Reached by the reveal action and by opening a file that the policy wants shown
            // instead.
            revealFiles({*path});
        }
        return;
    }
    if (kind == Kind::AssociateTo) {
        // This begins a pick in the controller; the other end of the association is chosen
        // afterwards.
        m_controller.beginAssociatePick(cardId);
        return;
    }
    const auto delegate = m_view.delegate.lock();
    if (!delegate)
        return;
    switch (kind) {
    case Kind::RemoveFromSpace:
        delegate->runCommand(m_view, QStringLiteral("removeCards"), {{"cards", contextMenuJsonIds({cardId})}});
        break;
    case Kind::MoveToDirectory:
        // The dialog runs an event loop of its own, during which the view's delegate may change,
        // so it is locked again before the command is sent. Cancelling sends nothing.
        if (const std::optional<QString> folder = pickFolder ? pickFolder() : std::nullopt) {
            if (const auto still = m_view.delegate.lock())
                still->runCommand(m_view, QStringLiteral("requestMoveToDirectory"),
                                  {{"cards", contextMenuJsonIds({cardId})}, {"directory", folder->toStdString()}});
        }
        break;
    case Kind::Trash:
        delegate->runCommand(m_view, QStringLiteral("requestTrashCards"), {{"cards", contextMenuJsonIds({cardId})}});
        break;
    case Kind::Relocate:
        delegate->runCommand(m_view, QStringLiteral("runRelocateOnCards"), {{"cards", contextMenuJsonIds({cardId})}});
        break;
    case Kind::RenameCard:
        // This command takes a single id under "card", unlike its neighbours with their list under
        // "cards".
        delegate->runCommand(m_view, QStringLiteral("requestManualRename"), {{"card", cardId.toStdString()}});
        break;
    case Kind::RenameSmart:
        delegate->runCommand(m_view, QStringLiteral("requestSmartRename"), {{"cards", contextMenuJsonIds({cardId})}});
        break;
    case Kind::TogglePreview:
        delegate->runCommand(m_view, QStringLiteral("toggleCardPreview"), {{"cards", contextMenuJsonIds({cardId})}});
        break;
    case Kind::CopyToSpace:
    case Kind::MoveToSpace:
        transfer(kind, CrossSpaceTransferTarget{CrossSpaceTransferTarget::Cards{{cardId}}}, destinationSessionId);
        break;
    default: break;
    }
}

// Carries out an action on the cards the box was made for. Optional values such as the group, the
// dimension or the block kind are tested before use, and a box without the value its action needs
// does nothing.
void CanvasContextMenu::dispatchMultiCardAction(const CanvasMenuActionBox &box)
{
    const QStringList &ids = box.target.cardIds;
    // Handled before the delegate is locked, because performAlign() works out its arguments first
    // and locks the delegate itself.
    if (box.kind == Kind::AlignCards) {
        if (box.alignmentAction)
            performAlign(*box.alignmentAction, QSet<QString>(ids.cbegin(), ids.cend()));
        return;
    }
    const auto delegate = m_view.delegate.lock();
    if (!delegate)
        return;
    switch (box.kind) {
    case Kind::RemoveFromSpace:
        delegate->runCommand(m_view, QStringLiteral("removeCards"), {{"cards", contextMenuJsonIds(ids)}});
        break;
    case Kind::MoveToDirectory:
        if (const std::optional<QString> folder = pickFolder ? pickFolder() : std::nullopt) {
            if (const auto still = m_view.delegate.lock())
                still->runCommand(m_view, QStringLiteral("requestMoveToDirectory"),
                                  {{"cards", contextMenuJsonIds(ids)}, {"directory", folder->toStdString()}});
        }
        break;
    case Kind::Trash:
        delegate->runCommand(m_view, QStringLiteral("requestTrashCards"), {{"cards", contextMenuJsonIds(ids)}});
        break;
    case Kind::Relocate:
        delegate->runCommand(m_view, QStringLiteral("runRelocateOnCards"), {{"cards", contextMenuJsonIds(ids)}});
        break;
    case Kind::Group: delegate->runCommand(m_view, QStringLiteral("groupCards"), {{"cards", contextMenuJsonIds(ids)}}); break;
    // The one action here that calls the delegate by a method of its own instead of a named
    // command.
    case Kind::GroupSmart: delegate->didRequestGroupWithSmartNameFor(m_view, ids); break;
    case Kind::MoveToGroup:
        if (box.leafGroupId)
            delegate->runCommand(m_view, QStringLiteral("moveCards"),
                                 {{"cards", contextMenuJsonIds(ids)}, {"group", box.leafGroupId->toStdString()}});
        break;
    case Kind::RenameByTemplate:
        delegate->runCommand(m_view, QStringLiteral("requestTemplateRename"), {{"cards", contextMenuJsonIds(ids)}});
        break;
    case Kind::RenameSmart:
        delegate->runCommand(m_view, QStringLiteral("requestSmartRename"), {{"cards", contextMenuJsonIds(ids)}});
        break;
    case Kind::Compare: delegate->runCommand(m_view, QStringLiteral("compare"), {{"cards", contextMenuJsonIds(ids)}}); break;
    case Kind::TogglePreview:
        delegate->runCommand(m_view, QStringLiteral("toggleCardPreview"), {{"cards", contextMenuJsonIds(ids)}});
        break;
    case Kind::PartitionSelection:
        // The cards go along with the dimension; the canvas sends the same command without them.
        if (box.partitionDimension)
            delegate->runCommand(m_view, QStringLiteral("runPartition"),
                                 {{"dimension", partitionDimensionName(*box.partitionDimension).toStdString()},
                                  {"cards", contextMenuJsonIds(ids)}});
        break;
    case Kind::PartitionSmart:
        delegate->runCommand(m_view, QStringLiteral("runSmartPartitionOnCards"), {{"cards", contextMenuJsonIds(ids)}});
        break;
    case Kind::GroupAsBlock:
        if (box.blockKind)
            delegate->runCommand(m_view, QStringLiteral("createBlock"),
                                 {{"kind", groupKindRawValue(*box.blockKind).toStdString()}, {"cards", contextMenuJsonIds(ids)}});
        break;
    case Kind::CopyToSpace:
    case Kind::MoveToSpace:
        transfer(box.kind,
                 CrossSpaceTransferTarget{CrossSpaceTransferTarget::Cards{QSet<QString>(ids.cbegin(), ids.cend())}},
                 box.destinationSessionId);
        break;
    default: break;
    }
}

// Carries out an action on one group or block. The commands that need nothing but the group share
// one argument object, and the two that need a folder share the helper below.
void CanvasContextMenu::dispatchGroupAction(CanvasActionKind kind, const QString &groupId,
                                            const std::optional<PartitionDimension> &dimension,
                                            const std::optional<QString> &destinationSessionId,
                                            const std::optional<GroupRecord::Kind> &blockKind)
{
    const auto delegate = m_view.delegate.lock();
    if (!delegate)
        return;
    // Asks for a folder and then hands it to the request, together with the delegate as the view
    // has it after the dialog closed. Cancelling, or a delegate that has gone, drops the request.
    const auto pickThen = [&](auto &&request) {
        const std::optional<QString> folder = pickFolder ? pickFolder() : std::nullopt;
        if (!folder)
            return;
        if (const auto still = m_view.delegate.lock())
            request(*still, *folder);
    };
    const nlohmann::json group = {{"group", groupId.toStdString()}};
    switch (kind) {
    case Kind::RenameGroup: delegate->runCommand(m_view, QStringLiteral("requestGroupRename"), group); break;
    case Kind::DissolveGroup: delegate->runCommand(m_view, QStringLiteral("requestGroupDissolve"), group); break;
    case Kind::RemoveGroup: delegate->runCommand(m_view, QStringLiteral("requestGroupRemove"), group); break;
    case Kind::MoveMembersToDirectory:
        pickThen([&](CanvasViewDelegate &d, const QString &folder) {
            d.runCommand(m_view, QStringLiteral("requestMoveGroupMembers"),
                         {{"group", groupId.toStdString()}, {"directory", folder.toStdString()}});
        });
        break;
    case Kind::TrashMembers: {
        // The group's own cards; those of its subgroups stay where they are.
        QStringList members;
        if (const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot()) {
            for (const CardRecord &card : snapshot->cards) {
                // A loose card has no group id, and an empty optional never equals a string, so
                // loose cards are passed over.
                if (card.groupId == groupId)
                    members.append(card.id);
            }
        }
        // A group without cards of its own sends no command, rather than one with an empty list.
        if (!members.isEmpty())
            delegate->runCommand(m_view, QStringLiteral("requestTrashCards"), {{"cards", contextMenuJsonIds(members)}});
        break;
    }
    case Kind::ChangeGroupDestination:
        pickThen([&](CanvasViewDelegate &d, const QString &folder) {
            d.runCommand(m_view, QStringLiteral("setGroupDestination"),
                         {{"group", groupId.toStdString()}, {"directory", folder.toStdString()}});
        });
        break;
    case Kind::ToggleGroupKeep:
        delegate->runCommand(m_view, QStringLiteral("toggleGroupKeepingFilesInPlace"), group);
        break;
    case Kind::ConvertToBlock:
        if (blockKind)
            delegate->runCommand(m_view, QStringLiteral("convertGroup"),
                                 {{"group", groupId.toStdString()}, {"kind", groupKindRawValue(*blockKind).toStdString()}});
        break;
    case Kind::ConvertToPlainGroup:
        // This command expects the id under "block" and not under "group".
        delegate->runCommand(m_view, QStringLiteral("convertBlockToPlainGroup"), {{"block", groupId.toStdString()}});
        break;
    case Kind::RenameGroupSmart:
        delegate->runCommand(m_view, QStringLiteral("requestGroupSmartRename"), group);
        break;
    case Kind::SubdivideSmart: delegate->runCommand(m_view, QStringLiteral("runSubdivideGroupTool"), group); break;
    case Kind::SubdividePartition:
        if (dimension)
            delegate->runCommand(m_view, QStringLiteral("runSubdividePartition"),
                                 {{"group", groupId.toStdString()},
                                  {"dimension", partitionDimensionName(*dimension).toStdString()}});
        break;
    case Kind::CopyToSpace:
    case Kind::MoveToSpace:
        transfer(kind, CrossSpaceTransferTarget{CrossSpaceTransferTarget::Group{groupId}}, destinationSessionId);
        break;
    default: break;
    }
}

// Carries out an action on the canvas as a whole. Blocks are created at the centre of the visible
// part, even when the menu was opened elsewhere; new files prefer the menu's point.
void CanvasContextMenu::dispatchCanvasAction(CanvasActionKind kind, const std::optional<PartitionDimension> &dimension,
                                             const std::optional<GroupRecord::Kind> &blockKind,
                                             const std::optional<NewFileKind> &newFileKind,
                                             const std::optional<QPointF> &menuPoint)
{
    const auto delegate = m_view.delegate.lock();
    if (!delegate)
        return;
    const QPointF centre = m_view.visibleCanvasRect().center();
    switch (kind) {
    case Kind::Relocate:
        // The whole-canvas tools take an empty object, since they have no cards or group to name.
        delegate->runCommand(m_view, QStringLiteral("runRelocateTool"), nlohmann::json::object());
        break;
    case Kind::Organize:
        delegate->runCommand(m_view, QStringLiteral("runSmartOrganizeTool"), nlohmann::json::object());
        break;
    case Kind::PartitionSelection:
        if (dimension)
            delegate->runCommand(m_view, QStringLiteral("runPartition"),
                                 {{"dimension", partitionDimensionName(*dimension).toStdString()}});
        break;
    case Kind::CreateBlock:
        if (blockKind)
            delegate->runCommand(m_view, QStringLiteral("createBlock"),
                                 {{"kind", groupKindRawValue(*blockKind).toStdString()}, {"at", contextMenuJsonPoint(centre)}});
        break;
    case Kind::CreateFile:
        // At the point of the menu this came from; from anywhere else (the island, the menu bar) at the centre.
        if (newFileKind)
            delegate->runCommand(m_view, QStringLiteral("createNewFile"),
                                 {{"kind", *newFileKind == NewFileKind::Markdown ? "markdown" : "plainText"},
                                  {"at", contextMenuJsonPoint(menuPoint.value_or(centre))}});
        break;
    // The menu bar's stow item runs the same command: a space that can no longer take the step says why.
    case Kind::StowAllGroups:
        // Stowing and restoring are one command, told apart by its direction.
        delegate->runCommand(m_view, QStringLiteral("materializeGroupStow"), {{"direction", "stowAll"}});
        break;
    case Kind::RestoreGroupPositions:
        delegate->runCommand(m_view, QStringLiteral("materializeGroupStow"), {{"direction", "restorePositions"}});
        break;
    default: break;
    }
}

// Works out the new positions, and the changes of group they cause, without applying anything. It
// gives no value without a snapshot, while alignment is blocked during stack browsing, when a card
// is a thumbnail tile, or when there is nothing to move, so a caller can also use it to see
// whether an alignment would do something.
std::optional<nlohmann::json> CanvasContextMenu::alignmentArguments(AlignmentAction action,
                                                                   const QSet<QString> &cardIds)
{
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    if (!snapshot)
        return std::nullopt;
    const CanvasMenuContext context = menuContext();
    if (context.stackBrowseAlignBlockedReason)
        return std::nullopt;
    // One tile among the cards is enough to refuse the whole alignment; aligning the others alone
    // would not be what was asked for.
    for (const QString &id : cardIds) {
        if (m_view.isThumbnailTile(id))
            return std::nullopt;
    }
    // Sorted because a set has no fixed order; the frames, and with them the results, then come in
    // the same order each time.
    QStringList sorted(cardIds.cbegin(), cardIds.cend());
    sorted.sort();
    QList<CanvasAlignment::Frame> frames;
    for (const QString &id : sorted) {
        // A card without a layer has no frame to align by, so it takes no part.
        if (const CardLayer *layer = m_view.cardLayer(id))
            frames.append({id, layer->modelFrame()});
    }
    const QList<CanvasAlignment::Target> targets = CanvasAlignment::targets(action, frames);
    if (targets.isEmpty())
        return std::nullopt;
    // The pointers lead into the current snapshot and serve just this call.
    QHash<QString, const CardRecord *> cards;
    for (const CardRecord &card : snapshot->cards)
        cards.insert(card.id, &card);
    // The hit tests below read the controller's state, so it is brought up to date with the view
    // first.
    m_controller.syncWithView();
    nlohmann::json moves = nlohmann::json::array();
    nlohmann::json groupChanges = nlohmann::json::array();
    for (const CanvasAlignment::Target &target : targets) {
        const CardRecord *card = cards.value(target.id);
        const CardLayer *layer = m_view.cardLayer(target.id);
        if (!card || !layer)
            continue;
        // The stacking order is passed along unchanged; aligning moves cards sideways or up and
        // down, not through the stack.
        moves.push_back({{"cardId", target.id.toStdString()}, {"x", target.x}, {"y", target.y},
                         {"zOrder", card->zOrder}});
        const QSizeF size = layer->modelFrame().size();
        // The landing group is judged by the card's centre at its new place. A card of 126 by 28
        // moved to (100, 50) is tested at (163, 64).
        const QPointF centre(target.x + size.width() * 0.5, target.y + size.height() * 0.5);
        const std::optional<GroupHit> hit = CanvasHitTest::hitGroup(m_controller.hitState(), centre);
        const std::optional<QString> landing = hit ? std::optional<QString>(hit->layer->groupId()) : std::nullopt;
        // Recorded when the group differs from the card's present one, in both directions:
        // entering a group sends its id, and landing outside all groups sends null. A card that
        // stays where it belongs adds no entry.
        if (landing != card->groupId) {
            groupChanges.push_back({{"cardId", target.id.toStdString()},
                                    {"group", landing ? nlohmann::json(landing->toStdString()) : nlohmann::json()}});
        }
    }
    // Possible when no target has both a record and a layer left; no command is then made of it.
    if (moves.empty())
        return std::nullopt;
    return nlohmann::json{{"action", alignmentActionName(action).toStdString()},
                          {"moves", moves},
                          {"groupChanges", groupChanges}};
}

// Sends the positions and the group changes as one command, or nothing when the alignment does not
// apply.
void CanvasContextMenu::performAlign(AlignmentAction action, const QSet<QString> &cardIds)
{
    const std::optional<nlohmann::json> arguments = alignmentArguments(action, cardIds);
    if (!arguments)
        return;
    if (const auto delegate = m_view.delegate.lock())
        delegate->runCommand(m_view, QStringLiteral("alignCards"), *arguments);
}

} // namespace zelvo
