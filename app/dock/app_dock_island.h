#pragma once

#include "app/dock/app_dock_drop_targets.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace zelvo {

class AppDock;
class SessionCoordinator;

/// What the window's dock island holds: the space's tool dock while it has applications, else the pin placeholder
/// while an application is dragged towards the empty dock, else nothing (the island then hides).
class AppDockIsland final : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { Hidden, Dock, Placeholder };

    explicit AppDockIsland(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent = nullptr);
    ~AppDockIsland() override;

    Mode mode() const { return m_mode; }
    AppDock *dock() const { return m_dock; }
    AppDockDropPlaceholder *placeholder() const { return m_placeholder; }
    /// The width the window allows the dock.
    void setAvailableWidth(double width);
    void setFolderIngest(const AppDockFolderIngest &ingest);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    /// The mode or the wanted size changed: the window places the island again.
    void placementChanged();
    /// A drop or a menu of the dock left a hand-off draft waiting for its sheet.
    void agentContextSheetRequested();

private:
    void sync();

    std::shared_ptr<SessionCoordinator> m_coordinator;
    AppDock *m_dock = nullptr;
    QPointer<AppDockDropPlaceholder> m_placeholder;
    Mode m_mode = Mode::Hidden;
    QSize m_lastHint;
};

} // namespace zelvo
