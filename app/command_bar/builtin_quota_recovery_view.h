#pragma once

#include "kit/ai_providers/builtin_quota_recovery_reason.h"
#include "kit/ai_providers/builtin_recovery_kind.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;

namespace zelvo {

class AIStatusCenter;
class BuiltinAIQuotaCenter;
class DesignButton;
class Preferences;

/// What the panel works with; each empty one is the application's.
struct BuiltinQuotaRecoveryServices
{
    /// Where "ai.service.mode" and "settings.selectedTab" are stored.
    Preferences *preferences = nullptr;
    AIStatusCenter *aiStatus = nullptr;
    BuiltinAIQuotaCenter *quotaCenter = nullptr;
    /// Opens the settings window, or brings it forward, on the stored tab; nothing when empty.
    std::function<void()> openSettings;
};

/// The way out of a refusal of the built-in relay (credits used up, use suspended until a top-up, the service
/// paused): the kind's title and message when asked for, and the button "改用自己的密钥", which switches the AI to
/// the user's own key and opens the settings on their AI tab. The kind follows the caller's reason, else the quota
/// centre's last report; the panel re-reads it whenever the centre's state changes.
class BuiltinQuotaRecoveryView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "builtinQuotaRecovery";

    BuiltinQuotaRecoveryView(std::optional<BuiltinQuotaRecoveryReason> reason, bool showsMessage,
                             BuiltinQuotaRecoveryServices services = {}, QWidget *parent = nullptr);
    ~BuiltinQuotaRecoveryView() override;

    static QString title(BuiltinRecoveryKind kind);
    static QString message(BuiltinRecoveryKind kind);
    /// The label of an action's button.
    static QString actionTitle(BuiltinRecoveryAction action);

    BuiltinRecoveryKind kind() const { return m_kind; }
    /// None while the title and message are not shown.
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    /// One button per action of the kind, in order.
    const QList<DesignButton *> &actionButtons() const { return m_buttons; }

    /// "改用自己的密钥": the own-key service, a fresh AI status, the settings on their AI tab.
    void useOwnKey();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void arrangeActions();

    std::optional<BuiltinQuotaRecoveryReason> m_reason;
    bool m_showsMessage;
    BuiltinQuotaRecoveryServices m_services;
    BuiltinRecoveryKind m_kind = BuiltinRecoveryKind::Exhausted;
    std::optional<BuiltinRecoveryKind> m_shownKind;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QBoxLayout *m_actions = nullptr;
    QList<DesignButton *> m_buttons;
};

} // namespace zelvo
