/*
 * Keeps an outline panel in the window's outline slot just while the slot is shown and a space is
 * open. Showing the slot or switching spaces leads to `refill`, which replaces a panel of another
 * space and leaves one of the same space alone; hiding leads to `drop`. The filler is a child of
 * the slot, so it lives as long as the slot does.
 */
#include "app/outline/outline_installation.h"

#include "app/outline/outline_panel.h"
#include "app/window/canvas_area.h"
#include "app/window/session_window.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvo {

namespace {

// Watches the outline slot: a panel is made when it shows and dropped when it hides.
class OutlineSlotFiller final : public QObject
{
public:
    OutlineSlotFiller(SessionWindow &window, QWidget *slot) : QObject(slot), m_window(window), m_slot(slot)
    {
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        slot->installEventFilter(this);
        QObject::connect(&window, &SessionWindow::spaceShown, this, [this] { refill(); });
        // Covers a slot that is already showing, for which no show event would come.
        refill();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A hide only drops the panel: it also comes while the window is being torn down.
        if (watched == m_slot && event->type() == QEvent::Hide)
            drop();
        else if (watched == m_slot && event->type() == QEvent::Show)
            refill();
        return QObject::eventFilter(watched, event);
    }

private:
    void drop()
    {
        if (!m_panel)
            return;
        m_panel->hide();
        // Deletion waits for the event loop, so a handler of the panel that is still running can
        // finish first.
        m_panel->deleteLater();
        m_panel = nullptr;
    }

    void refill()
    {
        CanvasArea *area = m_window.canvasArea();
        std::shared_ptr<SessionCoordinator> coordinator = area ? area->coordinator() : nullptr;
        // Asked relative to the parent, so the slot counts as shown even while the window itself
        // is not on screen.
        const bool wanted = coordinator && m_slot->isVisibleTo(m_slot->parentWidget());
        // An expired coordinator locks to null, which differs from the open one, so its panel goes
        // too.
        if (!wanted || m_coordinator.lock() != coordinator)
            drop();
        if (!wanted || m_panel)
            return;
        m_coordinator = coordinator;
        m_panel = new OutlinePanel(coordinator, m_slot);
        m_panel->setObjectName(QString::fromLatin1(SessionWindow::outlineIdentifier) + QStringLiteral(".panel"));
        m_slot->layout()->addWidget(m_panel);
        m_panel->show();
    }

    SessionWindow &m_window;
    QWidget *m_slot;
    QPointer<OutlinePanel> m_panel;
    std::weak_ptr<SessionCoordinator> m_coordinator;
};

} // namespace

void installOutline(SessionWindow &window)
{
    QWidget *slot = window.rightDock(RightDock::Outline);
    Q_ASSERT(slot);
    new OutlineSlotFiller(window, slot);
}

} // namespace zelvo
