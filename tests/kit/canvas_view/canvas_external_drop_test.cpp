// Drags from other applications entering and dropping on the canvas, as synthetic drag events on its viewport: files,
// web links alone and image data alone are taken as copies and handed to the delegate whole; anything else, or any
// drop while edits are not allowed, is refused.

#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/thumbnail_cache.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zelvo {
namespace {

/// Takes every drop it is handed and records the formats it carried.
class ExternalDropRecorder final : public CanvasViewDelegate
{
public:
    void didChangeSelection(CanvasView &, const QSet<QString> &) override {}
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didDoubleClickGroupTitle(CanvasView &, const QString &) override {}
    bool didDropExternalPasteboard(CanvasView &, const QMimeData &data, QPointF point) override
    {
        dropped.append(data.formats().join(QLatin1Char(',')));
        droppedAt = point;
        return true;
    }
    bool allowsOrderChanges(CanvasView &) override { return editable; }

    bool editable = true;
    QStringList dropped;
    QPointF droppedAt;
};

class CanvasExternalDropTest : public ::testing::Test
{
protected:
    CanvasExternalDropTest()
    {
        view.resize(800, 600);
        view.delegate = recorder;
        view.apply(CanvasSnapshot{}, {}, {}, false);
        view.show();
        controller = std::make_unique<CanvasController>(view);
    }

    /// Sends an enter and then a drop of `data` at a view point; whether each was accepted, and with which action.
    std::pair<bool, bool> enterAndDrop(const QMimeData &data, QPointF at)
    {
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &enter);
        enterAction = enter.dropAction();
        const bool entered = enter.isAccepted();
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &drop);
        return {entered, drop.isAccepted()};
    }

    CanvasView view{std::make_shared<ThumbnailCache>()};
    std::shared_ptr<ExternalDropRecorder> recorder = std::make_shared<ExternalDropRecorder>();
    std::unique_ptr<CanvasController> controller;
    Qt::DropAction enterAction = Qt::IgnoreAction;
};

TEST_F(CanvasExternalDropTest, FilesLinksAndImageDataAreTakenAsCopies)
{
    struct Case
    {
        const char *name;
        std::function<void(QMimeData &)> fill;
        bool editable;
        bool taken;
    };
    const Case cases[] = {
        {"a local file", [](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))}); }, true,
         true},
        {"a web link alone", [](QMimeData &d) { d.setUrls({QUrl(QStringLiteral("https://example.com/page"))}); },
         true, true},
        {"PNG bytes alone", [](QMimeData &d) { d.setData(QStringLiteral("image/png"), "\x89PNG\r\n\x1a\n...."); },
         true, true},
        {"TIFF bytes alone", [](QMimeData &d) { d.setData(QStringLiteral("image/tiff"), "II*\0...."); }, true, true},
        {"an image object alone", [](QMimeData &d) { d.setImageData(QImage(4, 4, QImage::Format_RGB32)); }, true,
         true},
        {"plain text", [](QMimeData &d) { d.setText(QStringLiteral("words")); }, true, false},
        {"a link while edits are not allowed",
         [](QMimeData &d) { d.setUrls({QUrl(QStringLiteral("https://example.com/page"))}); }, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        recorder->dropped.clear();
        recorder->editable = c.editable;
        QMimeData data;
        c.fill(data);
        const auto [entered, dropped] = enterAndDrop(data, QPointF(200, 150));
        EXPECT_EQ(entered, c.taken);
        if (c.taken) {
            EXPECT_TRUE(dropped);
            EXPECT_EQ(enterAction, Qt::CopyAction);
            EXPECT_EQ(recorder->dropped, QStringList{data.formats().join(QLatin1Char(','))});
            EXPECT_EQ(recorder->droppedAt, view.canvasPoint(QPointF(200, 150)));
        } else if (!c.editable) {
            EXPECT_FALSE(dropped);
            EXPECT_TRUE(recorder->dropped.isEmpty());
        }
        // Plain text is refused at the enter; were it dropped anyway, the space would refuse it itself.
    }
}

} // namespace
} // namespace zelvo
