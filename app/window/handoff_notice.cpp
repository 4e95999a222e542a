#include "app/window/handoff_notice.h"

#include "app/window/cached_drop_shadow_effect.h"
#include "app/window/canvas_notice.h"
#include "app/window/notice_stack.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/kit_text_context.h"
#include "kit/vocabulary/view_style.h"

#include <QClipboard>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvo {

namespace {

constexpr const char *handoffCopyText = QT_TRANSLATE_NOOP("Kit", "复制");
constexpr const char *handoffCloseText = QT_TRANSLATE_NOOP("Kit", "关闭");

/// As wide as the canvas's notices at most, and 20 clear of each side of a narrow window.
constexpr int handoffSideMargin = 20;
/// The canvas's notices start 19 below the top; this one too, or 8 below them.
constexpr int handoffTop = 19;
constexpr int handoffSpacing = 8;

} // namespace

HandoffNotice *HandoffNotice::present(QWidget *window, const QString &message, const QString &target)
{
    Q_ASSERT(window && window->isWindow());
    if (HandoffNotice *previous = of(window)) {
        // It may be replaced from inside its own button's click: it goes once control is back in the event loop.
        previous->setObjectName(QString());
        previous->hide();
        previous->deleteLater();
    }
    auto *notice = new HandoffNotice(window, message, target);
    notice->place();
    notice->show();
    notice->raise();
    return notice;
}

HandoffNotice *HandoffNotice::of(const QWidget *window)
{
    if (!window)
        return nullptr;
    return window->findChild<HandoffNotice *>(QString::fromLatin1(identifier), Qt::FindDirectChildrenOnly);
}

HandoffNotice::HandoffNotice(QWidget *window, QString message, QString target)
    : QWidget(window), m_message(std::move(message)), m_target(std::move(target))
{
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QString::fromLatin1(identifier));
    setAttribute(Qt::WA_TranslucentBackground);
    const KitTextContext texts = KitTextContext::current();

    CanvasNotice::Content content;
    content.message = m_message;
    content.detail = m_target;
    content.selectableDetail = true;
    const QPointer<HandoffNotice> self(this);
    content.actions.append({texts.text(handoffCopyText), std::nullopt, false, std::nullopt,
                            QString::fromLatin1(copyIdentifier), [self] {
                                if (self)
                                    QGuiApplication::clipboard()->setText(self->m_target);
                            }});
    content.onClose = [self] {
        if (self) {
            self->hide();
            self->deleteLater();
        }
    };
    content.closeHelp = texts.text(handoffCloseText);
    m_card = new CanvasNotice(std::move(content), this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_card);
    // As wide as the message on one line where the window allows; in a narrow window the message wraps too.
    m_naturalWidth = sizeHint().width();
    m_card->messageLabel()->setMinimumWidth(0);

    auto *shadow = new CachedDropShadowEffect(this);
    setGraphicsEffect(shadow);
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &HandoffNotice::refreshShadow);
    refreshShadow();
    window->installEventFilter(this);
}

HandoffNotice::~HandoffNotice() = default;

void HandoffNotice::refreshShadow()
{
    // The shadow of the canvas's notices.
    auto *shadow = static_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
    const ViewStyle::Shadow style = ViewStyle::islandShadow(ViewStyle::islandCapsule(), currentAppearance());
    shadow->setColor(style.color);
    shadow->setBlurRadius(style.blurRadius);
    shadow->setOffset(style.offset);
}

void HandoffNotice::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    int top = handoffTop;
    // Below a main window's menu bar, and below the canvas's notices while they show.
    if (const auto *main = qobject_cast<const QMainWindow *>(window); main && main->menuWidget()
                                                                      && main->menuWidget()->isVisible())
        top += main->menuWidget()->geometry().bottom() + 1;
    for (const NoticeStack *stack : window->findChildren<NoticeStack *>()) {
        if (stack->isVisible() && stack->height() > 0)
            top = std::max(top, stack->mapTo(window, QPoint(0, stack->height())).y() + handoffSpacing);
    }
    const int room = std::max(window->width() - 2 * handoffSideMargin, 1);
    const int width = std::min({m_naturalWidth, CanvasNotice::maximumWidth, room});
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, top, width, height);
}

bool HandoffNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvo
