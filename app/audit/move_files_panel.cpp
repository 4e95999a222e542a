/*
 * Offers the inspector's entry for moving files, or the move dialog in its place, and keeps the
 * parent island shown and sized to match. Coordinator changes arrive through scheduleRefresh and
 * end in refresh, which reads the state afresh, creates or retires the dialog and updates the
 * entry. A click on the entry only tells the coordinator; the dialog appears once that change
 * comes back as a refresh. Sizing goes through fitIsland, run at once and again on the next turn
 * of the event loop.
 */
#include "app/audit/move_files_panel.h"

#include "app/audit/audit_widgets.h"
#include "app/audit/selection_move_view.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/vocabulary/design_tokens.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvo {

MoveFilesPanel::MoveFilesPanel(std::shared_ptr<SessionCoordinator> coordinator, AuditViewServices services,
                                       QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator)), m_services(std::move(services))
{
    Q_ASSERT(m_space);
    setObjectName(QStringLiteral("inspector.movePanel"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // The inspector's own content and its footer with the move entry.
    m_own = new QWidget(this);
    m_own->setObjectName(QStringLiteral("inspector.content"));
    m_own->setFixedWidth(inspectorWidth);
    auto *ownColumn = new QVBoxLayout(m_own);
    ownColumn->setContentsMargins(0, 0, 0, 0);
    ownColumn->setSpacing(0);
    ownColumn->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), m_own));
    auto *entry = new PlainRowButton(m_own);
    entry->setObjectName(QStringLiteral("inspector.move.entry"));
    entry->row()->setContentsMargins(14, 10, 14, 10);
    entry->row()->addWidget(new SymbolGlyph(QStringLiteral("folder"), 12, DesignTokens::Colors::accent(),
                                            QSize(14, 14), entry));
    QLabel *text = makeAuditLabel(AuditViewsLocalization::text(AuditViewsLocalization::Key::InspectorMoveEntry),
                                  DesignTokens::Fonts::body(), DesignTokens::Colors::textPrimary(), entry);
    // The label lies on top of the button, so it lets the mouse through; otherwise a click on the
    // words would not reach the button.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    entry->row()->addWidget(text);
    entry->row()->addStretch(1);
    entry->row()->addWidget(new SymbolGlyph(QStringLiteral("chevron.right"), 9, DesignTokens::Colors::textTertiary(),
                                            QSize(10, 14), entry));
    connect(entry, &QAbstractButton::clicked, this, [this] { m_space.audit().beginSelectionMove(); });
    m_entry = entry;
    ownColumn->addWidget(entry);
    m_column->addWidget(m_own);

    m_space.onChanged(this, [this] { scheduleRefresh(); });
    // Runs last because refresh uses m_own and m_entry without checking them. It also gives the
    // island its first visibility.
    refresh();
}

MoveFilesPanel::~MoveFilesPanel() = default;

// A closed inspector wins over everything. With it open, a running move keeps the panel up even
// when the selection is empty.
bool MoveFilesPanel::wantsToShow() const
{
    if (!m_space.docks().inspectorOpen())
        return false;
    if (m_space.audit().selectionMove())
        return true;
    return !std::holds_alternative<SelectionKind::None>(m_space.selection().kind().value);
}

qreal MoveFilesPanel::availableHeight() const
{
    // The inspector column runs from below the control island to the bottom padding of the canvas area.
    const QWidget *area = parentWidget() && parentWidget()->parentWidget() ? parentWidget()->parentWidget() : nullptr;
    // 120 is held back from the area's height: an area of 800 leaves 680, and one of 100 leaves 0,
    // not -20. Without a grandparent to measure, 600 is used.
    return area ? std::max<qreal>(0, area->height() - 120) : 600;
}

void MoveFilesPanel::scheduleRefresh()
{
    scheduleCoalescedRefresh(this, m_refreshPending, [this] { refresh(); });
}

void MoveFilesPanel::refresh()
{
    // Cleared before the state is read, so that a change reported from here on can ask for another
    // refresh.
    m_refreshPending = false;
    const bool moving = m_space.audit().selectionMove().has_value();
    // The dialog is built only when a move starts; later refreshes of the same move keep it, along
    // with its focus.
    if (moving && !m_move) {
        m_move = new SelectionMoveView(m_space.coordinator(), m_services, this);
        m_column->addWidget(m_move);
        m_move->setFocus();
    } else if (!moving && m_move) {
        // The refresh may stem from one of the dialog's own buttons, so the dialog is hidden now
        // and destroyed later. Clearing the pointer lets a new move build a fresh one meanwhile.
        m_move->hide();
        m_move->deleteLater();
        m_move = nullptr;
    }
    if (m_move)
        m_move->setAvailableHeight(availableHeight());
    m_own->setVisible(!moving);
    const bool can = m_space.audit().canBeginSelectionMove();
    m_entry->setEnabled(can);
    m_entry->setToolTip(AuditViewsLocalization::text(can ? AuditViewsLocalization::Key::InspectorMoveHelp
                                                         : AuditViewsLocalization::Key::InspectorMoveBusy));
    // The island takes part in the canvas area's layout while shown, at this size; the dialog's own rebuild on this
    // turn changes it, so the size is taken again on the next.
    const bool show = wantsToShow();
    if (QWidget *island = parentWidget()) {
        if (island->isVisible() != show)
            island->setVisible(show);
    }
    fitIsland();
    QTimer::singleShot(0, this, &MoveFilesPanel::fitIsland);
}

void MoveFilesPanel::fitIsland()
{
    const QScopedValueRollback<bool> fitting(m_fitting, true);
    // Activating the layout first brings the size hint up to date with what was just shown or
    // hidden; the sizes below are taken from it.
    if (layout())
        layout()->activate();
    adjustSize();
    if (QWidget *island = parentWidget()) {
        // A hidden island gives up its minimum size, so it claims no room.
        island->setMinimumSize(island->isVisible() ? sizeHint() : QSize(0, 0));
        island->adjustSize();
    }
}

bool MoveFilesPanel::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The dialog's size changed (its steps differ in height): the island follows.
    if (event->type() == QEvent::LayoutRequest && !m_fitting)
        QTimer::singleShot(0, this, &MoveFilesPanel::fitIsland);
    return handled;
}

void MoveFilesPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void MoveFilesPanel::paintEvent(QPaintEvent *)
{
    // With the dialog in place the panel paints no background or border of its own.
    if (m_move)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel so the outline stays inside the widget: at a width of 292 it runs from
    // 0.5 to 291.5.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, DesignTokens::Colors::panelBackground().resolved());
    painter.setPen(QPen(DesignTokens::Colors::hairline().resolved(), 0.5));
    painter.drawPath(path);
}

} // namespace zelvo
