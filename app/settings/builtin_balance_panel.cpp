/*
 * Builds the balance section from the quota centre's state, and builds it anew when that state or
 * the look changes instead of updating widgets in place. A press on refresh goes the other way: a
 * coroutine reads the relay token on a one-thread pool and hands it to the quota centre, whose
 * state change then leads back to a rebuild. The coroutines hold the centres weakly and do not
 * refer to the panel, so they may outlive it. Without a relay the panel shows one fixed notice and
 * asks the centres for nothing.
 */
#include "app/settings/builtin_balance_panel.h"

#include "app/settings/model_notice_bar.h"
#include "app/settings/model_settings_view.h"
#include "app/window/design_button.h"
#include "kit/ai_providers/builtin_balance_presentation.h"
#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/vocabulary/ai_status_localization.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/settings_localization.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvo {

namespace {

using BalanceKey = SettingsLocalization::Key;
using BalanceStatus = BuiltinBalancePresentation::Status;
namespace BalanceColors = DesignTokens::Colors;

QString balanceText(BalanceKey key)
{
    return SettingsLocalization::text(key);
}

/// One worker, so that two presses never make two installation identifiers at once.
QThreadPool &balanceIdentityPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("relayIdentityRead"), QThread::NormalPriority, 1);
    return pool;
}

// Resolves the colour for the current look once and stores it in the label's palette, so the label
// does not follow a later change of look by itself; changeEvent rebuilds for that reason. Plain
// text format shows any markup in the text as written.
QLabel *balanceLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent,
                     const QString &name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolve(currentAppearance()));
    label->setPalette(palette);
    return label;
}

QString balanceStatusText(BalanceStatus status)
{
    // There is no default case, so a compiler can warn when a new status has no text here. Passing
    // a value outside the enum is undefined behaviour in release builds.
    switch (status) {
    case BalanceStatus::Exhausted:
        return balanceText(BalanceKey::balanceExhausted);
    case BalanceStatus::GiftPoolEmpty:
        return balanceText(BalanceKey::builtinAIPoolExhausted);
    case BalanceStatus::Suspended:
        // The status centre's text for a relay that waits for a top-up.
        return AIStatusLocalization::text(AIStatusLocalization::Key::builtinTopupRequired);
    }
    Q_UNREACHABLE();
    return {};
}

/// Reads the token on the identity worker, then refreshes; the panel may be gone by then, the centre is held weakly.
QCoro::Task<> balanceRefreshFor(QPointer<BuiltinAIQuotaCenter> quota,
                                std::function<std::optional<QString>()> identity)
{
    // Stays empty when there is no identity source or the read fails; the refresh is asked for all
    // the same, without a token.
    std::optional<QString> token;
    if (identity) {
        // The worker gets its own copy of the identity function, so the read does not depend on
        // the panel staying alive.
        QFuture<std::optional<QString>> reading = runPooled(balanceIdentityPool(), [identity] {
            // Failures are caught on the worker and become an empty token, so a read that throws
            // is logged and does not keep the refresh below from running.
            try {
                return identity();
            } catch (const std::exception &error) {
                qWarning().noquote() << "[BuiltinBalancePanel] relay identity read failed:" << error.what();
            } catch (...) {
                qWarning().noquote() << "[BuiltinBalancePanel] relay identity read failed";
            }
            return std::optional<QString>();
        });
        token = co_await reading;
    }
    // Checked after the read, not before it: the centre may be destroyed while the worker waits on
    // the keychain.
    if (!quota)
        co_return;
    QCoro::Task<> refreshing = quota->refresh(token);
    co_await refreshing;
}

// Asks for consent and goes on to a refresh only after a yes. The arguments are taken by value
// because the question can stay open for long: the copies live in the coroutine's frame, whatever
// becomes of the panel that started it.
QCoro::Task<> balanceReviewConsentFor(QPointer<BuiltinAIConsentCenter> consent, QPointer<BuiltinAIQuotaCenter> quota,
                                      std::function<std::optional<QString>()> identity)
{
    if (!consent)
        co_return;
    // A refusal given earlier in this run would answer at once; the user asked to see the question.
    consent->forgetDecline();
    QCoro::Task<bool> asking = consent->requestConsent();
    const bool accepted = co_await asking;
    // The quota centre is looked at again here, since it may have gone while the question was
    // open.
    if (!accepted || !quota)
        co_return;
    QCoro::Task<> refreshing = balanceRefreshFor(quota, std::move(identity));
    co_await refreshing;
}

// Gathers what the panel needs from the tab. The identity function shares ownership of the
// settings, so they stay alive while a worker still reads from them; without a relay or without
// settings it is left empty.
BuiltinBalancePanel::Sources balanceTabSources(ModelSettingsView &tab)
{
    BuiltinBalancePanel::Sources sources;
    sources.quota = tab.services().quotaCenter ? tab.services().quotaCenter : &BuiltinAIQuotaCenter::shared();
    sources.consent = &BuiltinAIConsentCenter::shared();
    sources.relayConfigured = tab.services().relayConfigured;
    // Without a relay nothing is fetched anyway: no installation identifier is made for it.
    if (std::shared_ptr<ModelSettings> settings = tab.services().settings; settings && sources.relayConfigured)
        sources.identity = [settings] { return settings->builtinIdentityToken(); };
    // The tab is held weakly, so a call that comes after the tab is gone does nothing.
    sources.useOwnKey = [tab = QPointer<ModelSettingsView>(&tab)] {
        if (tab)
            tab->selectServiceMode(AIServiceMode::Byok);
    };
    return sources;
}

} // namespace

BuiltinBalancePanel::BuiltinBalancePanel(ModelSettingsView &tab, QWidget *parent)
    : BuiltinBalancePanel(balanceTabSources(tab), parent)
{
}

BuiltinBalancePanel::BuiltinBalancePanel(Sources sources, QWidget *parent)
    : QWidget(parent)
    , m_sources(std::move(sources))
{
    // Both centres are a precondition, asserted in debug builds; the connection and the first
    // rebuild below use the quota centre straight away.
    Q_ASSERT(m_sources.quota && m_sources.consent);
    setObjectName(QStringLiteral("settings.models.balancePanel"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The signal tells of later changes only, so the call after it builds the first content.
    connect(m_sources.quota, &BuiltinAIQuotaCenter::stateChanged, this, &BuiltinBalancePanel::rebuild);
    rebuild();
}

BuiltinBalancePanel::~BuiltinBalancePanel() = default;

// The old parts belong to a body that is about to be deleted, so their pointers must not stay.
// Starting from null also makes the accessors return null for parts the new content does not have.
void BuiltinBalancePanel::clearParts()
{
    m_refresh = nullptr;
    m_ownKey = nullptr;
    m_consentReview = nullptr;
    m_progress = nullptr;
    m_message = nullptr;
    m_headline = nullptr;
    m_notice = nullptr;
    m_rows.clear();
}

// The order counts: the old body is taken out, then the part pointers are cleared, then one
// builder runs and sets the pointers of the parts it makes. Clearing them after the builder would
// wipe out the new parts.
void BuiltinBalancePanel::rebuild()
{
    // The old content may hold the button whose press led here: it goes once the press is over.
    if (m_body) {
        // Deletion waits for the event loop, so the old body is taken out of the layout and hidden
        // now; otherwise it could show beside the new one until then.
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    clearParts();
    const BuiltinAIQuotaCenter::State &state = m_sources.quota->state();
    using Kind = BuiltinAIQuotaCenter::State::Kind;
    QWidget *body = nullptr;
    if (!m_sources.relayConfigured) {
        // Whatever the centre holds, this build cannot read a balance: say so once, and offer the way on.
        m_content = Content::NotConfigured;
        body = buildNotConfiguredNotice();
        m_body = body;
        m_column->addWidget(body);
        return;
    }
    switch (state.kind()) {
    case Kind::Idle:
    case Kind::Loading:
        m_content = Content::Loading;
        // Idle and loading share the text, but the progress bar is added only while loading.
        body = buildMessageRow(balanceText(BalanceKey::builtinAIQuotaLoading), state.kind() == Kind::Loading);
        break;
    case Kind::Failed:
        m_content = Content::Failed;
        body = buildMessageRow(balanceText(BalanceKey::builtinAIQuotaUnavailable), false);
        break;
    case Kind::ConsentRequired:
        m_content = Content::ConsentRequired;
        body = buildConsentNotice();
        break;
    case Kind::Available:
        m_content = Content::Balance;
        // An available state must carry a snapshot, because the next line dereferences it.
        Q_ASSERT(state.snapshot());
        body = buildCard(BuiltinBalancePresentation::make(*state.snapshot()));
        break;
    }
    m_body = body;
    m_column->addWidget(body);
}

QPushButton *BuiltinBalancePanel::makeRefreshButton(QWidget *parent)
{
    auto *button = new QPushButton(balanceText(BalanceKey::builtinAIRefresh), parent);
    button->setObjectName(QStringLiteral("settings.models.balance.refresh"));
    // Inside a dialog a push button is an auto-default button unless told otherwise, and Enter
    // could then press it.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, &BuiltinBalancePanel::refresh);
    return button;
}

DesignButton *BuiltinBalancePanel::makeOwnKeyButton(QWidget *parent)
{
    auto *button = new DesignButton(DesignButton::Kind::Secondary, balanceText(BalanceKey::balanceUseOwnKey), 30,
                                    parent);
    button->setObjectName(QStringLiteral("settings.models.balance.useOwnKey"));
    connect(button, &DesignButton::clicked, this, [this] {
        // The callback is optional: without one the button is shown, but a press does nothing.
        if (m_sources.useOwnKey)
            m_sources.useOwnKey();
    });
    return button;
}

// Serves the idle, loading and failed states. The refresh button is there in each of them, so a
// failed read can be tried again from the same row.
QWidget *BuiltinBalancePanel::buildMessageRow(const QString &text, bool loading)
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("settings.models.balance.message"));
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_message = balanceLabel(text, DesignTokens::Fonts::body(), BalanceColors::textSecondary(), body,
                             QStringLiteral("settings.models.balance.messageText"));
    m_message->setWordWrap(true);
    row->addWidget(m_message, 1);
    // The layout already puts 8 between neighbouring widgets, so 12 - 8 = 4 more gives a gap of 12
    // after the text. The progress bar and the button keep the plain 8.
    row->addSpacing(12 - row->spacing());
    if (loading) {
        m_progress = new QProgressBar(body);
        m_progress->setObjectName(QStringLiteral("settings.models.balance.progress"));
        // An empty range from 0 to 0 makes Qt show a busy indicator, as there is no known share of
        // work done.
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setFixedSize(40, 6);
        row->addWidget(m_progress, 0, Qt::AlignVCenter);
    }
    m_refresh = makeRefreshButton(body);
    row->addWidget(m_refresh, 0, Qt::AlignVCenter);
    return body;
}

// The notice bar is itself the body, so the returned widget and m_notice are the same object. No
// refresh button is made here; a refresh follows from the consent given through reviewConsent.
QWidget *BuiltinBalancePanel::buildConsentNotice()
{
    auto *review = new QPushButton(balanceText(BalanceKey::builtinAIConsentReview));
    review->setObjectName(QStringLiteral("settings.models.balance.reviewConsent"));
    review->setAutoDefault(false);
    review->setFont(DesignTokens::Fonts::caption());
    connect(review, &QPushButton::clicked, this, &BuiltinBalancePanel::reviewConsent);
    m_consentReview = review;
    m_notice = new ModelNoticeBar(balanceText(BalanceKey::builtinAIQuotaConsentRequired), false, review, this);
    m_notice->setObjectName(QStringLiteral("settings.models.balance.consentNotice"));
    return m_notice;
}

QWidget *BuiltinBalancePanel::buildNotConfiguredNotice()
{
    // Made without a parent, as the bar it is handed to on the next line does not exist yet.
    m_ownKey = makeOwnKeyButton(nullptr);
    m_notice = new ModelNoticeBar(balanceText(BalanceKey::builtinAINotConfigured), false, m_ownKey, this);
    m_notice->setObjectName(QStringLiteral("settings.models.balance.notConfigured"));
    return m_notice;
}

// Lays out the card from top to bottom: headline, status notice if there is one, breakdown with
// its notes, and the action row. The numbers are turned into label text at once and the
// presentation is not kept. Rows are appended to m_rows, so clearParts must have run before, as it
// does in rebuild.
QWidget *BuiltinBalancePanel::buildCard(const BuiltinBalancePresentation &presentation)
{
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("settings.models.balance.card"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    m_headline = balanceLabel(BuiltinBalancePresentation::creditsText(presentation.remainingCredits),
                              DesignTokens::Fonts::numHero(), BalanceColors::textPrimary(), card,
                              QStringLiteral("settings.models.balance.headline"));
    QLabel *unit = balanceLabel(balanceText(BalanceKey::balanceUnit), DesignTokens::Fonts::caption(),
                                BalanceColors::textSecondary(), card, QStringLiteral("settings.models.balance.unit"));
    // Both labels sit on the bottom edge, so the small unit stands at the foot of the large number
    // and not at its middle.
    header->addWidget(m_headline, 0, Qt::AlignBottom);
    header->addWidget(unit, 0, Qt::AlignBottom);
    header->addStretch(1);
    column->addLayout(header);

    if (presentation.status) {
        // Only a suspended balance uses the danger style; an exhausted balance and an empty gift
        // pool get the ordinary notice.
        const bool danger = *presentation.status == BalanceStatus::Suspended;
        m_notice = new ModelNoticeBar(balanceStatusText(*presentation.status), danger, card);
        m_notice->setObjectName(QStringLiteral("settings.models.balance.statusNotice"));
        column->addWidget(m_notice);
    }

    auto *breakdown = new QVBoxLayout;
    breakdown->setSpacing(4);
    auto *hairline = new QFrame(card);
    hairline->setObjectName(QStringLiteral("settings.models.balance.hairline"));
    hairline->setFixedHeight(1);
    // Without this the Window colour set below would not be painted and the line would stay
    // invisible.
    hairline->setAutoFillBackground(true);
    QPalette hairlinePalette = hairline->palette();
    hairlinePalette.setColor(QPalette::Window, BalanceColors::hairlineSoft().resolve(currentAppearance()));
    hairline->setPalette(hairlinePalette);
    breakdown->addWidget(hairline);
    // Together with the layout's own spacing of 4 this leaves 8 between the line and the first
    // row.
    breakdown->addSpacing(4);
    // Adds one line with the label on the left and the value pushed to the right edge by the
    // stretch, at least 12 apart. The pair goes into m_rows, where breakdownRows and
    // breakdownValue find it. Capturing by reference is fine because the lambda is used only
    // within this call.
    const auto addRow = [&](const QString &label, const QString &value, const DynamicColor &valueColor) {
        auto *row = new QHBoxLayout;
        QLabel *name = balanceLabel(label, DesignTokens::Fonts::caption(), BalanceColors::textSecondary(), card,
                                    QStringLiteral("settings.models.balance.rowLabel"));
        QLabel *amount = balanceLabel(value, DesignTokens::Fonts::captionDigits(), valueColor, card,
                                      QStringLiteral("settings.models.balance.rowValue"));
        row->addWidget(name, 0, Qt::AlignVCenter);
        row->addSpacing(12);
        row->addStretch(1);
        row->addWidget(amount, 0, Qt::AlignVCenter);
        breakdown->addLayout(row);
        m_rows.append(std::pair{name, amount});
    };
    const auto credits = &BuiltinBalancePresentation::creditsText;
    const QString over = QStringLiteral(" / ");
    // The breakdown holds either one total or separate buckets. With 30 remaining of 100 granted,
    // the total's value is the text for 30, then " / ", then the text for 100.
    if (const auto *total = std::get_if<BuiltinBalancePresentation::Total>(&presentation.breakdown)) {
        addRow(balanceText(BalanceKey::balanceTotal), credits(total->remaining) + over + credits(total->granted),
               BalanceColors::textPrimary());
    } else {
        const auto &buckets = std::get<BuiltinBalancePresentation::Buckets>(presentation.breakdown);
        // A bucket that is absent gets no row at all, rather than a row showing zero.
        if (buckets.gift) {
            addRow(balanceText(BalanceKey::balanceGift),
                   credits(buckets.gift->remaining) + over + credits(buckets.gift->granted),
                   BalanceColors::textPrimary());
        }
        // Paid credits have no granted amount beside them, so one number is shown. It can go below
        // zero: -5 is drawn in the danger colour, while 0 keeps the primary one.
        if (buckets.paid) {
            addRow(balanceText(BalanceKey::balancePaid), credits(*buckets.paid),
                   *buckets.paid < 0 ? BalanceColors::danger() : BalanceColors::textPrimary());
        }
    }
    // Both notes appear on every card, whatever the breakdown holds. The second member of each
    // pair completes the object name, as in "settings.models.balance.usageNote".
    for (const auto &[key, name] : {std::pair{BalanceKey::balanceSpendOrderNote, "spendOrderNote"},
                                    std::pair{BalanceKey::balanceUsageNote, "usageNote"}}) {
        QLabel *note = balanceLabel(balanceText(key), DesignTokens::Fonts::caption(), BalanceColors::textTertiary(),
                                    card, QStringLiteral("settings.models.balance.") + QLatin1String(name));
        note->setWordWrap(true);
        breakdown->addWidget(note);
    }
    column->addLayout(breakdown);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // The way to the own key is offered only with a status, and stands before the refresh button.
    // On a card without one m_ownKey stays null.
    if (presentation.status) {
        m_ownKey = makeOwnKeyButton(card);
        actions->addWidget(m_ownKey, 0, Qt::AlignVCenter);
    }
    m_refresh = makeRefreshButton(card);
    actions->addWidget(m_refresh, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    column->addLayout(actions);
    return card;
}

// Reads the texts back from the labels on screen, in the order they were added; the list is empty
// unless a balance card is shown.
QList<std::pair<QString, QString>> BuiltinBalancePanel::breakdownRows() const
{
    QList<std::pair<QString, QString>> rows;
    for (const auto &[name, value] : m_rows)
        rows.append(std::pair{name->text(), value->text()});
    return rows;
}

// Compares with the label text as displayed, so the caller must pass the localized text; the first
// match wins. The pointer is good only until the next rebuild, which deletes the old labels.
QLabel *BuiltinBalancePanel::breakdownValue(const QString &label) const
{
    for (const auto &[name, value] : m_rows) {
        if (name->text() == label)
            return value;
    }
    return nullptr;
}

// The task returned by the coroutine is dropped on purpose: a QCoro coroutine keeps running
// without it. Nothing is handed back here; the outcome arrives through the quota centre's
// stateChanged.
void BuiltinBalancePanel::refresh()
{
    if (!m_sources.relayConfigured)
        return;
    // Every press asks; the centre keeps the traffic to one request running and one queued.
    balanceRefreshFor(m_sources.quota, m_sources.identity);
}

void BuiltinBalancePanel::reviewConsent()
{
    // Without a relay there is no service to consent to, so the earlier refusal is left as it is
    // and no question appears.
    if (!m_sources.relayConfigured)
        return;
    balanceReviewConsentFor(m_sources.consent, m_sources.quota, m_sources.identity);
}

// The rebuild sets palettes on the new child widgets only. That does not send this panel another
// application palette change, so the handler does not set itself off again.
void BuiltinBalancePanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours are resolved for the look when built: build again when it changes.
    if (event->type() == QEvent::ApplicationPaletteChange)
        rebuild();
}

} // namespace zelvo
