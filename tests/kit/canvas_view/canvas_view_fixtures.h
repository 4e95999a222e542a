#pragma once

#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/text_measurer.h"
#include "kit/database/file_ref_record.h"

#include <QImage>
#include <QPainter>
#include <QSize>

#include <cmath>
#include <memory>

namespace zelvo::testing_canvas_view {

/// Every character is 6 px wide and a line 13 px high, whatever font: layout tests do not depend on installed fonts.
class FixedMeasurer final : public TextMeasurer
{
public:
    QSizeF size(const QString &text, const QFont &) const override { return QSizeF(6.0 * text.size(), 13); }
    QString elided(const QString &text, const QFont &, Qt::TextElideMode, double width) const override
    {
        const qsizetype fits = qsizetype(std::floor(width / 6));
        return text.size() <= fits ? text : text.left(qMax<qsizetype>(0, fits - 1)) + QStringLiteral("…");
    }
};

inline std::shared_ptr<const TextMeasurer> fixedMeasurer()
{
    static const auto measurer = std::make_shared<FixedMeasurer>();
    return measurer;
}

/// A driver on a manual clock, for layers under test.
struct ManualDriver
{
    std::shared_ptr<ManualMediaClock> clock = std::make_shared<ManualMediaClock>(0);
    AnimationDriver driver{clock};
};

inline FileRefRecord fileRef(const QString &id, const QString &path, FileType type = FileType::Doc,
                             FileRefRecord::Status status = FileRefRecord::Status::Ok,
                             std::optional<double> aspect = std::nullopt)
{
    FileRefRecord ref;
    ref.id = id;
    ref.currentPath = path;
    ref.originalPath = path;
    ref.fileType = type;
    ref.status = status;
    ref.aspectRatio = aspect;
    return ref;
}

/// A clock that moves a fixed step each time it is read, so work sliced by time runs out after a known number of
/// reads whatever the machine's speed.
class SteppingClock final : public MediaClock
{
public:
    explicit SteppingClock(double step) : m_step(step) {}
    double now() const override { return m_now += m_step; }

private:
    double m_step;
    mutable double m_now = 0;
};

/// What a layer paints in its own coordinates, drawn 20 points in from the top-left of a transparent image of `size`.
template<typename PaintedLayer>
QImage renderedLayer(const PaintedLayer &layer, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(20, 20);
    layer.paint(painter);
    painter.end();
    return image;
}

} // namespace zelvo::testing_canvas_view
