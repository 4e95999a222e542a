/*
 * Builds the section for one file record in its constructor, and afterwards changes nothing but
 * the picture. Becoming visible starts a thumbnail load under a key made from the record and the
 * screen's pixel ratio; hiding withdraws the request and clears the key, so the next show loads
 * again. Ticket, key and image together say how far the load has come, and an answer counts only
 * while its key is still the stored one. The box's background and the image are painted from an
 * event filter, beneath the placeholder child, which is hidden once an image has landed.
 */
#include "app/audit/audit_selected_detail.h"

#include "app/audit/audit_widgets.h"
#include "app/preview/file_preview_placeholder.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/vocabulary/design_tokens.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zelvo {
namespace {

using Key = AuditDockLocalization::Key;

// The caption keeps its natural width and the value takes the rest, so a narrow row shortens the
// value in its middle and leaves the label readable.
QWidget *detailMetaItem(const QString &label, const QString &value, QWidget *parent)
{
    auto *item = new QWidget(parent);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QLabel *caption = makeAuditLabel(label, DesignTokens::Fonts::caption(), DesignTokens::Colors::textTertiary(), item);
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(caption);
    auto *text = new ElidedLabel(value, Qt::ElideMiddle, item);
    text->setFont(DesignTokens::Fonts::caption());
    setAuditLabelColor(text, DesignTokens::Colors::textSecondary());
    row->addWidget(text, 1);
    return item;
}

} // namespace

// The record and the destination are read here once; showing another file or destination takes a
// new widget. A null cache is allowed and leaves the placeholder standing.
AuditSelectedDetail::AuditSelectedDetail(const FileRefRecord &ref,
                                         const std::optional<AuditSelectedDetailPresentation::Destination> &destination,
                                         std::shared_ptr<ThumbnailCache> thumbnails, QWidget *parent)
    : QWidget(parent), m_ref(ref), m_thumbnails(std::move(thumbnails))
{
    setObjectName(QStringLiteral("auditDock.detail"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The thumbnail box: the card fill and hairline, then the thumbnail or the placeholder.
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("auditDock.detail.thumbnail"));
    m_box->setFixedHeight(int(thumbnailHeight));
    m_box->installEventFilter(this);
    auto *boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(0, 8, 0, 8);
    // The margins of 8 above and below leave 118 - 16 = 102 for the placeholder, so the three
    // numbers have to change together.
    m_placeholder = new FilePreviewPlaceholder(ref, 102, m_box);
    m_placeholder->setMinimumHeight(int(thumbnailHeight) - 16);
    boxLayout->addWidget(m_placeholder);
    column->addWidget(m_box);

    const QString name = QFileInfo(ref.currentPath).fileName();
    QLabel *title = makeAuditLabel(name, DesignTokens::Fonts::bodyEmphasis(), DesignTokens::Colors::textPrimary(), this,
                                   true);
    title->setObjectName(QStringLiteral("auditDock.detail.name"));
    // Two line spacings plus 2 pixels: however long the name is, the title grows no taller than
    // that.
    title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);
    column->addWidget(title);

    auto *path = new ElidedLabel(AuditDockPresentation::abbreviatedPath(ref.currentPath), Qt::ElideMiddle, this);
    path->setObjectName(QStringLiteral("auditDock.detail.path"));
    path->setFont(DesignTokens::Fonts::caption());
    path->setToolTip(ref.currentPath);
    setAuditLabelColor(path, DesignTokens::Colors::textTertiary());
    column->addWidget(path);

    const AuditDockLocalization::Context context = AuditDockLocalization::Context::current();
    auto *facts = new QWidget(this);
    facts->setObjectName(QStringLiteral("auditDock.detail.facts"));
    auto *factsRow = new QHBoxLayout(facts);
    factsRow->setContentsMargins(0, 0, 0, 0);
    factsRow->setSpacing(12);
    // A record without a size or a date leaves out that item altogether, so the row may hold two
    // items, one or none.
    if (const auto size = AuditSelectedDetailPresentation::sizeDisplay(ref.sizeBytes, context.locale)) {
        // The size is short and always shown whole; the date gives way when the row is narrow.
        QWidget *sizeItem = detailMetaItem(AuditDockLocalization::text(Key::DetailSizeLabel, context), *size, facts);
        sizeItem->setObjectName(QStringLiteral("auditDock.detail.size"));
        sizeItem->setMinimumWidth(sizeItem->sizeHint().width());
        factsRow->addWidget(sizeItem);
    }
    if (const auto date = AuditSelectedDetailPresentation::modifiedDisplay(ref.mtime, context.locale,
                                                                          QTimeZone::systemTimeZone())) {
        QWidget *dateItem = detailMetaItem(AuditDockLocalization::text(Key::DetailModifiedLabel, context), *date, facts);
        dateItem->setObjectName(QStringLiteral("auditDock.detail.modified"));
        factsRow->addWidget(dateItem);
    }
    factsRow->addStretch(1);
    column->addWidget(facts);

    if (destination) {
        QWidget *target = detailMetaItem(AuditDockLocalization::text(Key::DetailDestinationLabel, context),
                                         AuditSelectedDetailPresentation::destinationText(*destination, context), this);
        target->setObjectName(QStringLiteral("auditDock.detail.destination"));
        column->addWidget(target);
    }
}

// Withdraws a request still running, so that no ticket outlives the widget it was taken for.
AuditSelectedDetail::~AuditSelectedDetail()
{
    cancelThumbnail();
}

QString AuditSelectedDetail::thumbnailTaskID() const
{
    return AuditSelectedDetailPresentation::thumbnailTaskID(m_ref, devicePixelRatioF());
}

void AuditSelectedDetail::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_loadedKey != thumbnailTaskID())
        loadThumbnail();
}

// The image drawn so far stays until the next load resets it. Clearing the key also makes an
// answer already on its way fail the comparison in the callback.
void AuditSelectedDetail::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    cancelThumbnail();
    m_loadedKey.clear();
}

bool AuditSelectedDetail::eventFilter(QObject *watched, QEvent *event)
{
    // Painting on the box from here works because the filter runs while the box's paint event is
    // being delivered; returning false lets the event go on to the box itself.
    if (watched == m_box && event->type() == QEvent::Paint) {
        paintThumbBox(m_box);
        return false;
    }
    // Another screen may have another pixel ratio, so the image is asked for again. While hidden
    // nothing is loaded, since showEvent does it later.
    if (watched == m_box && event->type() == QEvent::ScreenChangeInternal && isVisible())
        loadThumbnail();
    return QWidget::eventFilter(watched, event);
}

// Ticket 0 means that no request is running, so calling this again changes nothing.
void AuditSelectedDetail::cancelThumbnail()
{
    if (m_ticket != 0 && m_thumbnails)
        m_thumbnails->withdraw(m_ticket);
    m_ticket = 0;
}

void AuditSelectedDetail::loadThumbnail()
{
    // A new key drops the load before it, then shows the placeholder until the new image lands.
    cancelThumbnail();
    // Stored before the early return below as well, so a missing file is not tried again by a
    // further show event with the same key.
    m_loadedKey = thumbnailTaskID();
    m_thumbnail.reset();
    m_placeholder->show();
    m_box->update();
    if (m_ref.status == FileRefRecord::Status::Missing || !m_thumbnails)
        return;
    const qreal scale = AuditSelectedDetailPresentation::effectiveScale(devicePixelRatioF());
    // The answer may come after this widget is gone or has begun another load: the guarded pointer
    // catches the first case, the copied key the second.
    QPointer<AuditSelectedDetail> self(this);
    const QString key = m_loadedKey;
    m_ticket = m_thumbnails->thumbnail(m_ref.id, m_ref.currentPath, QSizeF(thumbnailWidth, thumbnailHeight), scale,
                                       [self, key](std::optional<QImage> image) {
                                           if (!self || self->m_loadedKey != key)
                                               return;
                                           // The request is over whether or not it brought an
                                           // image, so the ticket goes before the image is
                                           // checked. Without an image the placeholder simply
                                           // stays.
                                           self->m_ticket = 0;
                                           if (!image || image->isNull())
                                               return;
                                           self->m_thumbnail = *image;
                                           self->m_placeholder->hide();
                                           self->m_box->update();
                                       });
}

void AuditSelectedDetail::paintThumbBox(QWidget *box)
{
    QPainter painter(box);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen width of 0.5, the hairline falls wholly inside the box instead of
    // being cut at its edge.
    const QRectF frame = QRectF(box->rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(frame, 9, 9);
    painter.fillPath(path, DesignTokens::Colors::cardBackground().resolved());
    painter.setPen(QPen(DesignTokens::Colors::hairline().resolved(), 0.5));
    painter.drawPath(path);
    if (!m_thumbnail)
        return;
    painter.setClipPath(path);
    // Pixels become layout units here: an image of 544 by 236 at ratio 2 counts as 272 by 118.
    const QSizeF imageSize = QSizeF(m_thumbnail->size()) / std::max<qreal>(1, m_thumbnail->devicePixelRatio());
    // Grows or shrinks the image to fit: 200 by 100 in a frame of 271.5 by 117.5 becomes 235 by
    // 117.5, centred with 18.25 free on either side.
    const QSizeF fitted = imageSize.scaled(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2,
                        fitted.width(), fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *m_thumbnail);
}

} // namespace zelvo
