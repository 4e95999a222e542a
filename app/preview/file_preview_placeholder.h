#pragma once

#include "kit/database/file_ref_record.h"

#include <QList>
#include <QRectF>
#include <QWidget>

namespace zelvo {

/// The artwork shown in place of a file's preview image, chosen by the file's type: a photo card in one of the
/// placeholder gradients (picked by the reference's id, so a file keeps its colours), a mock document page, or a short
/// type label. It has no size of its own and fills what its host gives it.
class FilePreviewPlaceholder final : public QWidget
{
    Q_OBJECT

public:
    enum class Artwork { PhotoCard, DocumentPage, TypeLabel };

    static constexpr qreal documentPageWidth = 98;
    static constexpr qreal documentPagePadding = 16;
    static constexpr qreal documentBarSpacing = 7;

    FilePreviewPlaceholder(FileRefRecord ref, qreal docCardHeight, QWidget *parent = nullptr);

    const FileRefRecord &ref() const { return m_ref; }
    qreal docCardHeight() const { return m_docCardHeight; }

    static Artwork artwork(FileType fileType);
    /// "VIDEO", "AUDIO", "PKG", "ZIP" or "FILE", never translated; empty for the types with a picture.
    static QString typeLabel(FileType fileType);
    /// The photo gradient's style for a reference id.
    static qint64 photoVariant(const QString &refId);

    /// The mock page centred in `area`: the page's frame and its six bars (a title line, five text lines).
    struct DocumentPage
    {
        QRectF page;
        QList<QRectF> bars;
    };
    static DocumentPage documentPage(const QRectF &area, qreal docCardHeight);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FileRefRecord m_ref;
    qreal m_docCardHeight;
};

} // namespace zelvo
