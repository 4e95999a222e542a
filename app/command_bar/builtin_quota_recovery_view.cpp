/*
 * Builds the panel offered when the built-in AI refuses work, and carries out the switch to the
 * user's own key. The constructor completes the services, makes the optional labels once and
 * subscribes to the quota centre; each state change then runs refresh, which rewrites the texts
 * and remakes the buttons only when the resolved kind differs from the one shown. arrangeActions
 * is separate from that, since the choice of row or column depends on the width as well as on the
 * buttons.
 */
#include "app/command_bar/builtin_quota_recovery_view.h"

#include "app/widgets/panel_widgets.h"
#include "app/window/design_button.h"
#include "kit/ai_providers/ai_service_mode.h"
#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/preferences.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>

namespace zelvo {
namespace {

constexpr qreal kQuotaButtonHeight = 30;
constexpr int kQuotaSpacing = 8;

} // namespace

BuiltinQuotaRecoveryView::BuiltinQuotaRecoveryView(std::optional<BuiltinQuotaRecoveryReason> reason,
                                                   bool showsMessage, BuiltinQuotaRecoveryServices services,
                                                   QWidget *parent)
    : QWidget(parent), m_reason(reason), m_showsMessage(showsMessage), m_services(std::move(services))
{
    setObjectName(QString::fromLatin1(identifier));
    // The three pointers are completed before the first refresh, because refresh and useOwnKey use
    // them without a check. openSettings has no default and is tested where it is called.
    if (!m_services.preferences)
        m_services.preferences = &Preferences::standard();
    if (!m_services.aiStatus)
        m_services.aiStatus = AIStatusCenter::shared();
    if (!m_services.quotaCenter)
        m_services.quotaCenter = &BuiltinAIQuotaCenter::shared();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kQuotaSpacing);
    // Without the message both labels stay null, which refresh relies on to skip the texts.
    if (m_showsMessage) {
        m_title = makeAuditLabel(QString(), DesignTokens::Fonts::bodyEmphasis(), DesignTokens::Colors::textPrimary(),
                                 this);
        m_message = makeAuditLabel(QString(), DesignTokens::Fonts::caption(), DesignTokens::Colors::textSecondary(),
                                   this, true);
        column->addWidget(m_title);
        column->addWidget(m_message);
    }
    m_actions = new QBoxLayout(QBoxLayout::LeftToRight);
    m_actions->setSpacing(kQuotaSpacing);
    column->addLayout(m_actions);
    // With the panel as the receiver, the connection ends when the panel is destroyed, even if the
    // quota centre lives on.
    connect(m_services.quotaCenter, &BuiltinAIQuotaCenter::stateChanged, this, &BuiltinQuotaRecoveryView::refresh);
    refresh();
}

BuiltinQuotaRecoveryView::~BuiltinQuotaRecoveryView() = default;

QString BuiltinQuotaRecoveryView::title(BuiltinRecoveryKind kind)
{
    switch (kind) {
    case BuiltinRecoveryKind::Exhausted:
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "Zelvo AI 额度已用完"));
    case BuiltinRecoveryKind::Suspended:
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "Zelvo AI 已暂停"));
    case BuiltinRecoveryKind::Maintenance:
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "Zelvo AI 正在维护"));
    }
    // Every kind returns above. The switch has no default, so a compiler can warn when a new kind
    // lacks a title; reaching this point would be undefined behaviour in a release build.
    Q_UNREACHABLE();
    return QString();
}

QString BuiltinQuotaRecoveryView::message(BuiltinRecoveryKind kind)
{
    switch (kind) {
    case BuiltinRecoveryKind::Exhausted:
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "充值后即可继续整理；也可以改用自己的 Key。"));
    case BuiltinRecoveryKind::Suspended:
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "付费额度为负（通常因退款），充值后自动恢复。"));
    case BuiltinRecoveryKind::Maintenance:
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "请稍后再试；也可以改用自己的 Key。"));
    }
    Q_UNREACHABLE();
    return QString();
}

QString BuiltinQuotaRecoveryView::actionTitle(BuiltinRecoveryAction action)
{
    switch (action) {
    case BuiltinRecoveryAction::UseOwnKey:
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "改用自己的密钥"));
    }
    Q_UNREACHABLE();
    return QString();
}

void BuiltinQuotaRecoveryView::refresh()
{
    // The caller's reason decides; the last report only when there is none.
    m_kind = resolveBuiltinRecoveryKind(m_reason, m_services.quotaCenter->state().snapshot());
    // m_shownKind starts empty, so the first call gets past this test even when the kind equals
    // m_kind's initial Exhausted. Later reports of the same kind keep the existing buttons.
    if (m_shownKind == m_kind)
        return;
    m_shownKind = m_kind;
    // The two labels are made together, so this test covers m_message too.
    if (m_title) {
        m_title->setText(title(m_kind));
        m_message->setText(message(m_kind));
    }
    clearAuditLayout(m_actions);
    // arrangeActions adds up the widths of this list, so the old buttons must leave it before the
    // new ones are appended.
    m_buttons.clear();
    const QList<BuiltinRecoveryAction> actions = builtinRecoveryActions(m_kind);
    for (qsizetype i = 0; i < actions.size(); ++i) {
        // The first action is the primary one, except while the service is paused.
        const bool primary = i == 0 && m_kind != BuiltinRecoveryKind::Maintenance;
        auto *button = new DesignButton(primary ? DesignButton::Kind::Primary : DesignButton::Kind::Secondary,
                                        actionTitle(actions[i]), kQuotaButtonHeight, this);
        button->setObjectName(QStringLiteral("builtinQuotaRecovery.") + builtinRecoveryActionName(actions[i]));
        // A new action needs a case here as well as in actionTitle; without one its button would
        // appear but do nothing.
        switch (actions[i]) {
        case BuiltinRecoveryAction::UseOwnKey:
            connect(button, &QAbstractButton::clicked, this, &BuiltinQuotaRecoveryView::useOwnKey);
            break;
        }
        m_actions->addWidget(button);
        m_buttons.append(button);
    }
    // The stretch takes the spare room, which keeps the buttons together at the start of the row
    // or column.
    m_actions->addStretch(1);
    // New buttons can need a different width without the panel being resized, so the direction is
    // chosen again here.
    arrangeActions();
}

void BuiltinQuotaRecoveryView::arrangeActions()
{
    // A row while the buttons fit side by side, else a column.
    int rowWidth = 0;
    for (const DesignButton *button : std::as_const(m_buttons))
        rowWidth += button->sizeHint().width();
    // There is one gap fewer than buttons: three of width 100 need 300 + 16 = 316. The max keeps
    // an empty list from giving a negative gap.
    rowWidth += kQuotaSpacing * int(std::max<qsizetype>(0, m_buttons.size() - 1));
    // A panel 316 wide still holds that row and one of 315 turns it into a column. A width of 0
    // says nothing about the room yet, so it gives a row.
    const QBoxLayout::Direction direction =
        width() > 0 && rowWidth > width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Setting the direction invalidates the layout, so it is left alone while a resize does not
    // change the outcome.
    if (m_actions->direction() != direction)
        m_actions->setDirection(direction);
}

void BuiltinQuotaRecoveryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeActions();
}

// The order matters: the mode is stored before the AI status is refreshed, and the tab before the
// settings open, so each later step can find what was written.
void BuiltinQuotaRecoveryView::useOwnKey()
{
    // Writing the mode reads no secret; the store only completes the settings object.
    ModelSettings(*m_services.preferences, std::make_shared<InMemorySecretStore>()).setServiceMode(AIServiceMode::Byok);
    m_services.aiStatus->refreshAvailability();
    // openSettings takes no argument; the stored value is what names the tab to show.
    m_services.preferences->setValue(QStringLiteral("settings.selectedTab"), QStringLiteral("models"));
    if (m_services.openSettings)
        m_services.openSettings();
}

} // namespace zelvo
