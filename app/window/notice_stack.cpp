/*
 * Shows a coordinator's notices as a column of cards and sends clicks back as commands. follow()
 * subscribes to changes; each one runs refresh(), which reads the input, has the model turn it
 * into specs and passes them to setNotices(). Cards are rebuilt only when needed, and card i
 * belongs to notice i, which card() relies on. Commands are emitted, not carried out here.
 */
#include "app/window/notice_stack.h"

#include "app/window/cached_drop_shadow_effect.h"
#include "app/window/canvas_notice.h"
#include "kit/coordinator/space_parts.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/view_style.h"

#include <QGraphicsDropShadowEffect>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvo {

NoticeStack::NoticeStack(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    m_column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // The stack is as large as its notices ask; the canvas area only moves it.
    m_column->setSizeConstraint(QLayout::SetFixedSize);
    // One effect on the stack draws the shadow for its cards together. The widget owns it from
    // setGraphicsEffect() on.
    auto *shadow = new CachedDropShadowEffect(this);
    setGraphicsEffect(shadow);
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &NoticeStack::refreshShadow);
    refreshShadow();
}

NoticeStack::~NoticeStack() = default;

void NoticeStack::refreshShadow()
{
    // The cast relies on the constructor having installed this kind of effect, so the effect must
    // be set before the first call.
    auto *shadow = static_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
    const ViewStyle::Shadow style = ViewStyle::islandShadow(ViewStyle::islandCapsule(), currentAppearance());
    shadow->setColor(style.color);
    shadow->setBlurRadius(style.blurRadius);
    shadow->setOffset(style.offset);
}

void NoticeStack::setNotices(const QList<NoticeSpec> &notices)
{
    // An equal list keeps the present cards, and with them a button that is being pressed. The
    // size check forces a rebuild if cards and notices ever fall out of step.
    const bool changed = notices != m_notices || m_cards.size() != m_notices.size();
    if (changed)
        m_notices = notices;
    setVisible(!m_notices.isEmpty());
    if (changed)
        rebuild();
}

CanvasNotice *NoticeStack::card(NoticeSlot slot) const
{
    for (qsizetype i = 0; i < m_notices.size(); ++i) {
        // The first notice in the slot wins; value() gives null if there is no card at that index.
        if (m_notices.at(i).slot == slot)
            return m_cards.value(i);
    }
    return nullptr;
}

void NoticeStack::rebuild()
{
    // A card may be rebuilt from inside its own button's click: it goes once control is back in the event loop.
    for (CanvasNotice *card : std::as_const(m_cards)) {
        // Deletion comes later, so the old card leaves the column now and takes no room beside its
        // successor.
        m_column->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    // The callbacks hold the stack weakly and do nothing once it is gone.
    const QPointer<NoticeStack> self(this);
    for (const NoticeSpec &spec : std::as_const(m_notices)) {
        CanvasNotice::Content content;
        content.message = spec.message;
        content.detail = spec.detail;
        content.detailTone = spec.detailTone;
        content.leadingDot = spec.leadingDot;
        for (const NoticeSpec::Action &action : spec.actions) {
            // The command is copied into the callback, because the spec belongs to m_notices,
            // which a later setNotices() replaces.
            content.actions.append({action.title, action.help, action.isDisabled, action.disabledHelp, std::nullopt,
                                    [self, command = action.command] {
                                        if (self)
                                            Q_EMIT self->commandTriggered(command);
                                    }});
        }
        // Without a close command, onClose stays empty.
        if (spec.close) {
            content.onClose = [self, command = *spec.close] {
                if (self)
                    Q_EMIT self->commandTriggered(command);
            };
            content.closeHelp = spec.closeHelp;
        }
        // Each card is as tall as its message needs at its width, one under the other: a message that wraps makes
        // its own card taller and never reaches into the card below.
        auto *card = new CanvasNotice(std::move(content), this);
        m_column->addWidget(card, 0, Qt::AlignHCenter);
        m_cards.append(card);
    }
    // Applies the new size at once instead of when the event loop next handles the layout request,
    // so the stack's height is right as soon as this returns.
    m_column->activate();
}

void NoticeStack::follow(const std::shared_ptr<SessionCoordinator> &coordinator,
                         std::function<NoticeStackInput(const SessionCoordinator &)> read)
{
    // Drops the earlier subscription, so that a former coordinator no longer triggers refreshes.
    disconnect(m_followConnection);
    m_coordinator = coordinator;
    m_read = std::move(read);
    if (coordinator)
        m_followConnection = SpaceParts(coordinator).onChanged(this, [this] { refresh(); });
    // Shows the present state without waiting for a change; with a null coordinator it clears the
    // stack.
    refresh();
}

void NoticeStack::refresh()
{
    // The lock keeps the coordinator alive while it is read. If it is gone, or no reader is set,
    // the notices are cleared and the stack hides.
    const std::shared_ptr<SessionCoordinator> coordinator = m_coordinator.lock();
    if (!coordinator || !m_read) {
        setNotices({});
        return;
    }
    setNotices(NoticeStackModel::notices(m_read(*coordinator)));
}

} // namespace zelvo
