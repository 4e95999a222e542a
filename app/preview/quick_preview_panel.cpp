/*
 * Drives one floating preview window through a list of files. update() opens it, points it at
 * another file or closes it, while the step buttons and arrow keys go through move(); both paths
 * use displaySelection(), which matches the window to m_items and m_selectedURL. Changes made in
 * the panel are reported through onSelectionChanged; those the host makes through update() are
 * not. Closing has two routes, closeQuietly() for the host and panelClosed() for the panel's own
 * close, and each runs cleanup().
 */
#include "app/preview/quick_preview_panel.h"

#include "app/window/preview_localization.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvo {

namespace {

QToolButton *quickPreviewStepButton(QWidget *parent, const QString &symbol, const QString &help)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon(SymbolIcons::resourcePath(symbol)));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

} // namespace

QuickPreviewController::QuickPreviewController(QuickLookEmbedView::Services services, PresentWindow presentWindow,
                                               QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_presentWindow(std::move(presentWindow))
{
    if (!m_presentWindow) {
        m_presentWindow = [](QWidget *panel) {
            panel->show();
            panel->raise();
            panel->activateWindow();
        };
    }
}

QuickPreviewController::~QuickPreviewController()
{
    dismantle();
}

void QuickPreviewController::dismantle()
{
    onSelectionChanged = nullptr;
    closeQuietly();
}

void QuickPreviewController::closeQuietly()
{
    // close() delivers its Close event before it returns, so the flag makes panelClosed() stay
    // silent and skip its cleanup; that is why cleanup() follows here. It may be called with no
    // panel open.
    m_isClosing = true;
    if (m_panel)
        m_panel->close();
    m_isClosing = false;
    cleanup();
}

void QuickPreviewController::update(const std::optional<QUrl> &selection, const QList<QUrl> &items, QWidget *parent)
{
    if (!selection) {
        closeQuietly();
        return;
    }
    // A selection missing from the list becomes a list of its own: c with items a and b gives just
    // c, shown as 1 / 1 with both steps disabled.
    m_items = items.contains(*selection) ? items : QList<QUrl>{*selection};
    m_selectedURL = selection;
    if (!m_panel)
        buildPanel(parent);
    displaySelection();
}

void QuickPreviewController::buildPanel(QWidget *parent)
{
    // A tool window of the host's window: it stays on screen when the application loses focus.
    auto *panel = new QWidget(parent ? parent->window() : nullptr, Qt::Tool);
    panel->setObjectName(QString::fromLatin1(panelIdentifier));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setMinimumSize(panelMinimumSize);
    panel->resize(panelSize);

    using Key = PreviewLocalization::Key;
    m_previous = quickPreviewStepButton(panel, QStringLiteral("chevron.left"),
                                        PreviewLocalization::text(Key::PreviousFile));
    m_next = quickPreviewStepButton(panel, QStringLiteral("chevron.right"), PreviewLocalization::text(Key::NextFile));
    m_pageLabel = new QLabel(panel);
    m_pageLabel->setFont(DesignTokens::Fonts::captionDigits());
    QPalette palette = m_pageLabel->palette();
    palette.setColor(QPalette::WindowText,
                     DesignTokens::Colors::textSecondary().resolve(appearanceForPalette(panel->palette())));
    m_pageLabel->setPalette(palette);
    connect(m_previous, &QToolButton::clicked, this, [this] { move(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { move(1); });

    m_renderer = new QuickLookEmbedView(m_services, panel);
    auto *steps = new QHBoxLayout;
    steps->setSpacing(8);
    steps->addStretch();
    steps->addWidget(m_previous);
    steps->addWidget(m_pageLabel);
    steps->addWidget(m_next);
    steps->addStretch();
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(steps);
    layout->addWidget(m_renderer, 1);

    if (parent) {
        const QRect host = parent->window()->frameGeometry();
        panel->move(host.center().x() - panelSize.width() / 2, host.center().y() - panelSize.height() / 2);
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        panel->move(available.center() - QPoint(panelSize.width() / 2, panelSize.height() / 2));
    }
    // Application filters run before an object's own, so the filter installed below meets this
    // panel's Close first; once cleanup() has cleared m_panel, the event is not handled a second
    // time.
    panel->installEventFilter(this);
    // The panel's keys are heard wherever the keyboard is inside it, before the focused widget (a step button, a
    // document) takes them.
    QCoreApplication::instance()->installEventFilter(this);
    // Set before presenting, so that events raised while the window opens are already matched to
    // it.
    m_panel = panel;
    m_presentWindow(panel);
}

void QuickPreviewController::displaySelection()
{
    if (!m_selectedURL || !m_panel)
        return;
    // The label counts from one: index 1 of 3 files reads 2 / 3 with both buttons enabled, while
    // index 0 disables the previous one.
    const qsizetype index = m_items.indexOf(*m_selectedURL);
    if (index < 0)
        return;
    m_panel->setWindowTitle(m_selectedURL->path().section(u'/', -1));
    m_renderer->display(*m_selectedURL);
    m_previous->setEnabled(index > 0);
    m_next->setEnabled(index + 1 < m_items.size());
    m_pageLabel->setText(QString::number(index + 1) + QStringLiteral(" / ") + QString::number(m_items.size()));
}

void QuickPreviewController::move(int step)
{
    if (!m_selectedURL)
        return;
    const qsizetype index = m_items.indexOf(*m_selectedURL);
    if (index < 0)
        return;
    const qsizetype target = index + step;
    // The list does not wrap: with 3 files, a step of 1 from index 2 gives 3 and is dropped.
    if (target < 0 || target >= m_items.size())
        return;
    m_selectedURL = m_items.at(target);
    displaySelection();
    // Told last, when the panel already shows the new file.
    if (onSelectionChanged)
        onSelectionChanged(m_selectedURL);
}

bool QuickPreviewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && event->type() == QEvent::Close) {
        panelClosed();
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        // The application filter sees the keys of every window; only widgets inside the panel
        // count.
        const auto *receiver = qobject_cast<QWidget *>(watched);
        if (!m_panel || !receiver || receiver->window() != m_panel)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Tests these three modifiers instead of requiring none, because on macOS arrow keys carry
        // the keypad modifier.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const int code = key->key();
        if (code != Qt::Key_Space && code != Qt::Key_Escape && code != Qt::Key_Left && code != Qt::Key_Right)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting keeps window shortcuts from taking the key; the KeyPress that follows does
            // the work.
            event->accept();
            return true;
        }
        if (code == Qt::Key_Left)
            move(-1);
        else if (code == Qt::Key_Right)
            move(1);
        else
            m_panel->close();
        return true;
    }
    return false;
}

void QuickPreviewController::panelClosed()
{
    const bool report = !m_isClosing;
    // The panel's own close: what the host caused is already being cleaned up by `closeQuietly`.
    if (report) {
        // Cleans up before reporting, so a host that calls update() from the callback gets a new
        // panel, not the one being closed.
        cleanup();
        if (onSelectionChanged)
            onSelectionChanged(std::nullopt);
    }
}

void QuickPreviewController::cleanup()
{
    if (m_renderer) {
        // Releases the renderers and stops playback at once, as the window itself is only deleted
        // later.
        m_renderer->dismantle();
        m_renderer = nullptr;
    }
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_panel) {
        m_panel->removeEventFilter(this);
        // During a Close event the panel is still visible and must not be deleted on the spot;
        // deleteLater() waits for the event loop, and a second request from delete-on-close does
        // no harm.
        if (!m_panel->testAttribute(Qt::WA_DeleteOnClose) || m_panel->isVisible())
            m_panel->deleteLater();
    }
    m_panel = nullptr;
    m_previous = nullptr;
    m_next = nullptr;
    m_pageLabel = nullptr;
    m_selectedURL.reset();
    m_items.clear();
}

} // namespace zelvo
