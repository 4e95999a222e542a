#pragma once

#include "app/window/confirmation_dialog.h"
#include "app/workspace/workspace_list_drag_state.h"
#include "kit/store/workspace_summary.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QMenu;
class QMimeData;

namespace zelvo {

/// What one row of the space list shows and calls; the list binds the actions to the application model.
struct WorkspaceItemInputs
{
    WorkspaceSummary summary;
    bool isOpen = false;
    /// Whether settings and unarchiving may be used now, and why not.
    bool canEdit = true;
    std::optional<QString> editUnavailableReason;
    std::function<void()> onTap;
    std::function<void()> onArchive;
    std::function<void()> onReactivate;
    std::function<void()> onEdit;
    std::function<void()> onReviewPending;
    bool pendingReviewDisabled = false;
    QString pendingReviewHelp;
    /// Told when a dialog of the row opens (true) and when none is left (false).
    std::function<void(bool)> onEditingPinned;
    /// Removes the space; the task answers whether it was removed. No removal entry without it.
    std::function<QCoro::Task<bool>()> onRemove;
    /// The removal confirmation's text, read when the removal is asked for.
    std::function<QCoro::Task<QString>()> removalMessage;
    /// The list's shared drag state and its reorder; the row reorders only with both.
    QPointer<WorkspaceListDragState> listDrag;
    std::function<QCoro::Task<bool>(const QString &source, const QString &target, WorkspaceListPlacement)> onReorder;
};

/// One space in the space list: its colour bar, name, description, source and card count, default folder, the chip
/// of its pending moves and the pencil of its settings, with a menu built when it opens (settings, archive,
/// unarchive, remove with its confirmation). With a drag state and a reorder the row is also a drag handle and a
/// drop target for reordering the list.
class WorkspaceItemView final : public QWidget
{
    Q_OBJECT

public:
    /// Runs a reorder drag with the payload and ends the drag state when it is over; the default runs a `QDrag`
    /// (move only). Tests record instead.
    using DragStarter = std::function<void(WorkspaceItemView *source, QMimeData *payload)>;

    explicit WorkspaceItemView(WorkspaceItemInputs inputs, QWidget *parent = nullptr);
    ~WorkspaceItemView() override;

    void setInputs(WorkspaceItemInputs inputs);
    const WorkspaceItemInputs &inputs() const { return m_inputs; }
    void setDragStarter(DragStarter starter) { m_startDrag = std::move(starter); }

    /// The row's menu as it is now; the caller owns it.
    QMenu *buildMenu(QWidget *parent);
    /// Asks for the removal confirmation (the menu's "移除空间…").
    void requestRemoval();
    ConfirmationDialog *removalConfirmation() const { return m_confirmation; }
    QMessageBox *removalFailedAlert() const { return m_failedAlert; }
    bool isHovering() const { return m_hovering; }
    /// The area that opens the space and starts drags.
    QWidget *mainArea() const { return m_mainArea; }
    QWidget *pencil() const { return m_pencil; }
    /// The pending chip; none without pending moves.
    QWidget *pendingChip() const { return m_chip; }
    /// Whether the row takes a drag with this payload: a row of the same list started it, it offers a move, and the
    /// row is another one in the dragged space's group.
    bool acceptsDrag(const QMimeData *payload, Qt::DropActions actions) const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void applyDragLooks();
    void setDialogState(bool confirming, bool failed);
    void startDrag();
    void openRemovalConfirmation(const QString &message);
    QCoro::Task<void> confirmRemoval();
    QCoro::Task<void> drop(QString source, WorkspaceListPlacement placement);

    WorkspaceItemInputs m_inputs;
    DragStarter m_startDrag;
    QWidget *m_mainArea = nullptr;
    QWidget *m_pencil = nullptr;
    QWidget *m_chip = nullptr;
    QPointer<ConfirmationDialog> m_confirmation;
    /// The confirmation's text is being read.
    bool m_readingRemovalMessage = false;
    QPointer<QMessageBox> m_failedAlert;
    QMetaObject::Connection m_dragWatch;
    std::optional<QPoint> m_downLocation;
    bool m_hovering = false;
    bool m_confirming = false;
    bool m_failed = false;
};

} // namespace zelvo
