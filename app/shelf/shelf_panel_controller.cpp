/*
 * Decides when the shelf panel is on screen, where it sits and how it moves there. Changes in the
 * shelf's entries, drags, the user's choice and the preferences each update a few flags and then
 * lead to syncVisibility, which works out visibility, screen and frame anew from those flags. The
 * frame is set at once or through a timer-driven spring, and the shadow window follows the panel's
 * geometry. Places are computed in the coordinates of ShelfScreenSpace and converted to Qt's only
 * at the widgets. Nothing is shown before start(), and stop() returns the drag flags and the
 * manual choice to their initial state.
 */
#include "app/shelf/shelf_panel_controller.h"

#include "app/shelf/shelf_drop_hosting_view.h"
#include "app/shelf/shelf_global_file_drag_monitor.h"
#include "app/shelf/shelf_hover_preview_controller.h"
#include "app/shelf/shelf_panel_model.h"
#include "app/shelf/shelf_panel_metrics.h"
#include "app/shelf/shelf_panel_shadow_view.h"
#include "app/shelf/shelf_panel_view.h"
#include "app/shelf/shelf_selection_panel.h"
#include "app/shelf/shelf_view_localization.h"
#include "app/shelf/shelf_list_motion.h"
#include "kit/base/preferences.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/timing_curve.h"
#include "kit/vocabulary/design_tokens.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

constexpr const char *kShelfAutoRevealKey = "general.shelfAutoReveal";

/// The screens Qt knows, the primary first, in the placement space.
QList<ShelfScreen> qtShelfScreens()
{
    QList<ShelfScreen> result;
    const ShelfScreenSpace space = ShelfScreenSpace::current();
    QList<QScreen *> screens = QGuiApplication::screens();
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        // Moves the primary screen to index 0, which syncVisibility falls back to when no other
        // screen is chosen.
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (QScreen *screen : screens) {
        ShelfScreen entry;
        entry.displayID = ShelfScreenIdentity::screenID(screen->name(), screen->serialNumber());
        // The full frame serves to find the screen under a point, the visible part to place the
        // panel clear of system bars.
        entry.frame = space.fromQt(QRectF(screen->geometry()));
        entry.visible = space.fromQt(QRectF(screen->availableGeometry()));
        result.append(entry);
    }
    return result;
}

double shelfIntersectionArea(const ShelfRect &a, const ShelfRect &b)
{
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    // Each side is cut off at zero on its own before multiplying. Rectangles apart in both
    // directions, say by 10 and 5, would otherwise give -10 * -5 = 50 instead of 0.
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return std::max(0.0, width) * std::max(0.0, height);
}

} // namespace

ShelfSize ShelfPanelController::panelContentSize(const ShelfPanelModel &model)
{
    // The size follows from row counts alone: one header with two files gives files = 2 and
    // headers = 1. A rejection or a running import asks for room for the notice as well.
    int files = 0;
    int headers = 0;
    for (const ShelfRow &row : model.rows()) {
        if (row.header())
            ++headers;
        else
            ++files;
    }
    const bool notice = model.dropRejection().has_value() || model.externalImportCount() > 0;
    return ShelfPanelPlacement::panelContentSize(files, headers, notice);
}

// Creation -----------------------------------------------------------------------------------------------------------

ShelfPanelController::ShelfPanelController(std::unique_ptr<ShelfPanelModel> model, Preferences &defaults,
                                           std::function<void(bool)> onVisibilityChanged, Environment environment)
    : m_model(std::move(model))
    , m_defaults(defaults)
    , m_environment(std::move(environment))
    , m_positionStore(defaults)
    , m_onVisibilityChanged(std::move(onVisibilityChanged))
{
    Q_ASSERT(m_model);
    // Fills the gaps in the environment with the real screens, clock and drag monitor, so a caller
    // can replace just the ones it wants to control. A missing reduceMotion stays empty and counts
    // as off.
    if (!m_environment.screens)
        m_environment.screens = qtShelfScreens;
    if (!m_environment.clock)
        m_environment.clock = std::make_shared<SystemMediaClock>();
    if (!m_environment.makeDragMonitor)
        m_environment.makeDragMonitor = &ShelfGlobalFileDragMonitor::forPlatform;
    m_automaticRevealEnabled = automaticRevealPreference();
    m_hoverPreview = std::make_unique<ShelfHoverPreviewController>(m_environment.platform);

    m_panel = new ShelfSelectionPanel(m_environment.platform);
    m_shadowPanel = new ShelfPanelShadowView(m_environment.platform);
    configurePanel();

    // The monitor's callbacks hold the controller weakly, so a call that comes after its end does
    // nothing.
    QPointer<ShelfPanelController> self(this);
    m_globalFileDragMonitor = m_environment.makeDragMonitor(
        m_defaults,
        [self](bool enabled) {
            if (self)
                self->handleAutomaticRevealChanged(enabled);
        },
        [self](const ShelfFileDragDetectionEffect &effect) {
            if (self)
                self->handleGlobalFileDragEffect(effect);
        });

    connect(m_model.get(), &ShelfPanelModel::entriesChanged, this, &ShelfPanelController::handleEntriesChanged);
    // A rejection that appears or goes away can be the only reason for the panel to be on screen,
    // and it changes the panel's height.
    connect(m_model.get(), &ShelfPanelModel::dropRejectionChanged, this, [this] { syncVisibility(); });
}

ShelfPanelController::~ShelfPanelController()
{
    stopFrameAnimation();
    // The panels have no parent: they go with the controller.
    m_panel->removeEventFilter(this);
    // The view inside the panel was given the bare model pointer, so the widgets are deleted here,
    // before the members and with them the model are destroyed.
    delete m_panel;
    delete m_shadowPanel;
}

void ShelfPanelController::configurePanel()
{
    // The callbacks below watch the model through a weak pointer as well, and a drop that finds it
    // gone is reported as not accepted.
    QPointer<ShelfPanelModel> model(m_model.get());
    m_panel->onSelectAll = [model] {
        if (model)
            model->selectAll();
    };
    m_panel->setWindowTitle(ShelfViewLocalization::text(ShelfViewLocalization::Key::PanelTitle));
    m_panel->setObjectName(QStringLiteral("shelf.panel"));

    QPointer<ShelfPanelController> self(this);
    ShelfPanelView::Callbacks callbacks;
    callbacks.onHeaderDragEnded = [self] {
        if (self)
            self->snapAndRememberPosition();
    };
    callbacks.onPreviewHover = [self](const ShelfStore::Entry &entry, QWidget *anchor) {
        // No preview while anything is being dragged to, from or over the shelf.
        if (!self || self->m_isAcceptingCanvasDrag || self->m_isReceivingLocalDrop || self->m_automaticRevealActive
            || !self->m_model->draggingItemIDs().isEmpty())
            return;
        self->m_hoverPreview->hover(ShelfHoverPreviewItem{entry.fileRef.currentPath, entry.fileRef.status}, anchor);
    };
    callbacks.onDismissPreview = [self] {
        if (self)
            self->dismissPreview();
    };
    callbacks.onClose = [self] {
        if (self)
            self->hideManually();
    };
    m_view = new ShelfPanelView(m_model.get(), std::move(callbacks));

    ShelfDropHostingView::Callbacks drops;
    drops.acceptWebDrop = [model](const QMimeData &data) { return model && model->acceptExternalDrop(data); };
    drops.acceptCanvasCards = [model](CanvasView *, const QStringList &cardIds, ShelfTransferMode mode) {
        const ShelfStore::TransferMode storeMode =
            mode == ShelfTransferMode::Copy ? ShelfStore::TransferMode::Copy : ShelfStore::TransferMode::Move;
        return model && model->acceptCanvasCards(cardIds, storeMode);
    };
    drops.dropSessionChanged = [self](bool active) {
        if (self)
            self->handleLocalDropSessionChanged(active);
    };
    m_hostingView = new ShelfDropHostingView(m_view, std::move(drops), m_panel);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // The controller sizes the panel from the rows; the content's own minimum does not hold it open.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(m_hostingView);
    // The panel's moves and resizes carry the shadow along.
    m_panel->installEventFilter(this);

    m_shadowPanel->setWindowTitle(ShelfViewLocalization::text(ShelfViewLocalization::Key::PanelTitle)
                                  + QStringLiteral("-shadow"));
}

bool ShelfPanelController::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed here and still reaches the panel; of the two cases, just the
    // Escape key is consumed.
    if (watched == m_panel && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        followWithShadow();
    // Escape that nothing inside the panel took puts the shelf away (an open hover preview takes it first).
    if (watched == m_panel && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        hideManually();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Start and stop -----------------------------------------------------------------------------------------------------

void ShelfPanelController::start()
{
    if (m_started)
        return;
    // Must be set before syncVisibility below, which keeps the panel hidden while it is false.
    m_started = true;
    // Both start() and stop() advance the number, so run 1, stopped (2) and started again (3), can
    // be told from the present run when its watching comes up late.
    const quint64 run = ++m_runGeneration;
    QCoro::Task<bool> reloading = m_model->reload();
    // The result is not needed: the panel reacts to the model's entriesChanged instead.
    QCoro::connect(std::move(reloading), this, [](bool) {});
    QPointer<ShelfPanelController> self(this);
    QCoro::Task<void> watching = m_model->startWatchingFileReferences();
    QCoro::connect(std::move(watching), this, [self, run] {
        // Watching that came up after a stop is ended again.
        if (self && (!self->m_started || self->m_runGeneration != run))
            self->m_model->stopWatchingFileReferences();
    });
    syncVisibility();
    if (m_globalFileDragMonitor)
        m_globalFileDragMonitor->start();
}

void ShelfPanelController::stop()
{
    if (!m_started)
        return;
    // Cleared first, so that a model signal sent during the clean-up below cannot bring the panel
    // back.
    m_started = false;
    ++m_runGeneration;
    m_model->stopWatchingFileReferences();
    if (m_globalFileDragMonitor)
        m_globalFileDragMonitor->stop();
    m_isAcceptingCanvasDrag = false;
    m_isReceivingLocalDrop = false;
    m_automaticRevealActive = false;
    m_automaticRevealScreen.reset();
    m_manualVisibility = ShelfManualVisibility::Automatic;
    m_model->resetTransientState();
    orderPanelsOut();
}

void ShelfPanelController::showManually()
{
    // Before start() the choice is only recorded, since syncVisibility hides a panel that is not
    // started; start() then applies it.
    m_manualVisibility = ShelfManualVisibility::Shown;
    syncVisibility();
}

void ShelfPanelController::hideManually()
{
    // Holds even while the shelf has entries, until something that resets the choice happens: an
    // added item, an import, an automatic reveal or, with automatic reveal enabled, a canvas drag.
    m_manualVisibility = ShelfManualVisibility::Hidden;
    syncVisibility();
}

void ShelfPanelController::reloadAndSync()
{
    QCoro::Task<bool> reloading = m_model->reload();
    QCoro::connect(std::move(reloading), this, [](bool) {});
    syncVisibility();
}

void ShelfPanelController::addExternalURLs(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // An import the model turns down leaves the user's choice as it was, so a hidden panel stays
    // hidden.
    if (!m_model->importExternalURLs(paths))
        return;
    m_manualVisibility = ShelfManualVisibility::Automatic;
    syncVisibility();
}

// Visibility ---------------------------------------------------------------------------------------------------------

bool ShelfPanelController::isPanelVisible() const
{
    return m_panel && m_panel->isVisible();
}

// Can be called at any time and as often as needed, since it derives everything from the present
// state. The preferred screen counts for this call only and is not stored.
void ShelfPanelController::syncVisibility(std::optional<int> preferredScreen)
{
    const bool hasEntries = !m_model->entries().empty();
    const bool notice = m_model->dropRejection().has_value() || m_model->externalImportCount() > 0;
    bool onScreen = false;
    if (m_started) {
        switch (m_manualVisibility) {
        case ShelfManualVisibility::Shown: onScreen = true; break;
        case ShelfManualVisibility::Hidden: onScreen = false; break;
        case ShelfManualVisibility::Automatic:
            // A drop already over the panel holds it in any case, while a canvas drag or an
            // automatic reveal counts only when the preference allows it.
            onScreen = hasEntries || notice || m_isReceivingLocalDrop
                       || (m_automaticRevealEnabled && (m_isAcceptingCanvasDrag || m_automaticRevealActive));
            break;
        }
    }
    if (!onScreen) {
        orderPanelsOut();
        return;
    }

    const QList<ShelfScreen> all = screens();
    // Guards against an index that no longer fits the screens present now, for example after one
    // was unplugged.
    const auto valid = [&all](std::optional<int> index) { return index && *index >= 0 && *index < all.size(); };
    std::optional<int> chosen;
    // The first valid candidate wins: the caller's screen, the reveal's, the one the panel is on,
    // the saved one, then the first. A panel visible on screen 0 thus moves to 1 when a reveal
    // happens there.
    for (const std::optional<int> &candidate :
         {preferredScreen, m_automaticRevealScreen, isPanelVisible() ? currentPanelScreen() : std::nullopt,
          restoredScreen(), all.isEmpty() ? std::nullopt : std::optional<int>(0)}) {
        if (valid(candidate)) {
            chosen = candidate;
            break;
        }
    }
    // Without any screen there is nowhere to place the panel, so it is left as it is.
    if (!chosen)
        return;
    const ShelfRect visible = all[*chosen].visible;
    const ShelfSize size = panelContentSize(*m_model);
    const std::optional<ShelfPanelAnchor> anchor =
        m_environment.platform.placesPanel ? m_positionStore.load() : std::nullopt;
    const ShelfRect frame = anchor ? ShelfPanelPlacement::frame(*anchor, size, visible)
                                   : ShelfPanelPlacement::defaultFrame(size, visible);
    // Read before the panel is shown below. A panel that was hidden has no place to spring from,
    // so it appears directly at its frame.
    const bool wasVisible = isPanelVisible();
    // The list follows the reduced-motion setting as it is when the panel shows.
    m_view->setReduceMotion(reduceMotion());
    setPanelFrame(frame, wasVisible && !reduceMotion());
    // Qt holds back the move and resize events of a hidden widget until it is shown, so the shadow
    // is placed here and not left to the event filter.
    followWithShadow();
    if (m_environment.platform.drawsShadowWindow)
        m_shadowPanel->show();
    // Shown and raised after the shadow, so that the panel lies above it.
    m_panel->show();
    m_panel->raise();
    // Called on each sync that shows the panel, also when it was visible already, so the receiver
    // must cope with repeated true values. The false in orderPanelsOut comes only on a real
    // change.
    if (m_onVisibilityChanged)
        m_onVisibilityChanged(true);
}

void ShelfPanelController::orderPanelsOut()
{
    dismissPreview();
    // Taken before hiding, because afterwards there would be no telling whether anything changed.
    const bool wasVisible = isPanelVisible() || (m_shadowPanel && m_shadowPanel->isVisible());
    // Otherwise the timer would go on moving a hidden panel.
    stopFrameAnimation();
    m_panel->hide();
    m_shadowPanel->hide();
    if (wasVisible && m_onVisibilityChanged)
        m_onVisibilityChanged(false);
}

void ShelfPanelController::dismissPreview()
{
    if (m_hoverPreview)
        m_hoverPreview->dismiss();
}

namespace {

/// The panel's spring: the one the shelf list's rows spring with.
const TimingCurve &shelfPanelFrameSpring()
{
    static const TimingCurve spring =
        TimingCurve::spring(ShelfListMotion::springStiffness(), ShelfListMotion::springDamping());
    return spring;
}

int shelfPanelFrameLerp(int from, int to, double progress)
{
    // Progress is not limited to 1, so a spring may overshoot: from 100 to 200 at 1.05 gives 205.
    return int(std::lround(from + (to - from) * progress));
}

} // namespace

void ShelfPanelController::setPanelFrame(const ShelfRect &frame, bool animated)
{
    const QRect target = ShelfScreenSpace::current().toQt(frame).toRect();
    // Syncs come often, and starting again for the same target would set the spring back to its
    // beginning each time.
    if (animated && m_frameAnimation && m_frameAnimation->to == target)
        return; // already on its way there
    stopFrameAnimation();
    // A panel already at its target needs no timer, and setting the geometry directly also covers
    // motion that is switched off.
    if (!animated || m_panel->geometry() == target) {
        m_panel->setGeometry(target);
        return;
    }
    // Starts from the geometry as drawn now, so a new target in the middle of a movement causes no
    // jump.
    m_frameAnimation = FrameAnimation{m_panel->geometry(), target, m_environment.clock->now()};
    if (!m_frameTimer) {
        m_frameTimer = new QTimer(this);
        // About 60 steps a second. Each step computes its place from the clock, so a late tick
        // skips ahead and does not slow the movement.
        m_frameTimer->setInterval(16);
        connect(m_frameTimer, &QTimer::timeout, this, &ShelfPanelController::stepFrameAnimation);
    }
    m_frameTimer->start();
}

bool ShelfPanelController::isAnimatingFrame() const
{
    return m_frameAnimation.has_value();
}

void ShelfPanelController::stepFrameAnimation()
{
    if (!m_frameAnimation)
        return;
    // A copy, because stopFrameAnimation() clears the member before the target is used below.
    const FrameAnimation animation = *m_frameAnimation;
    const TimingCurve &spring = shelfPanelFrameSpring();
    // Keeps the time from going negative if the clock reads earlier than the start.
    const double elapsed = std::max(0.0, m_environment.clock->now() - animation.start);
    if (elapsed >= spring.settlingDuration()) {
        stopFrameAnimation();
        // Sets the exact target, as the spring is only close to it when its settling time is over.
        m_panel->setGeometry(animation.to);
        return;
    }
    const double progress = spring.progress(elapsed, spring.settlingDuration());
    m_panel->setGeometry(QRect(QPoint(shelfPanelFrameLerp(animation.from.x(), animation.to.x(), progress),
                                      shelfPanelFrameLerp(animation.from.y(), animation.to.y(), progress)),
                               QSize(shelfPanelFrameLerp(animation.from.width(), animation.to.width(), progress),
                                     shelfPanelFrameLerp(animation.from.height(), animation.to.height(), progress))));
}

void ShelfPanelController::stopFrameAnimation()
{
    // Leaves the panel wherever the last step put it; callers that want the target set it
    // themselves.
    m_frameAnimation.reset();
    if (m_frameTimer)
        m_frameTimer->stop();
}

void ShelfPanelController::followWithShadow()
{
    if (!m_shadowPanel || !m_panel)
        return;
    const int outset = ShelfPanelMetrics::shadowOutset;
    // An outset of n makes the shadow window 2n wider and 2n higher than the panel, with the same
    // centre.
    m_shadowPanel->setGeometry(m_panel->geometry().adjusted(-outset, -outset, outset, outset));
}

ShelfRect ShelfPanelController::panelFrame() const
{
    // Reads the widget's geometry, so during an animation this is the frame drawn at the moment,
    // not the target.
    return ShelfScreenSpace::current().fromQt(QRectF(m_panel->geometry()));
}

bool ShelfPanelController::reduceMotion() const
{
    return m_environment.reduceMotion && m_environment.reduceMotion();
}

bool ShelfPanelController::automaticRevealPreference() const
{
    const QString key = QString::fromLatin1(kShelfAutoRevealKey);
    // A preference that was never stored counts as on.
    return !m_defaults.contains(key) || m_defaults.boolValue(key, true);
}

// Screens ------------------------------------------------------------------------------------------------------------

QList<ShelfScreen> ShelfPanelController::screens() const
{
    return m_environment.screens();
}

std::optional<int> ShelfPanelController::restoredScreen() const
{
    const std::optional<ShelfPanelAnchor> anchor = m_positionStore.load();
    if (!anchor || !anchor->screenID)
        return std::nullopt;
    const QList<ShelfScreen> all = screens();
    for (int i = 0; i < all.size(); ++i) {
        // If two screens have the same number, the first in the list is taken. A saved screen that
        // is not connected yields none, and syncVisibility goes on to its next candidate.
        if (all[i].displayID == anchor->screenID)
            return i;
    }
    return std::nullopt;
}

std::optional<int> ShelfPanelController::screenContaining(QPointF point) const
{
    const QList<ShelfScreen> all = screens();
    for (int i = 0; i < all.size(); ++i) {
        // Tests the full frame, so a pointer over a system bar still belongs to its screen.
        if (all[i].frame.contains(point.x(), point.y()))
            return i;
    }
    return std::nullopt;
}

std::optional<int> ShelfPanelController::screenContaining(const ShelfRect &rect) const
{
    const QList<ShelfScreen> all = screens();
    if (all.isEmpty())
        return std::nullopt;
    for (int i = 0; i < all.size(); ++i) {
        // The screen that holds the rectangle's centre wins, even if another one covers a larger
        // part of it.
        if (all[i].visible.contains(rect.midX(), rect.midY()))
            return i;
    }
    int best = 0;
    // Starting below zero makes a rectangle that touches no screen choose index 0, as its area of
    // 0 is still greater than -1. On equal areas the earlier screen stays: 0, 5000, 5000 gives
    // index 1.
    double bestArea = -1;
    for (int i = 0; i < all.size(); ++i) {
        const double area = shelfIntersectionArea(all[i].visible, rect);
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

std::optional<int> ShelfPanelController::currentPanelScreen() const
{
    return screenContaining(panelFrame());
}

// Changes of the shelf and drags ---------------------------------------------------------------------------------------

void ShelfPanelController::handleEntriesChanged()
{
    // The preview is anchored to a widget of the list, which may change with the entries.
    dismissPreview();
    const qsizetype count = qsizetype(m_model->entries().size());
    // Something added brings back a shelf the user had put away; removals leave the choice.
    if (count > m_lastEntryCount)
        m_manualVisibility = ShelfManualVisibility::Automatic;
    // Kept for the next comparison: going from 3 to 4 entries resets the choice, while swapping
    // one entry for another stays at 4 and leaves a hidden panel hidden.
    m_lastEntryCount = count;
    syncVisibility();
}

void ShelfPanelController::handleGlobalFileDragEffect(const ShelfFileDragDetectionEffect &effect)
{
    if (effect.kind == ShelfFileDragDetectionEffect::Kind::Reveal) {
        dismissPreview();
        // A canvas drag already has its own flag for holding the panel, so no second reveal is
        // started on top of it.
        if (m_isAcceptingCanvasDrag)
            return;
        m_manualVisibility = ShelfManualVisibility::Automatic;
        m_automaticRevealActive = true;
        const QPointF point = ShelfScreenSpace::current().pointFromQt(effect.point);
        // None when the point lies on no screen; syncVisibility then uses its other candidates.
        m_automaticRevealScreen = screenContaining(point);
        syncVisibility(m_automaticRevealScreen);
        return;
    }
    m_automaticRevealActive = false;
    // Remembered before the reset below, so the delayed sync can still keep a panel that stays
    // visible on the screen of the reveal.
    std::optional<int> screen = m_automaticRevealScreen;
    if (!screen && isPanelVisible())
        screen = currentPanelScreen();
    m_automaticRevealScreen.reset();
    // On the next turn, so that a drop landing on the panel holds it on screen.
    QPointer<ShelfPanelController> self(this);
    QTimer::singleShot(0, this, [self, screen] {
        // A new reveal has done its own sync by now, and a drop in progress syncs when it ends, so
        // neither must be disturbed.
        if (!self || self->m_automaticRevealActive || self->m_isReceivingLocalDrop)
            return;
        self->syncVisibility(screen);
    });
}

void ShelfPanelController::handleAutomaticRevealChanged(bool enabled)
{
    if (enabled == m_automaticRevealEnabled)
        return;
    m_automaticRevealEnabled = enabled;
    // Forgets a reveal in progress, so the sync below hides a panel that had no other reason to be
    // shown.
    if (!enabled) {
        m_automaticRevealActive = false;
        m_automaticRevealScreen.reset();
    }
    syncVisibility();
}

void ShelfPanelController::handleLocalDropSessionChanged(bool active)
{
    if (active)
        dismissPreview();
    // The model's flag is compared apart from the controller's own, so each is brought up to date
    // even when the two differ.
    if (m_model->isDropTargeted() != active)
        m_model->setDropTargeted(active);
    if (m_isReceivingLocalDrop == active)
        return;
    m_isReceivingLocalDrop = active;
    // The start of a drop needs no sync, as the flag alone keeps the panel from being hidden. Its
    // end does, because the drop may have been the last reason to show it.
    if (!active)
        syncVisibility();
}

void ShelfPanelController::setAcceptingCanvasDrag(bool accepting, std::optional<QPointF> screenPoint)
{
    if (accepting) {
        dismissPreview();
    } else if (m_globalFileDragMonitor) {
        // The canvas drag is not taken later for a file drag from another program.
        m_globalFileDragMonitor->endCurrentDrag();
    }
    // Comes after the monitor was told, so ending a drag that was never accepted still reaches it.
    if (accepting == m_isAcceptingCanvasDrag)
        return;
    m_isAcceptingCanvasDrag = accepting;
    // Read afresh for each drag, before syncVisibility relies on it.
    m_automaticRevealEnabled = automaticRevealPreference();
    if (!accepting) {
        syncVisibility();
        return;
    }
    // Only with automatic reveal on does a drag undo the user's choice; otherwise a hidden shelf
    // stays hidden during it.
    if (m_automaticRevealEnabled)
        m_manualVisibility = ShelfManualVisibility::Automatic;
    std::optional<int> preferred;
    // A visible panel keeps its screen, so it does not move away while the user drags towards it.
    // A hidden one opens on the screen under the pointer.
    if (!isPanelVisible() && screenPoint)
        preferred = screenContaining(ShelfScreenSpace::current().pointFromQt(*screenPoint));
    syncVisibility(preferred);
}

QRectF ShelfPanelController::canvasDropZone(QPointF screenPoint) const
{
    // An empty rectangle means that there is nowhere to drop, here and in the returns below.
    if (!m_started)
        return {};
    const ShelfScreenSpace space = ShelfScreenSpace::current();
    // A visible panel is its own drop zone, whatever the preference says; the checks after this
    // concern a hidden one.
    if (isPanelVisible())
        return QRectF(m_panel->geometry());
    const QString key = QString::fromLatin1(kShelfAutoRevealKey);
    if (m_defaults.contains(key) && !m_defaults.boolValue(key, true))
        return {};
    if (!m_environment.platform.hasHiddenDropZone)
        return {};
    const std::optional<int> screen = screenContaining(space.pointFromQt(screenPoint));
    if (!screen)
        return {};
    // The saved anchor shapes the zone, but it is laid out on the screen under the pointer, which
    // need not be the one the anchor names.
    const ShelfRect zone = ShelfCanvasDragTarget::hiddenZone(m_positionStore.load(), screens()[*screen].visible);
    if (zone.isNull())
        return {};
    return space.toQt(zone);
}

void ShelfPanelController::snapAndRememberPosition()
{
    // Where the platform does not snap panels, the position is not saved either.
    if (!m_environment.platform.snapsPanel)
        return;
    std::optional<int> screen = screenContaining(panelFrame());
    const QList<ShelfScreen> all = screens();
    if (!screen || *screen >= all.size())
        return;
    const ShelfPanelPlacement::Snapped snapped = ShelfPanelPlacement::snap(panelFrame(), all[*screen].visible);
    ShelfPanelAnchor anchor = snapped.anchor;
    // Added before saving, since restoredScreen() finds the screen by this number after a restart.
    anchor.screenID = all[*screen].displayID;
    // Saved before the panel starts to move, so a sync during the movement already works from the
    // new place.
    m_positionStore.save(anchor);
    setPanelFrame(snapped.frame, !reduceMotion());
    followWithShadow();
}

} // namespace zelvo
