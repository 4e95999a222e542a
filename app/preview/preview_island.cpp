#include "app/preview/preview_island.h"

#include "app/preview/file_preview_view.h"
#include "app/preview/preview_unavailable_view.h"
#include "app/window/canvas_transient_localization.h"
#include "app/window/island_header.h"
#include "app/window/preview_localization.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"
#include "kit/vocabulary/view_style.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {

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
    std::weak_ptr<SessionCoordinator> weak = coordinator;
    Actions actions;
    actions.close = [weak] {
        if (const auto c = weak.lock())
            c->viewRequests().closePreviewIsland();
    };
    actions.showCalendarFiles = [weak] {
        if (const auto c = weak.lock())
            c->viewRequests().showCalendarFiles();
    };
    return new PreviewIsland(std::move(actions), canvasWidth, false, {}, parent);
}

QString PreviewIsland::previewIdentity(const FileRefRecord &ref)
{
    return ref.id + u'|' + QString::number(ref.mtime.value_or(-1));
}

void PreviewIsland::showHeader(const QString &title)
{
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
    m_layout->insertWidget(m_backRow ? 1 : 0, m_header);
}

void PreviewIsland::showRef(const FileRefRecord &ref)
{
    m_ref = ref;
    showHeader(ref.currentPath.section(u'/', -1));
    const bool unavailable =
        ref.status == FileRefRecord::Status::Missing || ref.status == FileRefRecord::Status::Trashed;
    if (unavailable) {
        delete m_preview;
        m_preview = nullptr;
        m_previewIdentity.clear();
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
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), appearanceForPalette(palette()));
}

} // namespace zelvo
