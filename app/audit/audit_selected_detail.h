#pragma once

#include "app/audit/audit_view_rules.h"
#include "kit/database/file_ref_record.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace zelvo {

class FilePreviewPlaceholder;

class ThumbnailCache;

/// The selected card's file on the audit dock's plan page: thumbnail, name, abbreviated path, size and date, and
/// where the file would go.
class AuditSelectedDetail final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal thumbnailHeight = 118;
    static constexpr qreal thumbnailWidth = 272;

    AuditSelectedDetail(const FileRefRecord &ref,
                        const std::optional<AuditSelectedDetailPresentation::Destination> &destination,
                        std::shared_ptr<ThumbnailCache> thumbnails, QWidget *parent = nullptr);
    ~AuditSelectedDetail() override;

    /// The key of the current thumbnail load.
    QString thumbnailTaskID() const;
    bool hasThumbnail() const { return m_thumbnail.has_value(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadThumbnail();
    void cancelThumbnail();
    void paintThumbBox(QWidget *box);

    FileRefRecord m_ref;
    std::shared_ptr<ThumbnailCache> m_thumbnails;
    std::optional<QImage> m_thumbnail;
    QWidget *m_box = nullptr;
    FilePreviewPlaceholder *m_placeholder = nullptr;
    quint64 m_ticket = 0;
    QString m_loadedKey;
};

} // namespace zelvo
