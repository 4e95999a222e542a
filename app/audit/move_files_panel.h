#pragma once

#include "app/audit/audit_dock_view.h"
#include "app/audit/selection_move_view.h"
#include "kit/coordinator/space_parts.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QVBoxLayout;

namespace zelvo {

class SessionCoordinator;

/// The floating inspector's panel for moving files: while a selection move is open it shows the move dialog in place of its own
/// content and hands it the height it has; otherwise its footer offers the entry "移动文件…". The inspector's own
/// content comes later; its place is the empty "inspector.content".
class MoveFilesPanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int inspectorWidth = 292;

    MoveFilesPanel(std::shared_ptr<SessionCoordinator> coordinator, AuditViewServices services,
                       QWidget *parent = nullptr);
    ~MoveFilesPanel() override;

    void refresh();
    /// The move dialog while it is shown.
    SelectionMoveView *moveView() const { return m_move; }
    QAbstractButton *moveEntry() const { return m_entry; }
    /// Whether the panel wants to be shown: the inspector is open and something is selected or being moved.
    bool wantsToShow() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRefresh();
    void fitIsland();
    qreal availableHeight() const;

    SpaceParts m_space;
    AuditViewServices m_services;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_own = nullptr;
    QAbstractButton *m_entry = nullptr;
    QPointer<SelectionMoveView> m_move;
    bool m_refreshPending = false;
    bool m_fitting = false;
};

} // namespace zelvo
