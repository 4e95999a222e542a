#pragma once

#include <QPointer>
#include <QWidget>

namespace zelvo {

class SessionCoordinator;

/// The floating island that holds the canvas's stack browse panel: it draws the island's surface and is the host
/// the coordinator moves the panel into. It holds its coordinator weakly and hands the panel from an old
/// coordinator to a new one (unhost, then host).
class StackBrowseIsland final : public QWidget
{
public:
    explicit StackBrowseIsland(QWidget *parent = nullptr);
    ~StackBrowseIsland() override;

    /// Hosts the panel of `coordinator`'s canvas; the same coordinator again does nothing.
    void setCoordinator(SessionCoordinator *coordinator);
    SessionCoordinator *coordinator() const { return m_owner; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<SessionCoordinator> m_owner;
};

} // namespace zelvo
