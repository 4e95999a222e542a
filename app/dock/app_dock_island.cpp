/*
 * Shows the tool dock, the drop placeholder or nothing, and fixes its own size to fit what shows.
 * Both children start hidden; `sync` runs at the end of construction, on each change the
 * coordinator signals and when the dock's preferred size changes. It derives the mode from the
 * dock controller, shows and places the child, and emits `placementChanged` only when the mode or
 * the child's size hint differs from the last pass.
 */
#include "app/dock/app_dock_island.h"

#include "app/dock/app_dock.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/session_coordinator.h"

namespace zelvo {

AppDockIsland::AppDockIsland(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent)
    : QWidget(parent), m_coordinator(std::move(coordinator))
{
    Q_ASSERT(m_coordinator);
    setObjectName(QStringLiteral("appDock.island"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_dock = new AppDock(m_coordinator, 0, this);
    m_placeholder = new AppDockDropPlaceholder(*m_coordinator, {}, this);
    m_dock->hide();
    m_placeholder->hide();
    connect(m_dock, &AppDock::agentContextSheetRequested, this, &AppDockIsland::agentContextSheetRequested);
    connect(m_dock, &AppDock::preferredSizeChanged, this, &AppDockIsland::sync);
    connect(m_coordinator.get(), &SessionCoordinator::changed, this, &AppDockIsland::sync);
    sync();
}

AppDockIsland::~AppDockIsland() = default;

void AppDockIsland::setAvailableWidth(double width) { m_dock->setAvailableWidth(width); }

void AppDockIsland::setFolderIngest(const AppDockFolderIngest &ingest)
{
    m_dock->setFolderIngest(ingest);
    // The placeholder holds what it brings folders in with: made again with it.
    const bool shown = !m_placeholder->isHidden();
    // The new child takes over the old one's visibility, since nothing here calls `sync` after the
    // swap.
    delete m_placeholder;
    m_placeholder = new AppDockDropPlaceholder(*m_coordinator, ingest, this);
    m_placeholder->setVisible(shown);
}

QSize AppDockIsland::sizeHint() const
{
    switch (m_mode) {
    case Mode::Dock:
        return m_dock->sizeHint();
    case Mode::Placeholder:
        // Bottom-aligned like the dock's strip.
        return QSize(m_placeholder->sizeHint().width(), m_placeholder->sizeHint().height() + 12);
    case Mode::Hidden:
        break;
    }
    return QSize(0, 0);
}

void AppDockIsland::sync()
{
    const AppDockController &controller = m_coordinator->appDock();
    const Mode mode = !controller.presentation().isEmpty() ? Mode::Dock
                      : controller.showsAppDockDropPlaceholder() ? Mode::Placeholder
                                                                 : Mode::Hidden;
    m_dock->setVisible(mode == Mode::Dock);
    m_placeholder->setVisible(mode == Mode::Placeholder);
    const QSize hint = mode == Mode::Dock ? m_dock->sizeHint()
                                          : (mode == Mode::Placeholder ? m_placeholder->sizeHint() : QSize());
    if (mode == Mode::Dock)
        m_dock->setGeometry(QRect(QPoint(0, 0), hint));
    // The same 12 that `sizeHint` adds: a placeholder 40 high makes the island 52 high and ends
    // flush with its bottom.
    if (mode == Mode::Placeholder)
        m_placeholder->move(0, 12);
    if (mode == m_mode && hint == m_lastHint)
        return;
    // Stored before `setFixedSize`, because `sizeHint` switches on `m_mode` and would otherwise
    // measure the previous mode.
    m_mode = mode;
    m_lastHint = hint;
    setFixedSize(sizeHint());
    Q_EMIT placementChanged();
}

} // namespace zelvo
