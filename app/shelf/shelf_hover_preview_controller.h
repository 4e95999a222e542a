#pragma once

#include "app/shelf/shelf_hover_preview_content.h"
#include "app/shelf/shelf_panel_placement.h"
#include "app/shelf/shelf_window_platform.h"

#include "kit/base/clock.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zelvo {

class ShelfPanelShadowView;

/// The large preview of a shelf file that opens beside the shelf panel when the pointer rests on its row.
///
/// A hover begins a watch that runs every 0.05 s: after 0.3 s on the row the preview opens on the side of the panel
/// facing the middle of the screen; it stays while the pointer is on the row or inside the preview and closes 0.2 s
/// after the pointer has left both, when a button is pressed outside the preview, when the row moves, scrolls or
/// goes, or on Escape in the shelf or the preview. At most one preview and one watch exist.
class ShelfHoverPreviewController final : public QObject
{
public:
    static constexpr qint64 dwellMilliseconds = 300;
    static constexpr qint64 graceMilliseconds = 200;
    static constexpr qint64 watchIntervalMilliseconds = 50;
    static constexpr double previewWidth = 480;
    static constexpr double previewHeight = 360;
    static constexpr double gap = 8;

    /// What the watch reads of the desktop; tests pass their own.
    struct Environment
    {
        /// The pointer in Qt's global coordinates.
        std::function<QPointF()> pointerLocation;
        std::function<bool()> anyMouseButtonPressed;
        std::shared_ptr<Clock> clock;
    };

    explicit ShelfHoverPreviewController(const ShelfWindowPlatform &platform, Environment environment = {},
                                         QObject *parent = nullptr);
    ~ShelfHoverPreviewController() override;

    /// Begins a hover of `source` (a row of the shelf panel) showing `item`, unless one runs for the same row.
    void hover(const ShelfHoverPreviewItem &item, QWidget *source);
    /// Ends any hover and closes the preview.
    void dismiss();

    /// The preview's frame for the row's frame, the shelf panel's frame and the screen's visible frame, in y-up
    /// points: 480 × 360 at most, 8 points beside the panel towards the middle of the screen, centred on the row and
    /// kept on the screen.
    static ShelfRect frame(const ShelfRect &source, const ShelfRect &shelf, const ShelfRect &screen);

    /// The preview window while it is shown.
    QWidget *previewPanel() const { return m_panel; }
    QWidget *shadowPanel() const;
    bool isWatching() const { return m_timer != 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedulePass(qint64 delay);
    void pass(quint64 generation);
    bool sourceStillInPlace() const;
    void show();
    static QRect globalVisibleRect(const QWidget *widget);

    ShelfWindowPlatform m_platform;
    Environment m_environment;
    QPointer<QWidget> m_source;
    ShelfHoverPreviewItem m_item;
    QRect m_sourceFrame;
    qint64 m_startedAt = 0;
    std::optional<qint64> m_leftAt;
    quint64 m_generation = 0;
    Clock::TimerId m_timer = 0;
    QPointer<QWidget> m_panel;
    QPointer<ShelfPanelShadowView> m_shadow;
    bool m_filtering = false;
    /// Closed windows whose deletion is pending.
    QList<QPointer<QObject>> m_closing;
};

} // namespace zelvo
