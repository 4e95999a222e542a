#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

namespace zelvo {

class CanvasContextMenu;
class CanvasController;
class CanvasKeys;
class CanvasPreparationLot;
class CanvasView;
class CanvasViewPortBinding;
class SessionCoordinator;
class ThumbnailCache;

/// What the session window keeps flowing into the canvas of the open space.
struct CanvasHostInputs
{
    /// While true the canvas does not take keyboard focus (the cross-space search keeps it).
    bool preservesKeyboardFocus = false;
    /// In the canvas's coordinates: where search hits are scrolled to, and what the search results cover.
    std::optional<QRectF> searchRevealArea;
    std::optional<QRectF> searchOcclusion;
    qreal stackBrowseLeftInset = 74;
    QList<QRectF> stackBrowseObstacles;

    friend bool operator==(const CanvasHostInputs &, const CanvasHostInputs &) = default;
};

/// Hosts the canvas of one open space: creates its `CanvasView` and `CanvasController`, attaches the view to the
/// space's coordinator, hands it keyboard focus, and parks then retires its layers when the host goes. One host per
/// space: it never changes coordinator.
class CanvasHostView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "sessionWindow.canvasHost";
    static constexpr const char *canvasIdentifier = "sessionWindow.canvas";
    static constexpr qreal stackBrowseTopInset = 66;
    /// The budget of the cache a host makes for itself when the window gives none.
    static constexpr qint64 privateThumbnailBudget = 268435456;

    /// `thumbnails` empty: a private cache of 256 MiB. `lot`: where the coordinator parks the layers when the host
    /// goes, and where a space left before finds its layers again.
    CanvasHostView(std::shared_ptr<SessionCoordinator> coordinator, std::shared_ptr<ThumbnailCache> thumbnails,
                   const CanvasHostInputs &inputs, std::shared_ptr<CanvasPreparationLot> lot = {},
                   QWidget *parent = nullptr);
    ~CanvasHostView() override;

    const std::shared_ptr<SessionCoordinator> &coordinator() const { return m_coordinator; }
    CanvasView *canvasView() const { return m_view; }
    CanvasController *controller() const { return m_controller.get(); }
    CanvasContextMenu *contextMenu() const { return m_contextMenu.get(); }
    CanvasKeys *keys() const { return m_keys.get(); }
    /// The view's own port, the one the coordinator holds.
    CanvasViewPortBinding *port() const;
    const std::shared_ptr<ThumbnailCache> &thumbnails() const { return m_thumbnails; }
    const CanvasHostInputs &inputs() const { return m_inputs; }
    /// Whether the layers of a space left earlier were taken from the lot for this view.
    bool reusedParkedLayers() const { return m_reusedParkedLayers; }

    /// New inputs; nothing happens when they are unchanged. Releasing focus preservation claims focus on the next
    /// turn of the event loop as well as now.
    void setInputs(const CanvasHostInputs &inputs);
    /// Gives the canvas keyboard focus unless a text field is being edited or focus is to be preserved.
    void claimFocus();
    /// Parks the layers through the coordinator, then retires the view; once only (the destructor calls it too).
    void retire();
    bool isRetired() const { return m_retired; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool isInWindow() const;

    std::shared_ptr<SessionCoordinator> m_coordinator;
    std::shared_ptr<ThumbnailCache> m_thumbnails;
    CanvasHostInputs m_inputs;
    CanvasView *m_view = nullptr;
    std::unique_ptr<CanvasController> m_controller;
    std::unique_ptr<CanvasContextMenu> m_contextMenu;
    std::unique_ptr<CanvasKeys> m_keys;
    bool m_retired = false;
    bool m_reusedParkedLayers = false;
    bool m_shownOnce = false;
};

} // namespace zelvo
