#pragma once

#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/thumbnail_generator.h"

#include <QImage>

#include <nlohmann/json.hpp>

namespace zelvo::bench {

/// Answers every thumbnail request at once with a small grey picture.
class InstantThumbnails final : public ThumbnailGenerator
{
public:
    void generate(const ThumbnailRequest &, Completion completion) override
    {
        QImage image(32, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::gray);
        completion(image);
    }
};

/// Lets every gesture start (the default delegate answers as an archived space); the commands a drop runs do nothing
/// unless a benchmark overrides them.
class GestureAllowingDelegate : public CanvasViewDelegate
{
public:
    nlohmann::json runCommand(CanvasView &, const QString &, const nlohmann::json &) override { return nullptr; }
    void didChangeSelection(CanvasView &, const QSet<QString> &) override {}
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    bool canEditGroupLayout(CanvasView &, const QString &) override { return true; }
    bool allowsOrderChanges(CanvasView &) override { return true; }
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didDoubleClickGroupTitle(CanvasView &, const QString &) override {}
};

} // namespace zelvo::bench
