#pragma once

#include "app/window/notice_stack_model.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace zelvo {

class CanvasNotice;
class SessionCoordinator;

/// The column of notices at the top centre of the canvas: one card per notice, centred, 8 points apart, with one
/// island shadow for the whole column. Buttons report their command; whoever owns the window carries it out.
class NoticeStack final : public QWidget
{
    Q_OBJECT

public:
    explicit NoticeStack(QWidget *parent = nullptr);
    ~NoticeStack() override;

    /// Shows these notices; cards are rebuilt only when the notices changed.
    void setNotices(const QList<NoticeSpec> &notices);
    const QList<NoticeSpec> &notices() const { return m_notices; }
    QList<CanvasNotice *> cards() const { return m_cards; }
    /// The card of a slot, or none while that slot is empty.
    CanvasNotice *card(NoticeSlot slot) const;

    /// Follows a space: reads it on every change (coalesced per event-loop turn) through `read` and shows the
    /// result. Holds the coordinator weakly.
    void follow(const std::shared_ptr<SessionCoordinator> &coordinator,
                std::function<NoticeStackInput(const SessionCoordinator &)> read);
    /// Reads the followed space again now.
    void refresh();

Q_SIGNALS:
    void commandTriggered(zelvo::NoticeCommand command);

private:
    void rebuild();
    void refreshShadow();

    QVBoxLayout *m_column = nullptr;
    QList<NoticeSpec> m_notices;
    QList<CanvasNotice *> m_cards;
    std::weak_ptr<SessionCoordinator> m_coordinator;
    std::function<NoticeStackInput(const SessionCoordinator &)> m_read;
    QMetaObject::Connection m_followConnection;
};

} // namespace zelvo
