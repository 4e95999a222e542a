/*
 * Runs one hover at a time as a chain of timed passes. `hover` records the row and its visible
 * place and schedules the first pass; each pass checks the row, the pointer and the buttons, then
 * opens the preview, schedules the next pass or calls `dismiss`. Every ending goes through
 * `dismiss`, which resets the hover state and raises `m_generation`, so that a timer or pass of an
 * earlier hover can tell it is out of date. Closed windows wait in `m_closing` until they are
 * deleted.
 */
#include "app/shelf/shelf_hover_preview_controller.h"

#include "app/shelf/shelf_panel_shadow_view.h"

#include "kit/vocabulary/design_tokens.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace zelvo {

ShelfHoverPreviewController::ShelfHoverPreviewController(const ShelfWindowPlatform &platform, Environment environment,
                                                         QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_environment(std::move(environment))
{
    // Whatever the caller left empty is filled with the real desktop, so the rest of the class
    // calls these without checking.
    if (!m_environment.pointerLocation)
        m_environment.pointerLocation = [] { return QPointF(QCursor::pos()); };
    if (!m_environment.anyMouseButtonPressed)
        m_environment.anyMouseButtonPressed = [] { return QGuiApplication::mouseButtons() != Qt::NoButton; };
    if (!m_environment.clock)
        m_environment.clock = Clock::system();
}

ShelfHoverPreviewController::~ShelfHoverPreviewController()
{
    // This must come before the loop, because it moves the open windows into `m_closing`. Entries
    // the event loop has already deleted have become null, and deleting null does nothing.
    dismiss();
    // Nothing of the preview runs now: what waits for deletion goes at once, also when no event loop follows.
    for (QObject *window : m_closing)
        delete window;
}

QWidget *ShelfHoverPreviewController::shadowPanel() const
{
    return m_shadow;
}

ShelfRect ShelfHoverPreviewController::frame(const ShelfRect &source, const ShelfRect &shelf, const ShelfRect &screen)
{
    const double w = std::min(screen.width, previewWidth);
    const double h = std::min(screen.height, previewHeight);
    // On a screen from 0 to 1920, a shelf from 1600 to 1900 has its middle at 1750, right of 960,
    // so the preview goes left: 1600 - 8 - 480 = 1112. A shelf ending at 300 gives 308. Equal
    // middles choose the right side.
    double x = screen.midX() < shelf.midX() ? shelf.minX() - gap - w : shelf.maxX() + gap;
    x = std::max(x, screen.minX());
    // The width was capped to the screen's, so this upper bound is never below `minX` and cannot
    // undo the clamp before it. The same holds for the height below.
    x = std::min(x, screen.maxX() - w);
    double y = source.midY() - h / 2;
    y = std::max(y, screen.minY());
    y = std::min(y, screen.maxY() - h);
    return {x, y, w, h, false};
}

QRect ShelfHoverPreviewController::globalVisibleRect(const QWidget *widget)
{
    // The visible region is clipped by the widget's ancestors, so a row partly scrolled out yields
    // only the part that shows. Scrolling thus changes the result even when it only cuts the row
    // shorter.
    const QRect visible = widget->visibleRegion().boundingRect();
    if (visible.isEmpty())
        return {};
    return {widget->mapToGlobal(visible.topLeft()), visible.size()};
}

void ShelfHoverPreviewController::hover(const ShelfHoverPreviewItem &item, QWidget *source)
{
    if (!source || m_environment.anyMouseButtonPressed())
        return;
    const QWidget *window = source->window();
    if (!window || !window->isVisible() || source->visibleRegion().isEmpty())
        return;
    // The same row hovered again: the dwell already under way goes on.
    if (source == m_source && isWatching())
        return;
    // Comes before the assignments, since it clears `m_source` and would otherwise wipe the new
    // hover.
    dismiss();
    m_source = source;
    m_item = item;
    m_sourceFrame = globalVisibleRect(source);
    m_startedAt = m_environment.clock->monotonicMilliseconds();
    m_leftAt.reset();
    schedulePass(0);
}

void ShelfHoverPreviewController::schedulePass(qint64 delay)
{
    // The number is captured now and compared when the timer fires, so a callback from before a
    // dismissal does nothing.
    const quint64 generation = m_generation;
    m_timer = m_environment.clock->schedule(Clock::Duration(delay), [self = QPointer(this), generation] {
        if (self && self->m_generation == generation) {
            // The timer is spent. Clearing it first keeps a `dismiss` inside the pass from
            // cancelling it, and lets the pass store the next one.
            self->m_timer = 0;
            self->pass(generation);
        }
    });
}

bool ShelfHoverPreviewController::sourceStillInPlace() const
{
    const QWidget *source = m_source;
    if (!source)
        return false;
    const QWidget *window = source->window();
    // isVisible() is false when the row or any ancestor is hidden.
    return window && window->isVisible() && source->isVisible() && !source->visibleRegion().isEmpty()
           && globalVisibleRect(source) == m_sourceFrame;
}

void ShelfHoverPreviewController::pass(quint64 generation)
{
    if (!sourceStillInPlace()) {
        dismiss();
        return;
    }
    const QPointF pointer = m_environment.pointerLocation();
    const QPoint point = pointer.toPoint();
    const bool inPreview = m_panel && m_panel->isVisible() && m_panel->frameGeometry().contains(point);
    const bool onRow = m_sourceFrame.contains(point);
    // A press on the row counts as outside, so clicking or dragging the row closes the preview,
    // while a press inside the preview leaves it open.
    if (m_environment.anyMouseButtonPressed() && !inPreview) {
        dismiss();
        return;
    }
    const qint64 now = m_environment.clock->monotonicMilliseconds();
    if (!m_panel) {
        if (!onRow) {
            dismiss();
            return;
        }
        // With passes 50 ms apart, the preview opens on the first pass that finds at least 300 ms
        // gone since `hover`. Leaving the row before that ends the hover without any grace.
        if (now - m_startedAt >= dwellMilliseconds) {
            show();
            if (m_generation != generation)
                return; // showing failed and dismissed
        }
    } else if (onRow || inPreview) {
        // Coming back cancels the grace period. If a pass at 1000 ms first finds the pointer
        // outside, a return seen at 1150 clears the mark; otherwise the first pass at 1200 or
        // later closes the preview.
        m_leftAt.reset();
    } else {
        if (!m_leftAt)
            m_leftAt = now;
        if (now - *m_leftAt >= graceMilliseconds) {
            dismiss();
            return;
        }
    }
    schedulePass(watchIntervalMilliseconds);
}

void ShelfHoverPreviewController::show()
{
    QWidget *parent = m_source ? m_source->window() : nullptr;
    const QScreen *screen = parent ? parent->screen() : nullptr;
    if (!screen) {
        dismiss();
        return;
    }
    const ShelfScreenSpace space = ShelfScreenSpace::current();
    // `frame` reckons with y pointing up while Qt's coordinates point down, so all three
    // rectangles are converted on the way in and the result on the way out.
    const ShelfRect placed = frame(space.fromQt(QRectF(m_sourceFrame)), space.fromQt(QRectF(parent->frameGeometry())),
                                   space.fromQt(QRectF(screen->availableGeometry())));
    const QRect geometry = space.toQt(placed).toRect();

    const Qt::WindowFlags flags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint
        | (m_platform.previewIsTransient ? Qt::WindowFlags() : Qt::WindowFlags(Qt::WindowStaysOnTopHint));
    if (m_platform.drawsShadowWindow && !m_platform.previewIsTransient) {
        // The shadow window reaches past the panel by the blur plus the vertical shift, on all
        // four sides alike.
        const int outset = int(DesignTokens::Shadows::island.blur + std::abs(DesignTokens::Shadows::island.y));
        m_shadow = new ShelfPanelShadowView(m_platform);
        m_shadow->setGeometry(geometry.adjusted(-outset, -outset, outset, outset));
    }
    auto *panel = new QWidget(nullptr, flags);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setWindowTitle(ShelfHoverPreviewContent::fileName(m_item.currentPath));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ShelfHoverPreviewContent(m_item, [self = QPointer(this)] {
        if (self)
            self->dismiss();
    }));
    // Kept above the shelf; under Wayland the compositor places the transient window itself.
    panel->winId();
    // Asking for `winId` has created the native window, so its handle exists and the transient
    // parent is set before the window is first shown.
    if (QWindow *handle = panel->windowHandle())
        handle->setTransientParent(parent->windowHandle());
    if (m_platform.previewIsTransient)
        panel->resize(geometry.size());
    else
        panel->setGeometry(geometry);
    m_panel = panel;
    if (m_shadow)
        m_shadow->show();
    panel->show();
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

bool ShelfHoverPreviewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    const QWidget *window = widget ? widget->window() : nullptr;
    const QWidget *shelf = m_source ? m_source->window() : nullptr;
    // The filter sees the key events of the whole application, so Escape is taken only from
    // widgets in the shelf's window or the preview. Receivers that are not widgets fail the cast
    // and are let through.
    if (!window || (window != shelf && window != m_panel))
        return false;
    dismiss();
    return true;
}

void ShelfHoverPreviewController::dismiss()
{
    // Raised even when nothing is open, since `pass` compares it after `show` to learn whether
    // showing ended in a dismissal.
    ++m_generation;
    if (m_timer) {
        m_environment.clock->cancel(m_timer);
        m_timer = 0;
    }
    m_source = nullptr;
    m_leftAt.reset();
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    // Closing may be asked from inside the preview (its close button): the windows go once control is back in the
    // event loop.
    m_closing.removeAll(nullptr);
    for (QWidget *window : {static_cast<QWidget *>(m_panel), static_cast<QWidget *>(m_shadow)}) {
        if (window) {
            window->hide();
            window->deleteLater();
            m_closing.append(window);
        }
    }
    // The members are let go at once, so a new hover can open its own windows while the old ones
    // still await deletion.
    m_panel = nullptr;
    m_shadow = nullptr;
}

} // namespace zelvo
