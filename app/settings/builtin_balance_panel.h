#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace zelvo {

class BuiltinAIConsentCenter;
class BuiltinAIQuotaCenter;
struct BuiltinBalancePresentation;
class DesignButton;
class ModelNoticeBar;
class ModelSettingsView;

/// The relay service's balance, shown in the AI tab's "余额" section while the built-in service is selected.
///
/// What the tab hands in: itself. The panel reads the quota state from the tab's quota centre, asks that centre to
/// refresh, and leaves the built-in service through `ModelSettingsView::selectServiceMode(AIServiceMode::Byok)`. The
/// tab outlives the panel (the panel is a child of the tab's section). What the tab expects back: nothing but a widget
/// that keeps itself up to date with the quota state; the tab never calls into it after building it.
///
/// By the centre's state it shows "正在读取额度…" (with a small progress bar while loading) or the failure line, each
/// with "刷新"; the consent notice with "查看说明…"; or the balance card: the credits, the status notice, the
/// breakdown, two notes and the action row. A card with a status offers "改用自己的密钥" beside "刷新"; a suspended
/// balance says "Zelvo AI 已暂停，充值后恢复。" in the danger style. In a build without a relay, whatever the state,
/// it shows only the notice that the service is not configured here, with "改用自己的密钥" and no "刷新": there is
/// nothing to read, so nothing is asked. Rebuilt on every change of the state; nothing of it is stored. GUI thread
/// only.
class BuiltinBalancePanel final : public QWidget
{
    Q_OBJECT
public:
    /// What the panel works with.
    struct Sources
    {
        /// The quota centre shown; never null, outlives the panel's use of it.
        BuiltinAIQuotaCenter *quota = nullptr;
        /// The consent centre of "查看说明…"; never null.
        BuiltinAIConsentCenter *consent = nullptr;
        /// Reads the installation's relay token (none: the refresh ends failed). It may wait on the keychain, so
        /// the panel runs it on a worker when a refresh is asked for; it must be safe to call there.
        std::function<std::optional<QString>()> identity;
        /// "改用自己的密钥": switches the tab to the own key.
        std::function<void()> useOwnKey;
        /// Whether this build has a relay at all (`relayBaseURL()` is not empty). Without one the panel shows the
        /// not-configured notice and its actions ask the quota centre for nothing.
        bool relayConfigured = true;
    };

    /// What the panel shows.
    enum class Content { Loading, Failed, ConsentRequired, Balance, NotConfigured };

    /// The tab's panel: the tab's quota centre (the shared one when the tab has none), the shared consent centre,
    /// the tab's settings for the identity, the tab's mode switch, whether the tab's build has a relay.
    BuiltinBalancePanel(ModelSettingsView &tab, QWidget *parent = nullptr);
    BuiltinBalancePanel(Sources sources, QWidget *parent = nullptr);
    ~BuiltinBalancePanel() override;

    Content content() const { return m_content; }
    /// Builds the content again from the quota centre's state (on every change of it, and of the look).
    void rebuild();

    // The parts shown now; null when the content has none.
    QPushButton *refreshButton() const { return m_refresh; }
    DesignButton *ownKeyButton() const { return m_ownKey; }
    QPushButton *consentButton() const { return m_consentReview; }
    QProgressBar *progressIndicator() const { return m_progress; }
    /// The loading or failure line.
    QLabel *messageLabel() const { return m_message; }
    QLabel *headlineLabel() const { return m_headline; }
    /// The consent notice, the card's status notice, or the not-configured notice.
    ModelNoticeBar *notice() const { return m_notice; }
    /// The breakdown's rows as shown: label and value.
    QList<std::pair<QString, QString>> breakdownRows() const;
    /// The value label of a breakdown row, by its label text; null when absent.
    QLabel *breakdownValue(const QString &label) const;

    /// "刷新": refreshes for the identity read at the press (nothing without a relay).
    void refresh();
    /// "查看说明…": forgets a refusal of this run, asks for consent and refreshes when given (nothing without a
    /// relay).
    void reviewConsent();

protected:
    void changeEvent(QEvent *event) override;

private:
    void clearParts();
    QWidget *buildMessageRow(const QString &text, bool loading);
    QWidget *buildConsentNotice();
    QWidget *buildNotConfiguredNotice();
    QWidget *buildCard(const BuiltinBalancePresentation &presentation);
    QPushButton *makeRefreshButton(QWidget *parent);
    DesignButton *makeOwnKeyButton(QWidget *parent);

    Sources m_sources;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_body;
    Content m_content = Content::Loading;
    QPushButton *m_refresh = nullptr;
    DesignButton *m_ownKey = nullptr;
    QPushButton *m_consentReview = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_headline = nullptr;
    ModelNoticeBar *m_notice = nullptr;
    QList<std::pair<QLabel *, QLabel *>> m_rows;
};

} // namespace zelvo
