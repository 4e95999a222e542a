#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace zelvo {

class TextMeasurer;

/// How an image fills its part.
/// How an image fills its part: whole inside it, filling it (cut at both ends of the longer side), filling it cut only
/// at the bottom or right (a document's picture keeps its first lines), or unscaled in the middle.
enum class ImageGravity : quint8 { ResizeAspect, ResizeAspectFill, ResizeAspectFillTop, Center };

/// One drawn piece of a layer (a badge, a pill, a text): the values its owner sets, painted in the owner's
/// `paint()`. Parts are plain values; a part that is created on first use is an `std::optional` in its owner and is
/// then only hidden, shown and taken in or out of the drawn tree.
struct LayerPart
{
    // Wide members first and the flags together at the end: a space holds several parts a card and a score a group.
    QRectF frame;
    qreal zPosition = 0;
    qreal opacity = 1;
    qreal cornerRadius = 0;
    qreal borderWidth = 0;
    QColor background = Qt::transparent;
    QColor borderColor = Qt::transparent;

    QString text;
    QFont font;
    QColor textColor;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::TextElideMode elide = Qt::ElideRight;

    std::optional<QImage> image;
    ImageGravity gravity = ImageGravity::ResizeAspect;

    bool hidden = false;
    /// Drawn at all (the owner's tree holds it).
    bool inTree = true;
    /// Rounds only the two top (or bottom) corners; all four when both are false.
    bool topCornersOnly = false;
    bool bottomCornersOnly = false;
    bool wraps = false;

    bool visible() const { return inTree && !hidden; }

    /// The rounded outline of `rect` with this part's corner settings.
    QPainterPath outline(const QRectF &rect) const;
    /// Background, image, border and text, in that order, at the frame offset by `origin`; nothing when invisible.
    void paint(QPainter &painter, const TextMeasurer &measurer, QPointF origin = QPointF()) const;

    /// While set, every text drawn reports its rectangle in device coordinates (offscreen renders use it to
    /// leave text out of image comparisons when fonts differ). GUI thread only.
    static void setTextRecorder(std::function<void(const QRectF &)> recorder);
    static void recordText(const QPainter &painter, const QRectF &rect);
    static bool recordsText();
};

/// A part its owner makes on first use, kept on the heap: a card holds a score of such parts and most cards never
/// make most of them, so an empty one costs a pointer where an inline `std::optional<LayerPart>` would cost the
/// whole part (some 250 bytes). Used like that optional.
class OptionalLayerPart
{
public:
    OptionalLayerPart() = default;
    OptionalLayerPart(std::nullopt_t) {}
    OptionalLayerPart(const OptionalLayerPart &other)
        : m_part(other.m_part ? std::make_unique<LayerPart>(*other.m_part) : nullptr)
    {
    }
    OptionalLayerPart(OptionalLayerPart &&) noexcept = default;
    OptionalLayerPart &operator=(const OptionalLayerPart &other)
    {
        if (this != &other)
            m_part = other.m_part ? std::make_unique<LayerPart>(*other.m_part) : nullptr;
        return *this;
    }
    OptionalLayerPart &operator=(OptionalLayerPart &&) noexcept = default;
    OptionalLayerPart &operator=(LayerPart part)
    {
        if (m_part)
            *m_part = std::move(part);
        else
            m_part = std::make_unique<LayerPart>(std::move(part));
        return *this;
    }
    OptionalLayerPart &operator=(std::nullopt_t)
    {
        m_part.reset();
        return *this;
    }

    bool has_value() const { return bool(m_part); }
    explicit operator bool() const { return bool(m_part); }
    LayerPart &operator*() const
    {
        Q_ASSERT(m_part);
        return *m_part;
    }
    LayerPart *operator->() const
    {
        Q_ASSERT(m_part);
        return m_part.get();
    }
    LayerPart &emplace() { return *(m_part = std::make_unique<LayerPart>()); }
    void reset() { m_part.reset(); }

private:
    std::unique_ptr<LayerPart> m_part;
};

} // namespace zelvo
