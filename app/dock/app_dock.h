#pragma once

#include "app/dock/app_dock_board_painter.h"
#include "app/dock/app_dock_drop_targets.h"
#include "app/dock/app_dock_item_view.h"
#include "app/dock/app_dock_wave_layout.h"
#include "app/dock/app_dock_width_fit.h"
#include "kit/dock/app_dock_items.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMenu;
class QToolButton;

namespace zelvo {

class SessionCoordinator;

/// The tool dock of an open space: the applications pinned to the space, a divider, the applications that open its
/// files, and an overflow button for what the width leaves out. Icons near the pointer widen in a wave, a label names
/// the icon under the pointer (or says what a drop there does), cards dropped on an icon open there or go to an agent
/// application, and applications or folders dragged in from another program are pinned or brought in.
///
/// "Dock coordinates" below are those of the 64-point strip: the widget keeps `liftHeadroom` above it for the lift
/// during a drag from the canvas, and the floating label stands above the strip in the dock's window.
class AppDock final : public QWidget
{
    Q_OBJECT

public:
    enum class SlotKind { Item, Divider, Overflow };
    struct SlotContent
    {
        SlotKind kind = SlotKind::Item;
        AppDockItem item;
        /// "item-" and the bundle identifier, "divider" or "overflow".
        QString id() const;
        AppDockWaveLayout::SlotSpec spec() const;
        friend bool operator==(const SlotContent &, const SlotContent &) = default;
    };

    static constexpr double stripHeight = 64;
    /// Icons stand on this line of the strip.
    static constexpr double iconBaseline = 60;
    /// How far the strip rises while cards are dragged from the canvas.
    static constexpr double dragLift = 11;
    static constexpr int liftHeadroom = 11;
    /// Slot lists younger than this take no drop.
    static constexpr qint64 slotTableSettleMilliseconds = 400;
    /// Where folders dropped on the dock come in: the canvas point under this point of the canvas view, near its
    /// top-left corner (the point itself while no view is attached).
    static constexpr QPointF folderIngestViewPoint{76, 80};
    static constexpr qint64 flashMilliseconds = 200;

    /// The most a magnified row of 44-point icons 8 apart grows on one side, rounded up (13); computed once.
    static double waveOverhangPad();
    /// x of the start of the resting row in dock coordinates: `waveOverhangPad` + 4.
    static double runOriginX();
    static AppDockWaveLayout::Layout waveLayout(const QList<AppDockWaveLayout::SlotSpec> &specs,
                                                std::optional<double> pointerX, double amplitude)
    {
        return AppDockWaveLayout::layout(specs, pointerX, amplitude);
    }

    AppDock(std::shared_ptr<SessionCoordinator> coordinator, double availableWidth, QWidget *parent = nullptr);
    ~AppDock() override;

    void setAvailableWidth(double width);
    double availableWidth() const { return m_availableWidth; }
    /// The desktop's reduced-motion wish: no wave, no ghost, no bounce; the focused slot is highlighted and an
    /// accepted open flashes its slot.
    void setReduceMotion(bool reduceMotion);
    bool reduceMotion() const { return m_reduceMotion; }
    /// Brings folders dropped from another program into the space; by default at the canvas's origin.
    void setFolderIngest(AppDockFolderIngest ingest);

    AppDockWidthFit::Counts computedFit() const;
    QList<SlotContent> slotContents() const;
    QList<AppDockItem> overflowDisplayItems() const;
    QString labelText(const AppDockItem &item) const;
    /// The application slot under a point of the dock, or none (also while the slot list has just changed).
    std::optional<std::pair<int, AppDockItem>> resolveFocus(QPointF point) const;
    void triggerDropFeedback(int slotIndex, QPointF dropLocation, const AppDockWaveLayout::Slot &restSlot);
    void flashConfirm(int slotIndex);
    /// Adds the overflow menu's submenus to `menu` (built afresh whenever it opens).
    void fillOverflowMenu(QMenu &menu, int slotIndex);

    // What the dock shows now, for the window and for checks.
    std::optional<double> pointerX() const { return m_pointerX; }
    bool waveActive() const { return m_waveActive; }
    bool isPointerInside() const { return m_isPointerInside; }
    bool isShellTargeted() const { return m_isShellTargeted; }
    std::optional<int> bounceSlotIndex() const { return m_bounceSlotIndex; }
    std::optional<int> confirmFlashSlotIndex() const { return m_confirmFlashSlotIndex; }
    const std::optional<AppDockGhost> &ghost() const { return m_ghost; }
    AppDockGhostView *ghostView() const { return m_ghostView; }
    const std::optional<AppDockWidthFit::Counts> &dragFrozenFit() const { return m_dragFrozenFit; }
    /// The live layout of the row, the focused slot included.
    AppDockWaveLayout::Layout liveLayout() const;
    AppDockWaveLayout::Layout restLayout() const;
    /// The floating label's text, none while it is hidden.
    std::optional<QString> floatingLabelText() const;
    AppDockItemView *itemView(const QString &bundleIdentifier) const;
    QToolButton *overflowButton() const { return m_overflowButton; }
    /// The strip's rectangle in this widget's coordinates.
    QRectF stripRect() const;
    /// A point of the widget in dock coordinates.
    QPointF dockPoint(QPointF widgetPoint) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    /// A drop or a menu left a hand-off draft waiting: the window shows the hand-off sheet for it.
    void agentContextSheetRequested();
    /// The size the dock wants changed (the window places it again).
    void preferredSizeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool dragFromCanvas() const;
    void syncWithCoordinator();
    void relayout();
    void setPointerX(std::optional<double> x);
    void setWaveActive(bool active);
    void setShellTargeted(bool targeted);
    void hover(QPointF widgetPoint);
    void unhover();
    void settleHoverAfterMenu();
    void updateHoverEmphasis(const AppDockWaveLayout::Layout &live, const QList<SlotContent> &slots);
    void reportStageWidth();
    void updateFloatingLabel(const AppDockWaveLayout::Layout &live, const QList<SlotContent> &slots);
    AppDockDropController dropController();
    qint64 nowMilliseconds() const;

    std::shared_ptr<SessionCoordinator> m_coordinator;
    double m_availableWidth = 0;
    bool m_reduceMotion = false;
    AppDockFolderIngest m_ingestFolders;

    std::optional<double> m_pointerX;
    bool m_waveActive = false;
    bool m_isPointerInside = false;
    bool m_isShellTargeted = false;
    std::optional<int> m_bounceSlotIndex;
    bool m_bounceLifted = false;
    std::optional<int> m_confirmFlashSlotIndex;
    std::optional<AppDockGhost> m_ghost;
    int m_ghostSequence = 0;
    std::optional<AppDockWidthFit::Counts> m_dragFrozenFit;
    std::optional<qint64> m_slotTableChangedAt;

    bool m_wasDraggingFromCanvas = false;
    QStringList m_slotIds;
    /// The slots and their live layout as the last relayout placed them, for painting.
    QList<SlotContent> m_slots;
    AppDockWaveLayout::Layout m_live;
    /// The board's and the dividers' pictures.
    AppDockBoardPainter m_board;
    std::optional<QString> m_emphasisedItem;
    double m_reportedStageWidth = -1;
    QHash<QString, AppDockItemView *> m_itemViews;
    QToolButton *m_overflowButton = nullptr;
    QPointer<AppDockGhostView> m_ghostView;
    QPointer<QWidget> m_label;
    quint64 m_bounceTimer = 0;
};

} // namespace zelvo
