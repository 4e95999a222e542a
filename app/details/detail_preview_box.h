#pragma once

#include "kit/database/file_ref_record.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class FilePreviewPlaceholder;
class HoverFade;
class ThumbnailCache;

/// The picture of the shown file at the top of its detail: a rounded box with the file's thumbnail, or its
/// placeholder while there is none (no thumbnails, a missing file, a failed or pending load). A click toggles the
/// preview island; while hovered and the island is available a corner symbol says which way the click goes.
class DetailPreviewBox final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal boxHeight = 150;
    static constexpr qreal thumbnailWidth = 272;

    /// What the box asks of the preview island, read at each hover and paint.
    struct Island
    {
        std::function<bool()> available;
        std::function<bool()> visible;
        std::function<void()> toggle;
    };

    DetailPreviewBox(std::shared_ptr<ThumbnailCache> thumbnails, Island island, QWidget *parent = nullptr);
    ~DetailPreviewBox() override;

    /// Shows the file; another file (or a changed path) drops the old picture and asks for the new one.
    void setRef(const FileRefRecord &ref);
    const std::optional<QImage> &image() const { return m_image; }
    bool isHovered() const { return m_hovered; }
    /// Whether the corner symbol shows now (or is fading in).
    bool showsCornerSymbol() const;
    /// The corner symbol's opacity: it fades in and out with the hover, over 0.15 s (0.1 s while motion is reduced).
    qreal cornerSymbolOpacity() const;
    void setReduceMotion(bool reduce);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void load();
    void cancel();
    void refreshToolTip();

    std::shared_ptr<ThumbnailCache> m_thumbnails;
    Island m_island;
    FileRefRecord m_ref;
    QString m_loadedKey;
    quint64 m_ticket = 0;
    std::optional<QImage> m_image;
    bool m_hovered = false;
    HoverFade *m_cornerFade = nullptr;
    FilePreviewPlaceholder *m_placeholder = nullptr;
};

} // namespace zelvo
