/*
 * Turns a top-level widget into a frameless window with its own buttons, resizable edges and a
 * remembered frame. The configurator filters the events of the window, its content widget and the
 * whole application, and answers them by placing buttons, starting a delayed save, setting edge
 * cursors, handing resizes to the system or reporting full-screen changes. The frame arithmetic
 * sits in functions that work on plain points, rectangles and bytes. applyLaunchFrame has to come
 * before any save, since saveFrame does nothing until the launch flag is set.
 */
#include "app/chrome/window_chrome.h"

#include "app/chrome/rail_localization.h"
#include "kit/base/preferences.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"

#include <QApplication>
#include <QDataStream>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace zelvo {

// Geometry ----------------------------------------------------------------------------------------------------------

QRect WindowChromeGeometry::buttonFrame(int index, QSize size, int top)
{
    // For index 1, a size of 14 by 14 and top 10 the result starts at x = 26 + 20 = 46 and y = 10
    // + 36 - 7 = 39. Only y is centred; x is the left edge.
    Q_ASSERT(index >= 0 && index < 3);
    return QRect(QPoint(buttonOriginX + buttonStep * index, top + buttonCentreY - size.height() / 2), size);
}

Qt::Edges WindowChromeGeometry::edgesAt(QPointF point, QSize size, int margin)
{
    // Half-open: a point on the right or bottom edge is outside.
    if (point.x() < 0 || point.y() < 0 || point.x() >= size.width() || point.y() >= size.height())
        return {};
    // The tests are independent, so a corner collects two edges. With margin 5 and width 800, x
    // below 5 is left and x from 795 up is right; the point (2, 3) gives left and top.
    Qt::Edges edges;
    if (point.x() < margin)
        edges |= Qt::LeftEdge;
    if (point.x() >= size.width() - margin)
        edges |= Qt::RightEdge;
    if (point.y() < margin)
        edges |= Qt::TopEdge;
    if (point.y() >= size.height() - margin)
        edges |= Qt::BottomEdge;
    return edges;
}

QRect WindowChromeGeometry::fitFrame(const QRect &frame, const QList<QRect> &availableAreas, qsizetype primary)
{
    if (availableAreas.isEmpty())
        return frame;
    // The screen it was on holds the most of it.
    qsizetype chosen = primary >= 0 && primary < availableAreas.size() ? primary : 0;
    qint64 most = 0;
    // Only a strictly larger overlap replaces the choice: on a tie the earlier screen stays, and
    // without any overlap the primary index stays, or 0 when that index is out of range.
    for (qsizetype i = 0; i < availableAreas.size(); ++i) {
        const QRect shared = availableAreas.at(i).intersected(frame);
        const qint64 area = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
        if (area > most) {
            most = area;
            chosen = i;
        }
    }
    const QRect area = availableAreas.at(chosen);
    // Shrinking comes before clamping, because std::clamp needs a lower bound not above the upper
    // one, and that holds only once the size fits. In an area of 1920 by 1080 at the origin, an
    // 800 by 600 frame at (1800, 100) keeps its size and moves to x = 1920 - 800 = 1120, y = 100.
    const QSize size = frame.size().boundedTo(area.size());
    const int x = std::clamp(frame.x(), area.x(), area.x() + area.width() - size.width());
    const int y = std::clamp(frame.y(), area.y(), area.y() + area.height() - size.height());
    return QRect(QPoint(x, y), size);
}

std::optional<WindowChromeGeometry::SavedFrame> WindowChromeGeometry::savedFrame(const QByteArray &saved)
{
    // The record `QWidget::saveGeometry` writes: a magic number and a version, the frame and the normal geometry,
    // the screen's number, the maximised and full-screen flags, then the screen's width (from version 2) and the
    // geometry (from version 3).
    constexpr quint32 magicNumber = 0x1D9D0CB;
    QDataStream stream(saved);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    stream >> magic >> major >> minor;
    // A read past the end puts the stream in an error state that later reads do not clear, so one
    // check after a group of reads also catches empty and cut-off input.
    if (stream.status() != QDataStream::Ok || magic != magicNumber || major < 1 || major > 3)
        return std::nullopt;
    QRect frameGeometry;
    QRect normalGeometry;
    qint32 screenNumber = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    stream >> frameGeometry >> normalGeometry >> screenNumber >> maximized >> fullScreen;
    if (stream.status() != QDataStream::Ok || !normalGeometry.isValid())
        return std::nullopt;
    // A frameless window's frame is its geometry; the normal one is what it has out of maximised and full screen.
    return SavedFrame{normalGeometry, maximized != 0, fullScreen != 0};
}

// Full-screen state ---------------------------------------------------------------------------------------------------

WindowFullScreenState::WindowFullScreenState(QObject *parent) : QObject(parent)
{
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(reconcileGraceMs);
    connect(&m_watchdog, &QTimer::timeout, this, &WindowFullScreenState::reconcile);
}

// An empty m_lastReported equals neither value, so the first report emits changed even for false.
// The value is stored before the signal, so a slot that asks lastReported gets the new state.
void WindowFullScreenState::report(bool fullScreen)
{
    if (m_lastReported == fullScreen)
        return;
    m_lastReported = fullScreen;
    Q_EMIT changed(fullScreen);
}

void WindowFullScreenState::willEnterFullScreen()
{
    m_toolbarPresent = false;
    // Starting a running timer restarts it, so a quick enter and exit lead to one reconcile,
    // counted from the later transition.
    m_watchdog.start();
}

void WindowFullScreenState::willExitFullScreen()
{
    m_toolbarPresent = true;
    m_watchdog.start();
}

void WindowFullScreenState::reconcile()
{
    m_toolbarPresent = !m_lastReported.value_or(false);
}

// With the last value forgotten, the next report emits whatever it is. Stopping the timer keeps an
// earlier transition from reconciling after the reset.
void WindowFullScreenState::reset()
{
    m_lastReported.reset();
    m_watchdog.stop();
}

// Buttons ------------------------------------------------------------------------------------------------------------

WindowChromeButton::WindowChromeButton(Role role, QWidget *parent) : QAbstractButton(parent), m_role(role)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(sizeHint());
    const RailLocalization::Key key = role == Role::close      ? RailLocalization::Key::closeWindow
                                      : role == Role::minimize ? RailLocalization::Key::minimizeWindow
                                                               : RailLocalization::Key::zoomWindow;
    setToolTip(RailLocalization::text(key));
    setAccessibleName(toolTip());
    setObjectName(role == Role::close      ? QStringLiteral("window.close")
                  : role == Role::minimize ? QStringLiteral("window.minimize")
                                           : QStringLiteral("window.zoom"));
}

QSize WindowChromeButton::sizeHint() const
{
    return {WindowChromeGeometry::buttonSize, WindowChromeGeometry::buttonSize};
}

void WindowChromeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceForPalette(palette());
    // Hovering counts as active, so the button under the pointer shows its role colour even when
    // the window is in the background.
    const bool active = window()->isActiveWindow() || m_hovering;
    const QColor fill = !active ? DesignTokens::Colors::hairline().resolve(appearance)
                        : m_role == Role::close    ? DesignTokens::Colors::danger().resolve(appearance)
                        : m_role == Role::minimize ? DesignTokens::Colors::warn().resolve(appearance)
                                                   : DesignTokens::Colors::statusSuccess().resolve(appearance);
    // The inset of 1 on each side turns the 14 wide button into a circle 12 wide. The glyph's r is
    // then 12 * 0.22 = 2.64, and the straight bars reach 1.2 * r, about 3.17, from the centre.
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    if (!m_hovering)
        return;
    // The role's glyph while the pointer is over the button.
    QPen pen(QColor(0, 0, 0, 150), 1.2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QPointF c = circle.center();
    const qreal r = circle.width() * 0.22;
    switch (m_role) {
    case Role::close:
        painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
        break;
    case Role::minimize:
        painter.drawLine(c + QPointF(-r * 1.2, 0), c + QPointF(r * 1.2, 0));
        break;
    case Role::zoom:
        painter.drawLine(c + QPointF(-r * 1.2, 0), c + QPointF(r * 1.2, 0));
        painter.drawLine(c + QPointF(0, -r * 1.2), c + QPointF(0, r * 1.2));
        break;
    }
}

void WindowChromeButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void WindowChromeButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

// Configurator ---------------------------------------------------------------------------------------------------------

WindowChromeConfigurator::WindowChromeConfigurator(QWidget *window, Preferences &preferences)
    : QObject(window), m_window(window), m_preferences(preferences)
{
    Q_ASSERT(window && window->isWindow());
    // Changing the flags of a window that is already shown hides it, so the configurator belongs
    // before the first show.
    m_window->setWindowFlag(Qt::FramelessWindowHint, true);
    m_window->setProperty("interfaceIdentifier", QString::fromLatin1(WindowChromeGeometry::windowIdentifier));
    m_fullScreen = new WindowFullScreenState(this);
    // The enum values double as indexes: m_buttons and buttonFrame both count close, minimise and
    // zoom as 0, 1 and 2. Reordering the roles would reorder the buttons. The window owns them as
    // its children.
    for (const auto role : {WindowChromeButton::Role::close, WindowChromeButton::Role::minimize,
                            WindowChromeButton::Role::zoom}) {
        auto *button = new WindowChromeButton(role, m_window);
        m_buttons.at(std::size_t(role)) = button;
        button->show();
    }
    connect(button(WindowChromeButton::Role::close), &QAbstractButton::clicked, m_window, &QWidget::close);
    connect(button(WindowChromeButton::Role::minimize), &QAbstractButton::clicked, m_window,
            &QWidget::showMinimized);
    connect(button(WindowChromeButton::Role::zoom), &QAbstractButton::clicked, this, [this] {
        if (m_window->isMaximized())
            m_window->showNormal();
        else
            m_window->showMaximized();
    });
    // Moves and resizes are saved once they settle.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(500);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowChromeConfigurator::saveFrame);
    m_window->installEventFilter(this);
    // Mouse events go to the child widget under the pointer, so the window's own filter would miss
    // them. With both filters in place an event of the window passes eventFilter twice, and its
    // handlers must bear the repetition: report drops an equal value, and the timer merely
    // restarts.
    qApp->installEventFilter(this);
    m_fullScreen->report(m_window->isFullScreen());
    placeButtons();
}

WindowChromeConfigurator::~WindowChromeConfigurator()
{
    qApp->removeEventFilter(this);
    // Non-empty m_cursorEdges means one override cursor is still on the application's stack, where
    // it would outlive this object.
    if (m_cursorEdges)
        QGuiApplication::restoreOverrideCursor();
}

WindowChromeButton *WindowChromeConfigurator::button(WindowChromeButton::Role role) const
{
    return m_buttons.at(std::size_t(role));
}

// Null is accepted and puts the buttons at the window's own top. Other content must already be
// inside the window, because placeButtons maps its origin to the window.
void WindowChromeConfigurator::setContent(QWidget *content)
{
    if (m_content)
        m_content->removeEventFilter(this);
    m_content = content;
    if (m_content)
        m_content->installEventFilter(this);
    placeButtons();
}

void WindowChromeConfigurator::applyLaunchFrame()
{
    // A call in full screen returns before the flag is set, so a later call can still apply the
    // frame.
    if (m_launchFrameApplied || m_window->isFullScreen())
        return;
    m_launchFrameApplied = true;
    const QString key = QString::fromLatin1(WindowChromeGeometry::frameAutosaveName);
    const QByteArray saved = QByteArray::fromBase64(m_preferences.stringValue(key).toLatin1());
    if (!saved.isEmpty() && m_window->restoreGeometry(saved)) {
        // Qt keeps room above for a title bar this window does not have, and may leave it reaching past the bottom
        // of its screen: the frame goes back where it was, inside the available area of the screen it is on.
        if (m_window->isMaximized() || m_window->isFullScreen())
            return;
        // The frame is read from the saved bytes because restoreGeometry may already have adjusted
        // the window. The window's own geometry serves only when the record cannot be read.
        const std::optional<WindowChromeGeometry::SavedFrame> frame = WindowChromeGeometry::savedFrame(saved);
        QList<QRect> areas;
        qsizetype primary = 0;
        for (QScreen *screen : QGuiApplication::screens()) {
            if (screen == QGuiApplication::primaryScreen())
                primary = areas.size();
            areas.append(screen->availableGeometry());
        }
        m_window->setGeometry(WindowChromeGeometry::fitFrame(frame ? frame->frame : m_window->geometry(), areas, primary));
        return;
    }
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_window->setGeometry(screen->availableGeometry());
}

// A save before the launch frame would overwrite the stored one before it was read. The bytes
// become Base64 text because applyLaunchFrame reads the preference as a string and decodes it from
// that form.
void WindowChromeConfigurator::saveFrame()
{
    // Only a frame that was restored or chosen is saved: not before the launch frame, not in full screen.
    if (!m_launchFrameApplied || m_window->isFullScreen())
        return;
    m_preferences.setValue(QString::fromLatin1(WindowChromeGeometry::frameAutosaveName),
                           QString::fromLatin1(m_window->saveGeometry().toBase64()));
}

void WindowChromeConfigurator::placeButtons()
{
    if (m_applying)
        return;
    m_applying = true;
    const int top = m_content ? m_content->mapTo(m_window, QPoint(0, 0)).y() : 0;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons.at(i)->setGeometry(WindowChromeGeometry::buttonFrame(int(i), m_buttons.at(i)->sizeHint(), top));
        m_buttons.at(i)->raise();
    }
    m_applying = false;
}

// Keeps at most one override cursor: unchanged edges return early, and the old cursor is dropped
// before the next is pushed. From the left edge to the top left corner, the horizontal shape goes
// and the diagonal one comes.
void WindowChromeConfigurator::setEdgeCursor(Qt::Edges edges)
{
    if (edges == m_cursorEdges)
        return;
    if (m_cursorEdges)
        QGuiApplication::restoreOverrideCursor();
    m_cursorEdges = edges;
    if (!edges)
        return;
    Qt::CursorShape shape = Qt::SizeAllCursor;
    if (edges == Qt::LeftEdge || edges == Qt::RightEdge)
        shape = Qt::SizeHorCursor;
    else if (edges == Qt::TopEdge || edges == Qt::BottomEdge)
        shape = Qt::SizeVerCursor;
    else if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        shape = Qt::SizeFDiagCursor;
    else
        shape = Qt::SizeBDiagCursor;
    QGuiApplication::setOverrideCursor(QCursor(shape));
}

bool WindowChromeConfigurator::handlePointer(QWidget *target, QEvent *event)
{
    // The application filter also brings in widgets of other windows, such as dialogs. A maximised
    // or full-screen window is not resized by its edges.
    if (target->window() != m_window || m_window->isMaximized() || m_window->isFullScreen())
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF local = m_window->mapFromGlobal(mouse->globalPosition());
    const Qt::Edges edges = WindowChromeGeometry::edgesAt(local, m_window->size());
    if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        setEdgeCursor(edges);
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges) {
        QWindow *handle = m_window->windowHandle();
        // The press is swallowed only when the system has taken over the resize. Without a native
        // window, or when startSystemResize refuses, the widget under the pointer gets its press
        // as usual.
        if (handle && handle->startSystemResize(edges))
            return true;
    }
    return false;
}

bool WindowChromeConfigurator::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_window) {
        switch (type) {
        case QEvent::Resize:
        case QEvent::Move:
            placeButtons();
            // Each event starts the 500 ms again, so a steady drag writes the preference once,
            // after its last step.
            m_saveTimer.start();
            break;
        case QEvent::ChildAdded:
            // A new central widget stacks above the buttons: raise them again once it is in place.
            QMetaObject::invokeMethod(this, &WindowChromeConfigurator::placeButtons, Qt::QueuedConnection);
            break;
        case QEvent::Close:
        case QEvent::Hide:
            saveFrame();
            break;
        case QEvent::Leave:
            setEdgeCursor({});
            break;
        case QEvent::WindowStateChange: {
            const auto *change = static_cast<QWindowStateChangeEvent *>(event);
            // The event carries only the old state, so the new one comes from the window. A change
            // between normal and maximised gives false for both, and neither transition call runs.
            const bool was = change->oldState().testFlag(Qt::WindowFullScreen);
            const bool is = m_window->isFullScreen();
            if (!was && is)
                m_fullScreen->willEnterFullScreen();
            else if (was && !is)
                m_fullScreen->willExitFullScreen();
            // Reported after the transition call, so slots of changed find toolbarPresent already
            // updated.
            m_fullScreen->report(is);
            if (!is)
                placeButtons();
            break;
        }
        default:
            break;
        }
        return false;
    }
    // The content can shift while the window keeps its size, and the buttons hang from its top.
    // Its mouse events go on to the edge handling below.
    if (watched == m_content && (type == QEvent::Move || type == QEvent::Resize)) {
        placeButtons();
        return false;
    }
    if ((type == QEvent::MouseMove || type == QEvent::MouseButtonPress) && watched->isWidgetType())
        return handlePointer(static_cast<QWidget *>(watched), event);
    return false;
}

} // namespace zelvo
