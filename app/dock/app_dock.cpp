/*
 * Draws the tool dock and turns pointer moves, drags and menu picks into calls on the session
 * coordinator, which supplies the applications to show. A change of items, width, pointer or drag
 * ends in relayout(), which rebuilds the slot list, places the child widgets and caches the layout
 * that paintEvent() draws from. Within it, computedFit() settles how many slots are shown, and the
 * wave layout how wide each one is around the pointer. Hover and drops write the same pointer
 * state, so hover is shut out while cards are dragged from the canvas. dockPoint() takes widget
 * positions into the strip, and subtracting runOriginX() takes them on into the run of slots.
 */
#include "app/dock/app_dock.h"

#include "app/dock/app_dock_drag_context.h"
#include "app/dock/app_dock_localization.h"
#include "kit/base/clock.h"
#include "kit/coordinator/core/action_availability.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace zelvo {

namespace {

namespace W = AppDockWaveLayout;

/// The overflow button, dimmed by its own painting while its slot flashes. A graphics effect of its own would not
/// draw at all once the dock is painted through an effect of its window's, as the chrome's idle fade is.
class AppDockOverflowButton final : public QToolButton
{
public:
    using QToolButton::QToolButton;

    // relayout() calls this on each pass, so an unchanged value must not cause a repaint. Exact
    // comparison is enough, since the values passed are the constants 0.5 and 1.0.
    void setContentOpacity(double opacity)
    {
        if (opacity == m_contentOpacity)
            return;
        m_contentOpacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The base paintEvent is not called: the style draws the button here, so that the opacity
        // set on this painter covers the whole control.
        QStylePainter painter(this);
        painter.setOpacity(m_contentOpacity);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }

private:
    double m_contentOpacity = 1.0;
};

/// The label above the focused icon: a capsule island with one line of caption text. Never takes the mouse.
class AppDockFloatingLabelView final : public QWidget
{
public:
    explicit AppDockFloatingLabelView(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("appDock.floatingLabel"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        hide();
    }
    // Also sizes the label to its text, so a caller has to set the text before it uses the width
    // or height to place the label.
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        const QFontMetricsF metrics(DesignTokens::Fonts::caption());
        // The text is drawn centred, so this leaves 8 at each side and 4 above and below. An
        // advance of 52.3 and a height of 14.2 give a label of 69 by 23; rounding up keeps the
        // last glyph from being cut.
        resize(int(std::ceil(metrics.horizontalAdvance(text) + 16)), int(std::ceil(metrics.height() + 8)));
        update();
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Appearance appearance = currentAppearance();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandCapsule(), appearance);
        painter.setPen(DesignTokens::Colors::textPrimary().resolve(appearance));
        painter.setFont(DesignTokens::Fonts::caption());
        painter.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

/// After a popup of its own closes, a button is still taken as under the pointer, and keeps its raised look, until
/// the pointer crosses it again; once the pointer is known to be elsewhere, that ends here.
void appDockEndStaleUnderMouse(QWidget &widget)
{
    if (!widget.underMouse())
        return;
    // The attribute goes first, so that whatever handles the Leave event already finds
    // underMouse() false.
    widget.setAttribute(Qt::WA_UnderMouse, false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);
    widget.update();
}

// The board is placed by its centre, measured from the strip's top: 38 with a height of 52 makes
// it run from 12 to 64. A drop's ghost flies to the same centre line.
constexpr double kDockIconWidth = 44;
constexpr double kDockBoardHeight = 52;
constexpr double kDockBoardCentreY = 38;

} // namespace

// Slots -------------------------------------------------------------------------------------------------------------

QString AppDock::SlotContent::id() const
{
    // The ids are compared as a list to notice that the slots changed. The prefix keeps a bundle
    // identifier such as "overflow" apart from the fixed ids, which need no number because
    // slotContents() adds at most one divider and one overflow slot.
    switch (kind) {
    case SlotKind::Item:
        return QStringLiteral("item-") + item.bundleIdentifier;
    case SlotKind::Divider:
        return QStringLiteral("divider");
    case SlotKind::Overflow:
        return QStringLiteral("overflow");
    }
    Q_UNREACHABLE();
}

AppDockWaveLayout::SlotSpec AppDock::SlotContent::spec() const
{
    switch (kind) {
    case SlotKind::Item:
        return {W::SlotSpec::Kind::Icon, AppDockWidthFit::iconWidth};
    case SlotKind::Divider:
        return {W::SlotSpec::Kind::Fixed, AppDockWidthFit::dividerWidth};
    case SlotKind::Overflow:
        return {W::SlotSpec::Kind::Fixed, AppDockWidthFit::overflowWidth};
    }
    Q_UNREACHABLE();
}

// Space kept free at each end of the run, so that magnified icons stay inside a frame whose width
// does not change. It is worked out once, on first use, and depends only on the wave's constants.
double AppDock::waveOverhangPad()
{
    static const double pad = [] {
        // The largest growth of nine neighbouring icons around any pointer offset within one icon's pitch.
        double largest = 0;
        // The pointer is tried at quarter steps across one pitch of 52, which is 208 positions;
        // beyond that the pattern of neighbours repeats.
        for (double b = 0; b < 52; b += 0.25) {
            double sum = 0;
            // Nine icons are enough while W::radius is no more than 208.25: the next one, at i =
            // 5, is at least 260 - 51.75 away from the pointer. A wider radius needs a longer
            // loop.
            for (int i = -4; i <= 4; ++i) {
                // The raised cosine gives an icon right under the pointer (d = 0) a share of 1,
                // one at half the radius 0.5, and one at the radius 0.
                const double d = std::abs(52.0 * i - b);
                if (d < W::radius)
                    sum += (std::cos(d * std::numbers::pi / W::radius) + 1) / 2;
            }
            largest = std::max(largest, sum);
        }
        // The summed shares times the peak are the run's whole growth, and half of it goes to each
        // side. If the largest sum were 2.5 and the peak 25, the pad would be 31.25, rounded up to
        // 32.
        return std::ceil(largest * W::peak / 2);
    }();
    return pad;
}

// The 4 is the margin between the board's edge and the first slot; paintEvent() and sizeHint()
// count it at both ends, as 8. Changing it here alone would shift the slots against the board.
double AppDock::runOriginX() { return waveOverhangPad() + 4; }

// The view ----------------------------------------------------------------------------------------------------------

AppDock::AppDock(std::shared_ptr<SessionCoordinator> coordinator, double availableWidth, QWidget *parent)
    : QWidget(parent), m_coordinator(std::move(coordinator)), m_availableWidth(availableWidth)
{
    Q_ASSERT(m_coordinator);
    setObjectName(QStringLiteral("appDock"));
    setAccessibleName(AppDockLocalization::text(AppDockLocalization::Key::toolDock));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setAcceptDrops(true);

    m_overflowButton = new AppDockOverflowButton(this);
    m_overflowButton->setObjectName(QStringLiteral("appDock.overflow"));
    m_overflowButton->setAutoRaise(true);
    m_overflowButton->setFocusPolicy(Qt::NoFocus);
    m_overflowButton->setPopupMode(QToolButton::InstantPopup);
    m_overflowButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_overflowButton->setText(QStringLiteral("\u2026"));
    m_overflowButton->setFont(DesignTokens::Fonts::bodyEmphasis());
    const QString more = AppDockLocalization::text(AppDockLocalization::Key::moreApplications);
    m_overflowButton->setToolTip(more);
    m_overflowButton->setAccessibleName(more);
    // The button covers part of the dock, so its moves would not reach the dock's own
    // mouseMoveEvent(). Tracking and the filter together let eventFilter() pass them on, even with
    // no button pressed.
    m_overflowButton->setMouseTracking(true);
    m_overflowButton->installEventFilter(this);
    auto *overflowMenu = new QMenu(m_overflowButton);
    overflowMenu->setObjectName(QStringLiteral("appDock.overflowMenu"));
    // The menu is built anew at each opening, because the items and the fit may have changed since
    // the last one. The overflow slot's index is looked up at the same moment, as the entries need
    // it to flash the right slot.
    connect(overflowMenu, &QMenu::aboutToShow, this, [this, overflowMenu] {
        overflowMenu->clear();
        const QList<SlotContent> slots = slotContents();
        for (qsizetype i = 0; i < slots.size(); ++i) {
            if (slots[i].kind == SlotKind::Overflow)
                fillOverflowMenu(*overflowMenu, int(i));
        }
    });
    // While the menu is open the dock hears nothing of the pointer, and once it closes nothing tells it where the
    // pointer went: it asks.
    connect(overflowMenu, &QMenu::aboutToHide, this,
            [this] { QMetaObject::invokeMethod(this, &AppDock::settleHoverAfterMenu, Qt::QueuedConnection); });
    m_overflowButton->setMenu(overflowMenu);
    m_overflowButton->hide();

    connect(m_coordinator.get(), &SessionCoordinator::changed, this, &AppDock::syncWithCoordinator);
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, qOverload<>(&QWidget::update));
    // The raw pointer is enough here: m_coordinator shares ownership, so the coordinator lives at
    // least as long as the dock that holds this function.
    m_ingestFolders = [coordinator = m_coordinator.get()](const QList<QUrl> &folders) {
        return coordinator->viewRequests().ingestFoldersFromDock(folders, AppDock::folderIngestViewPoint);
    };
    // Has to come last: it runs relayout(), which already uses the overflow button.
    syncWithCoordinator();
}

// The label is normally a child of the window and not of the dock, so Qt's parent ownership would
// leave it behind; it is deleted by hand. The bounce timer is cancelled while the coordinator's
// clock can still be reached.
AppDock::~AppDock()
{
    if (m_bounceTimer != 0)
        m_coordinator->context().services().clock->cancel(m_bounceTimer);
    delete m_label;
}

// During a canvas drag the frozen fit goes before the computed one, so a new width changes the
// number of slots only after the drag.
void AppDock::setAvailableWidth(double width)
{
    if (width == m_availableWidth)
        return;
    m_availableWidth = width;
    relayout();
}

// m_waveActive may stay set from before; liveLayout() leaves the wave out while motion is reduced,
// so the relayout flattens the icons at once.
void AppDock::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    relayout();
}

// Each drop controller is given the function when it is made, so a replacement takes effect with
// the next drag event.
void AppDock::setFolderIngest(AppDockFolderIngest ingest)
{
    Q_ASSERT(ingest);
    m_ingestFolders = std::move(ingest);
}

bool AppDock::dragFromCanvas() const { return m_coordinator->viewRequests().isDraggingOut(); }

qint64 AppDock::nowMilliseconds() const { return m_coordinator->context().services().clock->monotonicMilliseconds(); }

// Finds how many pinned and dynamic items fit the available width, dropping one at a time until
// the board is narrow enough. It looks only at counts and widths, not at the pointer, so magnified
// icons never push others out.
AppDockWidthFit::Counts AppDock::computedFit() const
{
    const AppDockPresentation &dock = m_coordinator->appDock().presentation();
    const int pinnedCount = int(dock.pinnedItems.size());
    const int dynamicCount = int(dock.dynamicItems.size());
    const int overflowCount = int(dock.overflowItems.size());
    // A width of zero or less sets no limit: all items are shown.
    if (m_availableWidth <= 0)
        return {pinnedCount, dynamicCount};
    int p = pinnedCount;
    int d = dynamicCount;
    bool showsOverflow = overflowCount > 0;
    // The overflow button takes width itself, so its presence is worked out again after each
    // removal. With 3 pinned, 2 dynamic and no overflow items, the tries are (3, 2) without the
    // button, then (3, 1), (3, 0), (2, 0) and so on with it. Each turn removes an item or returns,
    // so the loop ends.
    while (AppDockWidthFit::boardWidth(p, d, showsOverflow) > m_availableWidth - 28) {
        if (d > 0) {
            --d; // dynamic items leave from the end first
        } else if (p == 0) {
            return {0, 0};
        } else {
            --p; // then pinned items, from the end
            d = 0;
        }
        showsOverflow = overflowCount + (pinnedCount - p) + (dynamicCount - d) > 0;
    }
    return {p, d};
}

// Builds the visible slots from left to right: pinned items, a divider, dynamic items, the
// overflow button. The position in this list is the slot index used for layout, focus, flash and
// bounce, so those indexes hold only until the list changes.
QList<AppDock::SlotContent> AppDock::slotContents() const
{
    const AppDockPresentation &dock = m_coordinator->appDock().presentation();
    const AppDockWidthFit::Counts fit = m_dragFrozenFit.value_or(computedFit());
    // A fit frozen at the start of a drag may count more items than there are now. If 5 pinned
    // were frozen and one has gone since, this gives 4 and keeps the loops below inside the list.
    const qsizetype pinned = std::min<qsizetype>(fit.pinned, dock.pinnedItems.size());
    const qsizetype dynamic = std::min<qsizetype>(fit.dynamic, dock.dynamicItems.size());
    const bool hasOverflow = !dock.overflowItems.isEmpty() || pinned < dock.pinnedItems.size()
                             || dynamic < dock.dynamicItems.size();
    QList<SlotContent> slots;
    for (qsizetype i = 0; i < pinned; ++i)
        slots.append({SlotKind::Item, dock.pinnedItems[i]});
    // The divider needs something on both sides of it: with no pinned items, or with nothing after
    // them, it is left out.
    if (pinned > 0 && (dynamic > 0 || hasOverflow))
        slots.append({SlotKind::Divider, {}});
    for (qsizetype i = 0; i < dynamic; ++i)
        slots.append({SlotKind::Item, dock.dynamicItems[i]});
    if (hasOverflow)
        slots.append({SlotKind::Overflow, {}});
    return slots;
}

// Lists what slotContents() does not show, using the same fit, so that no item is missing from
// both or found in both. With pinned A, B, C of which 2 fit, dynamic F which does not fit, and
// overflow items D (dynamic) and E (pinned), the order is C, E, F, D.
QList<AppDockItem> AppDock::overflowDisplayItems() const
{
    const AppDockPresentation &dock = m_coordinator->appDock().presentation();
    const AppDockWidthFit::Counts fit = m_dragFrozenFit.value_or(computedFit());
    QList<AppDockItem> items = dock.pinnedItems.mid(std::min<qsizetype>(fit.pinned, dock.pinnedItems.size()));
    for (const AppDockItem &item : dock.overflowItems) {
        if (item.source == AppDockItemSource::Pinned)
            items.append(item);
    }
    items.append(dock.dynamicItems.mid(std::min<qsizetype>(fit.dynamic, dock.dynamicItems.size())));
    for (const AppDockItem &item : dock.overflowItems) {
        if (item.source == AppDockItemSource::Dynamic)
            items.append(item);
    }
    return items;
}

// The layout with no pointer and no wave. The frame's width and the place a drop's ghost flies to
// are taken from it, so neither moves with the magnification.
AppDockWaveLayout::Layout AppDock::restLayout() const
{
    QList<W::SlotSpec> specs;
    for (const SlotContent &slot : slotContents())
        specs.append(slot.spec());
    return waveLayout(specs, std::nullopt, 0);
}

// The specs are added in slot order, so an index into the result is also an index into
// slotContents().
AppDockWaveLayout::Layout AppDock::liveLayout() const
{
    QList<W::SlotSpec> specs;
    for (const SlotContent &slot : slotContents())
        specs.append(slot.spec());
    return waveLayout(specs, m_pointerX, m_waveActive && !m_reduceMotion ? 1 : 0);
}

// The first case that applies wins. An unavailable application says so even during a drag, and the
// classic chat notice goes before the hand-off and open texts. The plain name is left for a hover,
// or for a drag without a session.
QString AppDock::labelText(const AppDockItem &item) const
{
    using Key = AppDockLocalization::Key;
    if (!item.isAvailable())
        return AppDockLocalization::format(Key::unavailableApplication, {item.displayName});
    const bool fromCanvas = dragFromCanvas();
    if (fromCanvas && AppDockAgentIds::isClassicChat(item.bundleIdentifier))
        return AppDockViewTexts::onlyOpensApplications();
    if (m_coordinator->agentHandoff().canAcceptAgentContextDrop(item))
        return AppDockViewTexts::releaseToSendToAI();
    if (fromCanvas) {
        if (const std::optional<AppDockDragSession> &session = m_coordinator->viewRequests().appDockDragSession())
            return AppDockLocalization::format(Key::dropOpenLabel, {item.displayName, qint64(session->fileCount)},
                                               qint64(session->fileCount));
    }
    return item.displayName;
}

// Tells which item a drop at this point would hit, as a slot index with its item. The index counts
// the divider as well: with 2 pinned items, the first dynamic one is at 3. The divider, the
// overflow button and a point without focus give nothing.
std::optional<std::pair<int, AppDockItem>> AppDock::resolveFocus(QPointF point) const
{
    // A slot list that has just changed is no drop target.
    if (m_slotTableChangedAt && nowMilliseconds() - *m_slotTableChangedAt < slotTableSettleMilliseconds)
        return std::nullopt;
    const QList<SlotContent> slots = slotContents();
    QList<W::SlotSpec> specs;
    for (const SlotContent &slot : slots)
        specs.append(slot.spec());
    // The layout is computed for the given point and not taken from m_live, which still belongs to
    // the last pointer position. The wave counts as fully raised unless motion is reduced,
    // whatever m_waveActive says.
    const W::Layout layout = waveLayout(specs, point.x() - runOriginX(), m_reduceMotion ? 0 : 1);
    if (!layout.focusedIndex || slots[*layout.focusedIndex].kind != SlotKind::Item)
        return std::nullopt;
    return std::pair(*layout.focusedIndex, slots[*layout.focusedIndex].item);
}

// Feedback ----------------------------------------------------------------------------------------------------------

void AppDock::triggerDropFeedback(int slotIndex, QPointF dropLocation, const AppDockWaveLayout::Slot &restSlot)
{
    // With reduced motion nothing flies or bounces; the flash alone confirms the drop.
    if (m_reduceMotion) {
        flashConfirm(slotIndex);
        return;
    }
    ++m_ghostSequence;
    // Both ends of the flight are in strip coordinates, so the ghost view has to cover exactly the
    // strip; relayout() keeps its geometry in step.
    m_ghost = AppDockGhost{m_ghostSequence, dropLocation, QPointF(runOriginX() + restSlot.centerX, kDockBoardCentreY)};
    // A newer flight replaces the older one, whose report is then ignored.
    delete m_ghostView;
    m_ghostView = new AppDockGhostView(*m_ghost, this);
    m_ghostView->setGeometry(stripRect().toRect());
    connect(m_ghostView, &AppDockGhostView::finished, this, [this](int id) {
        if (m_ghost && m_ghost->id == id) {
            m_ghost.reset();
            if (m_ghostView)
                m_ghostView->deleteLater();
        }
    });
    // The bounce: raised for 0.15 s, then back.
    m_bounceSlotIndex = slotIndex;
    m_bounceLifted = true;
    Clock &clock = *m_coordinator->context().services().clock;
    // A bounce still running from an earlier drop would otherwise end this one early. A timer id
    // of 0 means that none is pending.
    if (m_bounceTimer != 0)
        clock.cancel(m_bounceTimer);
    m_bounceTimer = clock.schedule(std::chrono::milliseconds(150), [self = QPointer(this)] {
        if (!self)
            return;
        self->m_bounceTimer = 0;
        self->m_bounceLifted = false;
        self->relayout();
    });
    relayout();
}

void AppDock::flashConfirm(int slotIndex)
{
    m_confirmFlashSlotIndex = slotIndex;
    relayout();
    // This timer's id is not kept, so the destructor cannot cancel it; the guarded pointer is what
    // makes a late call harmless once the dock is gone.
    m_coordinator->context().services().clock->schedule(std::chrono::milliseconds(flashMilliseconds),
                                                        [self = QPointer(this)] {
                                                            if (!self)
                                                                return;
                                                            self->m_confirmFlashSlotIndex.reset();
                                                            self->relayout();
                                                        });
}

// Menus -------------------------------------------------------------------------------------------------------------

void AppDock::fillOverflowMenu(QMenu &menu, int slotIndex)
{
    using Key = AppDockLocalization::Key;
    SessionCoordinator &coordinator = *m_coordinator;
    const bool editable = coordinator.editGate().canCreateOrder();
    for (const AppDockItem &item : overflowDisplayItems()) {
        QMenu *submenu = menu.addMenu(item.isAvailable() ? item.displayName
                                                         : AppDockLocalization::format(Key::unavailableApplication,
                                                                                       {item.displayName}));
        submenu->setObjectName(QStringLiteral("appDock.overflow.") + item.bundleIdentifier);
        AppDockFileMenuSection::fill(
            *submenu, coordinator, item, [self = QPointer(this), slotIndex] {
                if (self)
                    self->flashConfirm(slotIndex);
            },
            [self = QPointer(this)] {
                if (self)
                    Q_EMIT self->agentContextSheetRequested();
            });
        submenu->addSeparator();
        QAction *activate = submenu->addAction(AppDockLocalization::format(Key::activateApplication, {item.displayName}));
        activate->setEnabled(item.isAvailable());
        // The item is captured by value: the coordinator's lists may change while the menu is
        // open, and a reference into them could dangle.
        connect(activate, &QAction::triggered, submenu, [&coordinator, item] {
            coordinator.appDock().activateAppDockApplication(item);
        });
        if (item.source == AppDockItemSource::Dynamic) {
            QAction *pin = submenu->addAction(AppDockLocalization::format(Key::pinApplication, {item.displayName}));
            // Pinning and unpinning change the order and so need the edit gate; activating an
            // application depends only on its being available.
            pin->setEnabled(editable);
            connect(pin, &QAction::triggered, submenu, [&coordinator, item] {
                coordinator.appDock().pinAppDockApplication(item);
            });
        } else {
            QAction *unpin = submenu->addAction(AppDockLocalization::text(Key::removeFromToolDock));
            unpin->setEnabled(editable);
            connect(unpin, &QAction::triggered, submenu, [&coordinator, id = item.bundleIdentifier] {
                coordinator.appDock().unpinAppDockApplication(id);
            });
        }
    }
}

// Geometry ----------------------------------------------------------------------------------------------------------

QRectF AppDock::stripRect() const
{
    const double lift = dragFromCanvas() && !m_reduceMotion ? dragLift : 0;
    return QRectF(0, liftHeadroom - lift, width(), stripHeight);
}

QPointF AppDock::dockPoint(QPointF widgetPoint) const { return widgetPoint - stripRect().topLeft(); }

QSize AppDock::sizeHint() const
{
    // The frame keeps its resting width while icons magnify: the wave grows into the pads on both sides.
    const double width = restLayout().runWidth + 2 * runOriginX();
    return QSize(int(std::ceil(width)), int(stripHeight) + liftHeadroom);
}

std::optional<QString> AppDock::floatingLabelText() const
{
    // isHidden() is true only when the label itself was hidden, so a label in a window not yet
    // shown still reports its text.
    if (!m_label || m_label->isHidden())
        return std::nullopt;
    // The cast holds because updateFloatingLabel() is the one place that creates m_label, always
    // as this type.
    return static_cast<AppDockFloatingLabelView *>(m_label.data())->text();
}

AppDockItemView *AppDock::itemView(const QString &bundleIdentifier) const
{
    AppDockItemView *view = m_itemViews.value(bundleIdentifier);
    return view && !view->isHidden() ? view : nullptr;
}

// A new controller is made for each drag event, so what must last from one event to the next lives
// in the dock and is reached through these bindings. They capture the dock unguarded: a controller
// must stay local to its handler.
AppDockDropController AppDock::dropController()
{
    AppDockDropController::Bindings bindings;
    bindings.setPointerX = [this](std::optional<double> x) { setPointerX(x); };
    bindings.setWaveActive = [this](bool active) { setWaveActive(active); };
    bindings.setShellTargeted = [this](bool targeted) { setShellTargeted(targeted); };
    bindings.resolveFocus = [this](QPointF point) { return resolveFocus(point); };
    bindings.acceptedOpenFeedback = [this](int index, QPointF point) {
        const W::Layout rest = restLayout();
        // The slots may have changed since the index was resolved, so it is checked before use; an
        // index out of range gives no feedback.
        if (index >= 0 && index < rest.slots.size())
            triggerDropFeedback(index, point, rest.slots[index]);
    };
    return AppDockDropController(*m_coordinator, m_reduceMotion, runOriginX(), std::move(bindings), m_ingestFolders);
}

void AppDock::setPointerX(std::optional<double> x)
{
    if (m_pointerX == x)
        return;
    m_pointerX = x;
    relayout();
}

void AppDock::setWaveActive(bool active)
{
    if (m_waveActive == active)
        return;
    m_waveActive = active;
    relayout();
}

void AppDock::setShellTargeted(bool targeted)
{
    if (m_isShellTargeted == targeted)
        return;
    m_isShellTargeted = targeted;
    // Only the board's look depends on this flag, so a repaint is enough and no layout is needed.
    update();
}

// Runs once from the constructor and then on each change the coordinator signals. Drag start and
// end are found by comparing with the remembered state, so changes in the middle of a drag leave
// the frozen fit alone.
void AppDock::syncWithCoordinator()
{
    // While cards are dragged from the canvas the number of visible slots stays as it was when the drag began.
    const bool fromCanvas = dragFromCanvas();
    if (fromCanvas != m_wasDraggingFromCanvas) {
        m_wasDraggingFromCanvas = fromCanvas;
        // Has to be settled before unhover() and the relayout below, as both build their slots
        // from it.
        m_dragFrozenFit = fromCanvas ? std::optional(computedFit()) : std::nullopt;
        if (fromCanvas)
            unhover();
    }
    const std::optional<QString> blocked = m_coordinator->editGate().orderChangeAvailability().reason();
    setToolTip(blocked ? *blocked : AppDockLocalization::text(AppDockLocalization::Key::finderPinHelp));
    relayout();
}

// Brings the frame, the child widgets, the label and the hover emphasis in line with the current
// state. It may run on each mouse move, so existing views are reused and reports to the
// coordinator are sent only when their value differs.
void AppDock::relayout()
{
    const QList<SlotContent> slots = slotContents();
    QStringList ids;
    for (const SlotContent &slot : slots)
        ids.append(slot.id());
    // Comparing ids and not just their number means that a reorder counts as a change too. The
    // time noted here makes resolveFocus() refuse drops until the new list has settled.
    if (ids != m_slotIds) {
        m_slotIds = ids;
        m_slotTableChangedAt = nowMilliseconds();
    }
    const QSize wanted = sizeHint();
    if (size() != wanted) {
        resize(wanted);
        Q_EMIT preferredSizeChanged();
    }
    // resizeEvent() reports as well, but does not run when the size is already right; a repeated
    // value is dropped by the method itself.
    reportStageWidth();

    // Slots and layout are stored as a pair, because paintEvent() indexes one with the other and
    // has to match the children placed here.
    m_slots = slots;
    m_live = liveLayout();
    const W::Layout &live = m_live;
    const QRectF strip = stripRect();
    const bool fromCanvas = dragFromCanvas();
    const std::optional<AppDockDragSession> &session = m_coordinator->viewRequests().appDockDragSession();
    QSet<QString> shown;
    bool overflowShown = false;
    for (qsizetype i = 0; i < slots.size(); ++i) {
        const SlotContent &slot = slots[i];
        const W::Slot &laid = live.slots[i];
        const double centreX = runOriginX() + laid.centerX;
        if (slot.kind == SlotKind::Overflow) {
            overflowShown = true;
            // Placed from the baseline upwards, like the icons: the bottom edge stays put whatever
            // the width is.
            m_overflowButton->setGeometry(QRectF(centreX - laid.width / 2, strip.top() + iconBaseline - laid.width,
                                                 laid.width, laid.width)
                                              .toRect());
            static_cast<AppDockOverflowButton *>(m_overflowButton)
                ->setContentOpacity(m_confirmFlashSlotIndex == int(i) ? 0.5 : 1.0);
            m_overflowButton->show();
            continue;
        }
        if (slot.kind != SlotKind::Item)
            continue;
        const AppDockItem &item = slot.item;
        AppDockItemView *view = m_itemViews.value(item.bundleIdentifier);
        if (!view) {
            view = new AppDockItemView(*m_coordinator, this);
            view->setMouseTracking(true);
            view->installEventFilter(this);
            m_itemViews.insert(item.bundleIdentifier, view);
        }
        AppDockItemView::Flags flags;
        // Has to be set before isDropCandidate, which reads it. An empty focusedIndex equals no
        // index, so without a pointer no view is focused.
        flags.isFocused = live.focusedIndex == int(i);
        flags.isDropCandidate = fromCanvas && !AppDockAgentIds::isClassicChat(item.bundleIdentifier)
                                && flags.isFocused && item.isAvailable()
                                && (session || m_coordinator->agentHandoff().canAcceptAgentContextDrop(item));
        flags.isBouncing = m_bounceSlotIndex == int(i) && m_bounceLifted;
        flags.isConfirmFlashing = m_confirmFlashSlotIndex == int(i);
        flags.badgeVisible = m_isPointerInside || fromCanvas;
        flags.isIneligible = session && session->ineligibleBundleIdentifiers.contains(item.bundleIdentifier);
        flags.reduceMotion = m_reduceMotion;
        view->setItem(item, laid.width, flags);
        // Set again on each pass, because an item's slot index moves when items before it come or
        // go, and the flash has to hit the slot it is in now.
        view->onMenuOpenDispatched = [self = QPointer(this), index = int(i)] {
            if (self)
                self->flashConfirm(index);
        };
        view->onHandoffRequested = [self = QPointer(this)] {
            if (self)
                Q_EMIT self->agentContextSheetRequested();
        };
        // The icon is as high as it is wide and stands on the baseline, so at widths of 44 and 60
        // the bottom edge is the same and only the top moves. A bounce lifts the whole icon by 14.
        const double top = strip.top() + iconBaseline - laid.width - (flags.isBouncing ? 14 : 0);
        view->setGeometry(QRectF(centreX - laid.width / 2, top, laid.width, laid.width).toRect());
        view->show();
        shown.insert(item.bundleIdentifier);
    }
    if (!overflowShown)
        m_overflowButton->hide();
    // Views whose item has left the board are hidden at once but deleted later: relayout() can be
    // reached from an event of that very view, by way of eventFilter(), and must not destroy it in
    // the middle. erase() returns the next entry, so the iterator moves on only in the other
    // branch.
    for (auto view = m_itemViews.begin(); view != m_itemViews.end();) {
        if (shown.contains(view.key())) {
            ++view;
            continue;
        }
        (*view)->deleteLater();
        (*view)->hide();
        view = m_itemViews.erase(view);
    }
    if (m_ghostView)
        m_ghostView->setGeometry(strip.toRect());
    updateFloatingLabel(live, slots);
    updateHoverEmphasis(live, slots);
    update();
}

void AppDock::updateFloatingLabel(const AppDockWaveLayout::Layout &live, const QList<SlotContent> &slots)
{
    const bool shows = live.focusedIndex && slots[*live.focusedIndex].kind == SlotKind::Item && isVisible();
    if (!shows) {
        if (m_label)
            m_label->hide();
        return;
    }
    // The label stands above the strip, outside the dock's frame: it lives in the dock's window.
    QWidget *host = window() != this ? window() : this;
    // If the dock has moved to another window, the label in the old one is of no use and is made
    // anew in the new one.
    if (!m_label || m_label->parentWidget() != host) {
        delete m_label;
        m_label = new AppDockFloatingLabelView(host);
    }
    auto *label = static_cast<AppDockFloatingLabelView *>(m_label.data());
    const W::Slot &slot = live.slots[*live.focusedIndex];
    label->setText(labelText(slots[*live.focusedIndex].item));
    const QRectF strip = stripRect();
    // Its bottom edge 8 points above the magnified icon's top.
    const QPointF bottomCentre(runOriginX() + slot.centerX, strip.top() + iconBaseline - slot.width - 8);
    const QPoint anchor = mapTo(host, bottomCentre.toPoint());
    // The text was set first because it decides the size used here. With an anchor at x = 200 and
    // a width of 81, the label starts at 160.
    label->move(anchor.x() - label->width() / 2, anchor.y() - label->height());
    label->show();
    label->raise();
}

// Tells the coordinator which item is hovered, and only when that item differs from the last one
// sent. During a canvas drag nothing counts as hovered, so starting a drag clears the emphasis.
void AppDock::updateHoverEmphasis(const AppDockWaveLayout::Layout &live, const QList<SlotContent> &slots)
{
    std::optional<AppDockItem> focused;
    if (!dragFromCanvas()) {
        if (live.focusedIndex && slots[*live.focusedIndex].kind == SlotKind::Item)
            focused = slots[*live.focusedIndex].item;
    }
    const std::optional<QString> id = focused ? std::optional(focused->bundleIdentifier) : std::nullopt;
    if (id == m_emphasisedItem)
        return;
    m_emphasisedItem = id;
    m_coordinator->appDock().setAppDockHoverEmphasis(focused);
}

// Painting ----------------------------------------------------------------------------------------------------------

void AppDock::paintEvent(QPaintEvent *)
{
    const Appearance appearance = currentAppearance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF strip = stripRect();
    const W::Layout &live = m_live;
    // The 8 is the margin of 4 at each end. The width comes from the live layout, so the board
    // widens with the wave and stays centred in the fixed frame.
    const double boardWidth = live.runWidth + 8;
    const QRectF board(strip.width() / 2 - boardWidth / 2, strip.top() + kDockBoardCentreY - kDockBoardHeight / 2,
                       boardWidth, kDockBoardHeight);
    m_board.paintBoard(painter, board, AppDockBoardPainter::Look{appearance, dragFromCanvas(), m_isShellTargeted});
    const QList<SlotContent> &slots = m_slots;
    for (qsizetype i = 0; i < slots.size(); ++i) {
        if (slots[i].kind != SlotKind::Divider)
            continue;
        const double x = runOriginX() + live.slots[i].centerX;
        m_board.paintDivider(painter, QRectF(x - 1, strip.top() + kDockBoardCentreY - 16, 2, 32), appearance);
    }
}

// Hover -------------------------------------------------------------------------------------------------------------

void AppDock::hover(QPointF widgetPoint)
{
    // A drag from the canvas owns the pointer state.
    if (dragFromCanvas())
        return;
    // Moves reach the dock from outside while a press held on it keeps them routed here: the pointer has left then.
    if (!QRectF(rect()).contains(widgetPoint)) {
        unhover();
        return;
    }
    // The position is kept even when motion is reduced: the wave stays flat then, but the layout
    // still receives the pointer.
    m_isPointerInside = true;
    m_pointerX = dockPoint(widgetPoint).x() - runOriginX();
    m_waveActive = !m_reduceMotion;
    relayout();
}

void AppDock::unhover()
{
    // With nothing to clear there is no relayout, so this can be called freely, for instance on
    // each move outside the dock.
    if (!m_isPointerInside && !m_pointerX && !m_waveActive)
        return;
    m_isPointerInside = false;
    m_pointerX.reset();
    m_waveActive = false;
    relayout();
}

// Queued from the menu's aboutToHide, so it runs after the hiding has been dealt with. It first
// clears a stale raised look of the button, then treats the real cursor position as a move, or as
// a departure.
void AppDock::settleHoverAfterMenu()
{
    const QPoint cursor = QCursor::pos();
    if (!m_overflowButton->rect().contains(m_overflowButton->mapFromGlobal(cursor)))
        appDockEndStaleUnderMouse(*m_overflowButton);
    const QPointF inDock = mapFromGlobal(QPointF(cursor));
    if (isVisible() && QRectF(rect()).contains(inDock))
        hover(inDock);
    else
        unhover();
}

void AppDock::mouseMoveEvent(QMouseEvent *event)
{
    hover(event->position());
    QWidget::mouseMoveEvent(event);
}

void AppDock::leaveEvent(QEvent *event)
{
    if (!dragFromCanvas())
        unhover();
    QWidget::leaveEvent(event);
}

bool AppDock::eventFilter(QObject *watched, QEvent *event)
{
    // Child widgets receive the moves over them, so each is mapped into the dock and handled as a
    // hover there. The base class's result is returned, so the child still gets the event.
    if (event->type() == QEvent::MouseMove) {
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->parentWidget() == this) {
            const QPointF local = static_cast<QMouseEvent *>(event)->position();
            if (widget == m_overflowButton && !QRectF(widget->rect()).contains(local))
                appDockEndStaleUnderMouse(*widget);
            hover(QPointF(widget->mapTo(this, local.toPoint())));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppDock::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    reportStageWidth();
}

void AppDock::reportStageWidth()
{
    // The stage is the board at rest: the width less the wave's pads.
    const double stage = width() - 2 * waveOverhangPad();
    if (stage == m_reportedStageWidth)
        return;
    m_reportedStageWidth = stage;
    m_coordinator->appDock().reportAppDockStageWidth(stage);
}

void AppDock::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_label)
        m_label->hide();
    // Forgetting the id along with the emphasis lets the same item be reported again once the dock
    // is shown.
    m_emphasisedItem.reset();
    m_coordinator->appDock().setAppDockHoverEmphasis(std::nullopt);
}

// Drops -------------------------------------------------------------------------------------------------------------

void AppDock::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData() || !AppDockDropController::validate(*event->mimeData())) {
        event->ignore();
        return;
    }
    // The drag is read once at its entry; the controller asks about it as a move of the same drag.
    AppDockDragContext::current(*event);
    // The controller's update takes a move event, so one is made from the enter's own data. With
    // it the first proposal is known at the entry already, before the pointer moves.
    QDragMoveEvent move(event->position().toPoint(), event->possibleActions(), event->mimeData(), event->buttons(),
                        event->modifiers());
    AppDockDropController controller = dropController();
    const QPointF location = dockPoint(event->position());
    controller.entered(location, move);
    const AppDockDropProposal proposal = controller.updated(location, move);
    // The enter is taken whatever the proposal, so that the moves that follow can still be proposed.
    event->setDropAction(proposal == AppDockDropProposal::Move ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void AppDock::dragMoveEvent(QDragMoveEvent *event)
{
    AppDockDropController controller = dropController();
    // Unlike the enter, a move is answered with the proposal itself, so the answer can change from
    // slot to slot.
    applyAppDockDropProposal(*event, controller.updated(dockPoint(event->position()), *event));
}

void AppDock::dragLeaveEvent(QDragLeaveEvent *event)
{
    dropController().exited();
    event->accept();
}

void AppDock::dropEvent(QDropEvent *event)
{
    AppDockDropController controller = dropController();
    // The controller decides whether the drop is taken; one it refuses is ignored and asks for no
    // sheet.
    const bool taken = controller.perform(dockPoint(event->position()), *event);
    if (!taken) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // A hand-off's draft lands once its notes are read; the sheet is asked for as soon as one is on its way.
    if (m_coordinator->agentHandoff().pendingAgentContextDraft()
        || m_coordinator->agentHandoff().agentContextRequestInFlight())
        Q_EMIT agentContextSheetRequested();
}

} // namespace zelvo
