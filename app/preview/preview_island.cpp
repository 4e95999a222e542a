/*
 * Shows one file in a column of fixed width: an optional back row, a header, and below them either
 * the preview or a notice that the file is unavailable. showRef() is the way in; it keeps,
 * redirects or replaces these parts, and m_preview and m_unavailable are never both set when it
 * returns. While a new preview has not drawn, the island paints a spinner on its own ground,
 * driven by a timer.
 */
#include "app/preview/preview_island.h"

#include "app/preview/document_web_view.h"
#include "app/preview/fallback_preview_view.h"
#include "app/preview/file_preview_view.h"
#include "app/preview/preview_unavailable_view.h"
#include "app/window/canvas_transient_localization.h"
#include "app/window/island_header.h"
#include "app/window/preview_localization.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"
#include "kit/vocabulary/view_style.h"

#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace zelvo {
namespace {

/// The island's close and back actions sent to the space's view requests, while the space lives.
PreviewIsland::Actions previewIslandCoordinatorActions(const std::shared_ptr<SessionCoordinator> &coordinator)
{
    // Held weakly so that the callbacks stored in the island do not keep the coordinator alive.
    std::weak_ptr<SessionCoordinator> weak = coordinator;
    PreviewIsland::Actions actions;
    actions.close = [weak] {
        if (const SpaceParts space{weak.lock()})
            space.viewRequests().closePreviewIsland();
    };
    actions.showCalendarFiles = [weak] {
        if (const SpaceParts space{weak.lock()})
            space.viewRequests().showCalendarFiles();
    };
    return actions;
}

} // namespace

PreviewIsland::PreviewIsland(Actions actions, qreal width, bool showsCalendarBack,
                             QuickLookEmbedView::Services services, QWidget *parent)
    : PreviewIslandContent(parent)
    , m_actions(std::move(actions))
    , m_width(width)
    , m_services(std::move(services))
{
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QString::fromLatin1(identifier));
    setFixedWidth(int(width));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    if (showsCalendarBack) {
        m_backRow = new QPushButton(PreviewLocalization::text(PreviewLocalization::Key::BackToFileList), this);
        m_backRow->setObjectName(QString::fromLatin1(backRowIdentifier));
        m_backRow->setFlat(true);
        m_backRow->setFont(DesignTokens::Fonts::caption());
        m_backRow->setStyleSheet(QStringLiteral("text-align: left; padding: 12px;"));
        m_backRow->setIcon(QIcon(SymbolIcons::resourcePath(QStringLiteral("chevron.left"))));
        connect(m_backRow, &QPushButton::clicked, this, [this] {
            if (m_actions.showCalendarFiles)
                m_actions.showCalendarFiles();
        });
        m_layout->addWidget(m_backRow);
    }
}

PreviewIsland::~PreviewIsland() = default;

PreviewIslandContent *PreviewIsland::forCanvasArea(const std::shared_ptr<SessionCoordinator> &coordinator,
                                                   QWidget *parent)
{
    return new PreviewIsland(previewIslandCoordinatorActions(coordinator), canvasWidth, false, {}, parent);
}

PreviewIslandContent *PreviewIsland::forCalendarPanel(const std::shared_ptr<SessionCoordinator> &coordinator,
                                                      QWidget *parent)
{
    return new PreviewIsland(previewIslandCoordinatorActions(coordinator), calendarWidth, true, {}, parent);
}

// A compare tile gets the bare content: no header, no spinner and no exit callback. Missing and
// trashed files get the notice, and every other status gets a preview.
QWidget *PreviewIsland::compareTileContent(const FileRefRecord &ref, QWidget *parent)
{
    if (ref.status == FileRefRecord::Status::Missing || ref.status == FileRefRecord::Status::Trashed)
        return new PreviewUnavailableView(ref.status, parent);
    return new FilePreviewView(QUrl::fromLocalFile(ref.currentPath), {}, {}, parent);
}

// Joins id and modification time, so a rename keeps the identity while a save changes it:
// "a1|1700" becomes "a1|1800" and the preview is rebuilt. A file without a time uses -1.
QString PreviewIsland::previewIdentity(const FileRefRecord &ref)
{
    return ref.id + u'|' + QString::number(ref.mtime.value_or(-1));
}

void PreviewIsland::showHeader(const QString &title)
{
    // An unchanged name keeps its header, so repeated calls for the same file do not rebuild it.
    if (m_header && m_header->title() == title)
        return;
    delete m_header;
    m_header = new IslandHeader(
        title, CanvasTransientLocalization::text(CanvasTransientLocalization::Key::PreviewCloseHelp),
        [this] {
            if (m_actions.close)
                m_actions.close();
        },
        this);
    // The position is given explicitly because a preview may already be in the layout, and a
    // replaced header must go above it, just under the back row if there is one.
    m_layout->insertWidget(m_backRow ? 1 : 0, m_header);
}

void PreviewIsland::showRef(const FileRefRecord &ref)
{
    m_ref = ref;
    // The title is the last part of the path: "/docs/plan.pdf" shows as "plan.pdf".
    showHeader(ref.currentPath.section(u'/', -1));
    const bool unavailable =
        ref.status == FileRefRecord::Status::Missing || ref.status == FileRefRecord::Status::Trashed;
    if (unavailable) {
        // The preview deleted next can no longer send drawn(), so the spinner has to be stopped
        // here.
        setSpinning(false);
        delete m_preview;
        m_preview = nullptr;
        m_previewIdentity.clear();
        // The notice receives its status when it is made, so going from missing to trashed needs a
        // new one, while the same status keeps it.
        if (!m_unavailable || m_unavailable->status() != ref.status) {
            delete m_unavailable;
            m_unavailable = new PreviewUnavailableView(ref.status, this);
            m_layout->addWidget(m_unavailable, 1);
        }
        return;
    }
    delete m_unavailable;
    m_unavailable = nullptr;
    const QUrl url = QUrl::fromLocalFile(ref.currentPath);
    const QString identity = previewIdentity(ref);
    if (m_preview && identity == m_previewIdentity) {
        // The same file, moved or renamed: the preview stays and follows it.
        if (m_preview->url() != url)
            m_preview->setURL(url);
        return;
    }
    // Deleting the old preview also ends its connection, so a late drawn() from the earlier file
    // cannot stop the new file's spinner.
    delete m_preview;
    m_previewIdentity = identity;
    m_preview = new FilePreviewView(
        url,
        [this] {
            if (m_actions.close)
                m_actions.close();
        },
        m_services, this);
    m_layout->addWidget(m_preview, 1);
    spinUntilDrawn();
}

// Needs both the property and the signal: content that draws at once never sends drawn(), so
// waiting for the signal alone would spin forever. Reading the property also stops a spinner left
// running by the file before.
void PreviewIsland::spinUntilDrawn()
{
    // A PDF, a player or a failure notice draws at once; the connection goes with the preview.
    setSpinning(!m_preview->isDrawn());
    connect(m_preview, &FilePreviewView::drawn, this, [this] { setSpinning(false); });
}

void PreviewIsland::setSpinning(bool spinning)
{
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    if (spinning) {
        if (!m_spinnerTimer) {
            m_spinnerTimer = new QTimer(this);
            // One turn takes twelve steps of 30 degrees, 960 ms in all.
            m_spinnerTimer->setInterval(80);
            connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
                m_spinnerAngle = (m_spinnerAngle + 30) % 360;
                update(spinnerRect());
            });
        }
        m_spinnerTimer->start();
    } else if (m_spinnerTimer) {
        m_spinnerTimer->stop();
    }
    // Repaints on stopping too, so that the last spokes are wiped away.
    update(spinnerRect());
}

QRect PreviewIsland::spinnerRect() const
{
    // QRect::bottom() is the last row inside the header, hence the + 1. The header's geometry
    // already includes the back row above it.
    const int top = m_header ? m_header->geometry().bottom() + 1 : 0;
    const QRect content(0, top, width(), std::max(0, height() - top));
    QRect spinner(0, 0, 16, 16);
    spinner.moveCenter(content.center());
    return spinner;
}

QSize PreviewIsland::sizeHint() const
{
    // As tall as the area lets it be.
    return {int(m_width), QWIDGETSIZE_MAX / 2};
}

void PreviewIsland::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceForPalette(palette());
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), appearance);
    if (!m_spinning)
        return;
    // Twelve spokes, the leading one darkest, behind the preview that will draw over them.
    const QRectF spinner = QRectF(spinnerRect());
    painter.translate(spinner.center());
    // Moving the origin to the spinner's centre first makes this turn, and those in the loop, go
    // around that point.
    painter.rotate(m_spinnerAngle);
    QColor spoke = DesignTokens::Colors::textSecondary().resolve(appearance);
    const qreal alpha = spoke.alphaF();
    for (int index = 0; index < 12; ++index) {
        // Fades from the colour's full opacity at index 0 through 0.6 of it at index 6 to about
        // 0.27 at index 11.
        spoke.setAlphaF(alpha * (0.2 + 0.8 * (12 - index) / 12.0));
        painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
        // In the 16 pixel square a spoke runs from 4 to 8 pixels from the centre.
        painter.drawLine(QPointF(0, -spinner.height() / 4), QPointF(0, -spinner.height() / 2));
        // Steps back against the direction in which m_spinnerAngle grows, so the paler spokes
        // trail behind the leading one.
        painter.rotate(-30);
    }
}

} // namespace zelvo
