#pragma once

#include <QWidget>

#include <memory>

class QLabel;

namespace zelvo {

class IslandIconButton;
class SessionCoordinator;

/// The small island at the bottom-left of the canvas: zoom out, the current zoom as a percentage (a double-click
/// returns to 100%), zoom in. It follows the space's observed scale, so zooming on the canvas itself shows here too,
/// and it zooms only through the space's registered zoom commands (which say when the canvas is not ready).
class ZoomIsland final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "zoomIsland";
    static constexpr const char *percentIdentifier = "zoomIsland.percent";
    static constexpr const char *zoomInIdentifier = "zoomIsland.zoomIn";
    static constexpr const char *zoomOutIdentifier = "zoomIsland.zoomOut";

    explicit ZoomIsland(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent = nullptr);
    ~ZoomIsland() override;

    /// The scale as a whole percentage, halves away from zero: 1.5625 gives "156%".
    static QString percentText(double scale);

    /// Reads the space again.
    void refresh();
    /// Returns the canvas to 100% (the percentage's double-click and its accessible press).
    void resetZoom() { runZoom("canvasView.zoomReset"); }

    IslandIconButton *zoomOutButton() const { return m_zoomOut; }
    IslandIconButton *zoomInButton() const { return m_zoomIn; }
    QLabel *percentLabel() const { return m_percent; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runZoom(const char *commandId);

    std::weak_ptr<SessionCoordinator> m_coordinator;
    IslandIconButton *m_zoomOut = nullptr;
    IslandIconButton *m_zoomIn = nullptr;
    QLabel *m_percent = nullptr;
};

} // namespace zelvo
