#pragma once

#include "kit/database/file_ref_record.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace zelvo {

class IslandHeader;

/// The file a hover preview shows: where it is now and the state of its reference.
struct ShelfHoverPreviewItem
{
    QString currentPath;
    FileRefRecord::Status status = FileRefRecord::Status::Ok;
    friend bool operator==(const ShelfHoverPreviewItem &, const ShelfHoverPreviewItem &) = default;
};

/// What the hover preview window holds: an island with the file's name and a close button over the file's preview,
/// or the unavailable notice for a file that is missing or in the trash.
class ShelfHoverPreviewContent final : public QWidget
{
public:
    ShelfHoverPreviewContent(const ShelfHoverPreviewItem &item, std::function<void()> onClose,
                             QWidget *parent = nullptr);
    ~ShelfHoverPreviewContent() override;

    /// The last component of the file's current path.
    static QString fileName(const QString &path);

    IslandHeader *header() const { return m_header; }
    /// The preview or the unavailable notice.
    QWidget *body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IslandHeader *m_header = nullptr;
    QWidget *m_body = nullptr;
};

} // namespace zelvo
