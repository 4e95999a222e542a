#pragma once

#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/vocabulary/alignment_action.h"
#include "kit/vocabulary/partition_dimension.h"

#include "kit/canvas_view/canvas_view_delegate_types.h"

#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace zelvo {

class CanvasController;
class CanvasView;

/// What rides on an action item of a canvas menu (`QAction::data`): the verb, the target the menu was built for,
/// and whatever the submenu item chose.
struct CanvasMenuActionBox
{
    CanvasActionKind kind = CanvasActionKind::Open;
    CanvasMenuTarget target;
    std::optional<QString> leafGroupId;
    std::optional<PartitionDimension> partitionDimension;
    std::optional<AlignmentAction> alignmentAction;
    std::optional<QString> destinationSessionId;
    std::optional<GroupRecord::Kind> blockKind;
    std::optional<NewFileKind> newFileKind;
    /// The canvas point the menu was opened at; none for a menu that was not opened on the canvas.
    std::optional<QPointF> menuPoint;
};

/// The group layout and display-style entries of a group's menu.
struct GroupLayoutMenuBox
{
    QString groupId;
    GroupLayoutAction action;
};
/// "浏览内容" on a group drawn as a stack.
struct StackBrowseMenuBox
{
    QString groupId;
};
struct GroupDisplayStyleMenuBox
{
    QString groupId;
    GroupRecord::DisplayStyle style = GroupRecord::DisplayStyle::Cards;
};

/// The canvas view's context menu: picks the target under the pointer (adjusting the selection as a click would),
/// builds the menu of that target's descriptors and turns a chosen item into a request to the view's delegate, a
/// file opened or revealed, an associate pick or an alignment. The island and the menu bar run the same dispatch.
class CanvasContextMenu final : public QObject
{
public:
    /// Shows the menu on the view's context-menu requests. Dropped before the controller.
    CanvasContextMenu(CanvasView &view, CanvasController &controller);

    /// Asks for a folder to move files to; none when the user cancels. A folder dialog unless replaced (tests).
    std::function<std::optional<QString>()> pickFolder;
    /// Shows files in the file manager. Unset, revealing does nothing.
    std::function<void(const QStringList &paths)> revealFiles;
    /// Opens a file with the desktop's handler; `QDesktopServices` unless replaced (tests).
    std::function<bool(const QString &path)> openFile;

    /// The canvas point of the most recent context-menu request.
    const std::optional<QPointF> &lastContextMenuCanvasPoint() const { return m_lastPoint; }

    /// The menu for a right-click at a view point, the selection adjusted first; none when there is nothing to offer.
    std::unique_ptr<QMenu> menuAt(QPointF viewPoint);
    /// The target a right-click at a canvas point acts on (the selection adjusted as for `menuAt`).
    std::optional<CanvasMenuTarget> targetAt(QPointF canvasPoint);
    /// The menu of a target: its descriptors by segment, family submenus, the group extras.
    std::unique_ptr<QMenu> buildActionMenu(const CanvasMenuTarget &target,
                                           std::optional<QPointF> menuPoint = std::nullopt);

    /// The menu of a group's destination chip: one item per destination entry, no keys; none without a snapshot, a
    /// delegate or such a group.
    std::unique_ptr<QMenu> groupDestinationMenu(const QString &groupId);

    /// Runs a chosen item: its box decides what happens. Items without a box do nothing.
    void trigger(const QAction &action);
    void dispatch(const CanvasMenuActionBox &box);
    void dispatchSingleCardAction(CanvasActionKind kind, const QString &cardId,
                                  const std::optional<QString> &destinationSessionId = std::nullopt);
    void dispatchMultiCardAction(const CanvasMenuActionBox &box);
    void dispatchGroupAction(CanvasActionKind kind, const QString &groupId,
                             const std::optional<PartitionDimension> &dimension = std::nullopt,
                             const std::optional<QString> &destinationSessionId = std::nullopt,
                             const std::optional<GroupRecord::Kind> &blockKind = std::nullopt);
    /// `menuPoint` is where the menu was opened, for a new file; elsewhere it lands at the visible centre.
    void dispatchCanvasAction(CanvasActionKind kind, const std::optional<PartitionDimension> &dimension = std::nullopt,
                              const std::optional<GroupRecord::Kind> &blockKind = std::nullopt,
                              const std::optional<NewFileKind> &newFileKind = std::nullopt,
                              const std::optional<QPointF> &menuPoint = std::nullopt);

    /// The arguments of the space's "alignCards" that line up or spread the cards as the view shows them: the
    /// action, each moving card's new origin and the group it then lands in when that changes. None when nothing
    /// would move, the view has no snapshot, or a card is a thumbnail tile or hidden in the stack browser.
    std::optional<nlohmann::json> alignmentArguments(AlignmentAction action, const QSet<QString> &cardIds);
    /// Lines up or spreads the cards: runs "alignCards" with `alignmentArguments` through the delegate.
    void performAlign(AlignmentAction action, const QSet<QString> &cardIds);

    /// The folder chooser of moves: folders only, one choice, accept button "移到这里".
    static std::optional<QString> pickMoveDestination(QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeActionItem(QMenu &menu, const CanvasActionDescriptor &descriptor, const CanvasMenuTarget &target,
                            const CanvasMenuContext &context, const std::optional<QPointF> &menuPoint);
    QAction *makeFamilyItem(QMenu &menu, CanvasActionFamily family, const QList<CanvasActionDescriptor> &children,
                            const CanvasMenuTarget &target, const CanvasMenuContext &context,
                            const std::optional<QPointF> &menuPoint);
    void addSpaceDestinationItems(QMenu &menu, CanvasActionKind kind, const CanvasMenuTarget &target,
                                  const QList<CanvasTransferDestination> &destinations, bool enabled,
                                  const std::optional<QString> &tooltip);
    void addLeafGroupItems(QMenu &menu, const QStringList &cardIds);
    void addPartitionDimensionItems(QMenu &menu, const CanvasMenuTarget &target);
    void addAlignmentItems(QMenu &menu, const QStringList &cardIds);
    void addGroupExtras(QMenu &menu, const CanvasMenuTarget &target);
    CanvasMenuTarget multiCardTarget(const QStringList &cardIds) const;
    CanvasMenuContext menuContext() const;
    void transfer(CanvasActionKind kind, const CrossSpaceTransferTarget &target,
                  const std::optional<QString> &destinationSessionId);
    std::optional<QString> cardPath(const QString &cardId) const;

    CanvasView &m_view;
    CanvasController &m_controller;
    std::optional<QPointF> m_lastPoint;
};

} // namespace zelvo
