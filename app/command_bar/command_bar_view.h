#pragma once

#include "app/command_bar/builtin_quota_recovery_view.h"
#include "app/command_bar/command_bar_motion.h"
#include "app/command_bar/command_bar_wiring.h"
#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/command_bar/command_bar_model.h"

#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QLineEdit;
class QShortcut;
class QVBoxLayout;

namespace zelvo {

class Clock;
class CommandBarPill;
class CommandBarSpaceOperations;
class CommandBarSymbol;
class IslandProgressIndicator;
class LazyRowList;
class SessionCoordinator;

/// What the bar takes from the application besides the space; each empty one is the application's own.
struct CommandBarViewServices
{
    std::shared_ptr<Clock> clock;
    CommandBarWiringServices wiring;
    AIStatusCenter *aiStatus = nullptr;
    /// The quota panel of the error card.
    BuiltinQuotaRecoveryServices quota;
    /// The error card's links: the help centre, and the feature-request mail for an instruction (or none).
    std::function<QUrl()> helpCenterURL;
    std::function<QUrl(const std::optional<QString> &utterance)> featureRequestMailURL;
    /// The faces and cards change with their short animations; tests and pictures turn them off.
    bool animated = true;
};

/// The command bar of one open space: a small pill (status glyph, "Ctrl+K" hint, unread dot) that expands into a
/// result card over the instruction field. Everything shown is read from the bar's model, which the view owns and
/// builds from the space; every key and button is one call of the model. Ctrl+K expands the bar and focuses the
/// field, except while the compare overlay is open. Menu commands of the space reach the model through the space's
/// presentation slot, each request once.
class CommandBarView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "commandBar";
    static constexpr const char *pillIdentifier = "commandBar.pill";
    static constexpr const char *fieldIdentifier = "commandBar.field";
    static constexpr const char *cardIdentifier = "commandBar.card";
    static constexpr const char *cancelIdentifier = "commandBar.cancel";
    static constexpr const char *primaryIdentifier = "commandBar.primary";
    static constexpr const char *understandIdentifier = "commandBar.understand";
    static constexpr const char *dismissIdentifier = "commandBar.dismiss";
    static constexpr const char *cardTextIdentifier = "commandBar.text";
    static constexpr const char *detailIdentifier = "commandBar.detail";
    static constexpr const char *reasonIdentifier = "commandBar.reason";
    static constexpr const char *helpLinkIdentifier = "commandBar.helpCenter";
    static constexpr const char *mailLinkIdentifier = "commandBar.featureRequest";
    static constexpr const char *slotListIdentifier = "commandBar.slots";
    static constexpr int maximumWidth = 520;
    static constexpr int slotListMaximumHeight = 240;

    CommandBarView(std::shared_ptr<SessionCoordinator> coordinator, std::shared_ptr<CommandBarSpaceOperations> space,
                   CommandBarViewServices services = {}, QWidget *parent = nullptr);
    ~CommandBarView() override;

    CommandBarModel &model() const { return *m_model; }
    QLineEdit *field() const { return m_field; }
    CommandBarPill *pill() const { return m_pill; }
    /// The card over the field; none in `idle` or while collapsed.
    QWidget *card() const { return m_card; }
    /// The rows of a slot proposal's card, of which only those in (or near) view are built; none without one.
    LazyRowList *slotList() const;

    /// Return in the field: confirms a confirmation, else submits.
    void handleReturn();
    /// Escape in the field, by state; the key goes no further.
    void handleEscape();
    /// Ctrl+K: expands and focuses the field, unless the compare overlay is open.
    void focusHotkey();

    // The pill's texts and colours, as the AI status and the model give them.
    static QString pillHelp(const CommandBarModel &model, const AIStatusCenter::Indicator &indicator);
    static QString pillAccessibilityValue(const CommandBarModel &model);
    /// The tint of the status glyph: accent when ready, tertiary when unavailable, warning after a failure.
    static QColor statusTint(const AIStatusCenter::Indicator &indicator);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    /// `model().isExpanded()` changed; the window hides its top-trailing panel while it is true.
    void needsTopChanged(bool needsTop);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildInput();
    // The faces and what is leaving.
    int expandedHeight(int width) const;
    QSize leavingExtent() const;
    void placeFaces();
    /// Leaves a picture of `leaving`, which goes now, to play its way out.
    void letGo(QWidget *leaving, CommandBarTransitionKind kind, const QEasingCurve &curve, int durationMs);
    void scheduleRefresh();
    void refresh();
    void refreshFaces();
    void refreshInput();
    void refreshCardControls();
    void syncFieldFromModel();
    void takePresentationRequest();
    void fieldFocusChanged(bool focused);
    void focusField();
    void refreshStatus();
    AIStatusCenter::Indicator indicator() const;

    // The cards (command_bar_cards.cpp).
    void rebuildCard();
    QWidget *makeCard(const CommandBarModel::State &state);
    QWidget *makeThinkingCard(const CommandBarModel::State::Thinking &thinking);
    QWidget *makeConfirmCard(const CommandBarModel::Confirmation &confirmation);
    QWidget *makeSlotList(const BlockSlotProposal &proposal, QWidget *parent);
    QWidget *makeSlotRow(const BlockSlotProposal &proposal, int index, QWidget *parent);
    QWidget *makeOfferCard(const CommandBarModel::UnderstandOffer &offer);
    QWidget *makeUnderstandingCard(const CommandBarModel::State::Understanding &understanding);
    QWidget *makeMessageCard(const CommandBarModel::State::Message &message);
    QWidget *makeErrorCard(const CommandBarModel::State::Error &error);
    QWidget *makeErrorColumn(const QString &text, QWidget *parent);
    QAbstractButton *makeDismissButton(QWidget *parent);
    QAbstractButton *makeCancelButton(std::function<void()> action, QWidget *parent);
    /// A signature of what the card shows beside the state; the card is rebuilt when it or the state changes.
    QString cardExtras() const;
    void openLink(const QUrl &url);

    std::shared_ptr<SessionCoordinator> m_coordinator;
    std::shared_ptr<CommandBarSpaceOperations> m_space;
    CommandBarViewServices m_services;
    std::unique_ptr<CommandBarModel> m_model;

    CommandBarPill *m_pill = nullptr;
    QWidget *m_expanded = nullptr;
    QVBoxLayout *m_cardHost = nullptr;
    QPointer<QWidget> m_card;
    QWidget *m_inputCapsule = nullptr;
    CommandBarSymbol *m_inputGlyph = nullptr;
    QLineEdit *m_field = nullptr;
    IslandProgressIndicator *m_inputSpinner = nullptr;
    QWidget *m_inputHint = nullptr;
    QShortcut *m_hotkey = nullptr;

    // The card's live controls, updated without rebuilding it.
    QPointer<QAbstractButton> m_primaryButton;
    QPointer<LazyRowList> m_slotList;

    std::optional<CommandBarModel::State> m_shownState;
    QString m_shownExtras;
    bool m_shownExpanded = false;
    bool m_focused = false;
    bool m_refreshPending = false;
    bool m_syncingField = false;
    bool m_appeared = false;
};

} // namespace zelvo
