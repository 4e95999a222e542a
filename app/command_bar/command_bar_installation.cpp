// The command bar installed in the session window's island, one per shown space.

#include "app/command_bar/command_bar_installation.h"

#include "app/chrome/idle_quiescence_monitor.h"
#include "app/command_bar/command_bar_space_operations.h"
#include "app/window/canvas_area.h"
#include "app/window/session_window.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zelvo {
namespace {

/// Fills the island of each canvas area the window shows.
class CommandBarSlotFiller final : public QObject
{
public:
    // The window is the parent and deletes the filler, so m_window stays valid for its lifetime.
    // fill() is also called directly, because a space may be on show already.
    CommandBarSlotFiller(SessionWindow &window, CommandBarInstallation installation)
        : QObject(&window), m_window(window), m_installation(std::move(installation))
    {
        connect(&window, &SessionWindow::spaceShown, this, &CommandBarSlotFiller::fill);
        fill();
    }

private:
    void fill()
    {
        CanvasArea *area = m_window.canvasArea();
        // Nothing to do for the same area. m_area is a QPointer and turns null when its area is
        // destroyed, so a new area at the same address is not mistaken for the old one.
        if (area == m_area)
            return;
        m_area = area;
        // Cleared before the early returns, or a space without a bar would inherit the setting of
        // the one before.
        m_window.setCommandBarNeedsTop(false);
        if (!area || !m_installation.spaceOperations)
            return;
        std::shared_ptr<CommandBarSpaceOperations> space = m_installation.spaceOperations(area->coordinator());
        if (!space)
            return;
        QWidget *slot = area->island(CanvasArea::Island::CommandBar);
        // A widget holds one layout at a time, so an existing one is reused.
        auto *layout = slot->layout() ? slot->layout() : new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new CommandBarView(area->coordinator(), std::move(space), m_installation.view, slot);
        layout->addWidget(bar);
        // The bar of a space no longer shown may still emit; only a bar inside the current area
        // may change the window.
        connect(bar, &CommandBarView::needsTopChanged, this, [this, bar](bool needsTop) {
            if (m_window.canvasArea() && m_window.canvasArea()->isAncestorOf(bar))
                m_window.setCommandBarNeedsTop(needsTop);
        });
        if (m_installation.idleMonitor) {
            const QPointer<CommandBarView> weak(bar);
            // The fader is given the slot, not the bar, so its function checks that the bar still
            // exists.
            auto *fader = new ChromeQuiescence(slot, m_installation.idleMonitor, [weak] {
                return weak && (weak->model().isExpanded() || weak->model().unread());
            });
            connect(&bar->model(), &CommandBarModel::changed, fader, &ChromeQuiescence::update);
        }
        slot->show();
    }

    SessionWindow &m_window;
    CommandBarInstallation m_installation;
    QPointer<CanvasArea> m_area;
};

} // namespace

void installCommandBar(SessionWindow &window, CommandBarInstallation installation)
{
    new CommandBarSlotFiller(window, std::move(installation));
}

CommandBarView *shownCommandBar(const SessionWindow &window)
{
    // Null without an area, and also when the area's island holds no bar.
    CanvasArea *area = window.canvasArea();
    if (!area)
        return nullptr;
    return area->island(CanvasArea::Island::CommandBar)->findChild<CommandBarView *>();
}

} // namespace zelvo
