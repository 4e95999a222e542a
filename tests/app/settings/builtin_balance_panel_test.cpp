/*
 * Drives BuiltinBalancePanel against a fake relay server, mostly through a real quota centre and
 * consent centre. A test puts the consent setting in place, queues the relay's replies, calls
 * refresh() on the centre and then reads the widgets the panel built for the resulting state. The
 * fixture shares one preferences file, consent centre and server within a test, while centres and
 * panels are made per case. Replies have to be queued before the refresh that consumes them, and
 * the consent setting has to be right before that refresh starts. One test places the panel inside
 * ModelSettingsView instead, and the last one saves pictures.
 */
#include "app/settings/builtin_balance_panel.h"
#include "app/settings/model_notice_bar.h"
#include "app/settings/model_settings_services.h"
#include "app/settings/model_settings_view.h"
#include "app/settings/settings_context.h"
#include "app/window/design_button.h"
#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zelvo::test {
namespace {

// Both the panel's identity source and the direct refresh() calls use this value, so the
// Authorization header can be compared with it.
const QString kBalanceToken = QStringLiteral("0b6d3c52-8f1e-4d3a-9c57-2b1f7e9a4c10");

// Builds the relay's JSON answer. The used amount is derived, so a remainder of -20 out of 100
// reports 120 used. Whatever is passed as extra is spliced in just before the closing brace and
// therefore has to begin with a comma.
QByteArray balanceReport(qint64 remaining, qint64 granted, const QByteArray &extra = {})
{
    return QStringLiteral("{\"identityKind\":\"installation\",\"creditsGranted\":%1,\"creditsUsed\":%2,"
                          "\"creditsRemaining\":%3,\"exhausted\":false,\"poolExhausted\":false,\"month\":\"2026-12\"")
               .arg(granted)
               .arg(granted - remaining)
               .arg(remaining)
               .toUtf8()
        + extra + "}";
}

class BuiltinBalancePanelTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    // Runs after the test's local panels and centres are gone but before the fixture's members are
    // destroyed, so work still queued can finish while the server, preferences and consent centre
    // exist.
    void TearDown() override
    {
        consent.decline();
        NamedPools::drain();
        settle();
    }

    // An empty base URL stands for a build without a relay. Consent is passed as a function rather
    // than a value, so a centre made before the setting changes still sees the change at its next
    // refresh. The function captures the fixture, which has to outlive the centre.
    std::unique_ptr<BuiltinAIQuotaCenter> makeQuota(bool relay = true)
    {
        BuiltinAIQuotaCenter::Options options;
        options.relayBaseURL = relay ? server.url() : QString();
        options.consentGranted = [this] { return consent.hasAccepted(); };
        options.transferTimeout = std::chrono::milliseconds(5000);
        return std::make_unique<BuiltinAIQuotaCenter>(options);
    }

    // The relay argument sets only the panel's flag. The centre's address comes from the argument
    // of makeQuota(), so the two can be made to disagree on purpose. Presses on the own-key button
    // are counted in ownKeyPresses.
    std::unique_ptr<BuiltinBalancePanel> makePanel(BuiltinAIQuotaCenter &quota, bool relay = true)
    {
        BuiltinBalancePanel::Sources sources;
        sources.quota = &quota;
        sources.consent = &consent;
        sources.identity = [] { return std::optional<QString>(kBalanceToken); };
        sources.useOwnKey = [this] { ++ownKeyPresses; };
        sources.relayConfigured = relay;
        auto panel = std::make_unique<BuiltinBalancePanel>(std::move(sources));
        panel->resize(448, 320);
        return panel;
    }

    /// A centre showing the report the fake relay answers.
    std::unique_ptr<BuiltinAIQuotaCenter> quotaShowing(const QByteArray &report)
    {
        // Writing the setting directly passes the consent gate without a prompt. It stays accepted
        // for the rest of the test unless the test removes it.
        preferences.setValue(BuiltinAIConsentCenter::kDefaultsKey, true);
        server.enqueue(FakeChatServer::Reply{200, report});
        auto quota = makeQuota();
        QCoro::Task<> refreshing = quota->refresh(kBalanceToken);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one. The report is added to the message to show which
        // answer was not accepted.
        EXPECT_TRUE(settleUntil([&] { return quota->state().isAvailable(); })) << report.toStdString();
        return quota;
    }

    // QLabel draws its text in the WindowText role, so this is the colour a user sees.
    static QColor textColor(const QLabel *label) { return label->palette().color(QPalette::WindowText); }

    // Declaration order matters here: preferences needs the directory's path and consent keeps a
    // pointer to preferences. Members are destroyed in reverse, so each one goes before what it
    // depends on.
    TempDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
    BuiltinAIConsentCenter consent{&preferences, false, [] {}};
    FakeChatServer server;
    int ownKeyPresses = 0;
};

TEST_F(BuiltinBalancePanelTest, EachStateWithoutAReportShowsItsLine)
{
    using Content = BuiltinBalancePanel::Content;
    const QString loadingText = QStringLiteral("正在读取额度…");
    const QString failedText = QStringLiteral("暂时无法读取额度，不影响已配置的自有 Key。");

    // Idle: the loading line without the progress bar.
    auto quota = makeQuota();
    auto panel = makePanel(*quota);
    EXPECT_EQ(panel->content(), Content::Loading);
    ASSERT_NE(panel->messageLabel(), nullptr);
    EXPECT_EQ(panel->messageLabel()->text(), loadingText);
    EXPECT_EQ(panel->messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel->progressIndicator(), nullptr);
    EXPECT_NE(panel->refreshButton(), nullptr);

    // Loading: the same line with the progress bar before "刷新".
    preferences.setValue(BuiltinAIConsentCenter::kDefaultsKey, true);
    server.enqueue(FakeChatServer::Reply{200, balanceReport(10, 10), {}, 0, true});
    // A QCoro task starts running at the call and returns at its first wait. The loading state is
    // therefore already in place on the next line, and no settle() is wanted, since the point is
    // to look at the panel while the refresh is still under way.
    QCoro::Task<> hanging = quota->refresh(kBalanceToken);
    EXPECT_EQ(panel->content(), Content::Loading);
    EXPECT_NE(panel->progressIndicator(), nullptr);
    EXPECT_NE(panel->refreshButton(), nullptr);

    // Failed, in a build with a relay: the failure line and "刷新" only.
    auto failing = makeQuota();
    auto failedPanel = makePanel(*failing);
    // Consent is accepted at this point, so the absent token alone makes this refresh fail. It
    // does so before the call returns, which is why the panel can be read straight away.
    QCoro::Task<> failed = failing->refresh(std::optional<QString>());
    EXPECT_EQ(failedPanel->content(), Content::Failed);
    EXPECT_EQ(failedPanel->messageLabel()->text(), failedText);
    EXPECT_NE(failedPanel->refreshButton(), nullptr);
    EXPECT_EQ(failedPanel->ownKeyButton(), nullptr);
    EXPECT_EQ(failedPanel->headlineLabel(), nullptr);

    // Consent required: the notice with "查看说明…" and no "刷新".
    preferences.remove(BuiltinAIConsentCenter::kDefaultsKey);
    auto gated = makeQuota();
    auto gatedPanel = makePanel(*gated);
    // Here the token is present and the consent setting has just been removed, so the missing
    // consent is what stops the refresh.
    QCoro::Task<> gating = gated->refresh(kBalanceToken);
    EXPECT_EQ(gatedPanel->content(), Content::ConsentRequired);
    ASSERT_NE(gatedPanel->notice(), nullptr);
    EXPECT_EQ(gatedPanel->notice()->text(), QStringLiteral("同意说明后显示余额"));
    EXPECT_FALSE(gatedPanel->notice()->isDanger());
    ASSERT_NE(gatedPanel->consentButton(), nullptr);
    EXPECT_EQ(gatedPanel->consentButton()->text(), QStringLiteral("查看说明…"));
    EXPECT_EQ(gatedPanel->refreshButton(), nullptr);
    quota.reset();
    settle();
}

TEST_F(BuiltinBalancePanelTest, TheCardShowsTheReportAsPresented)
{
    // U+2212 is the typographic minus sign; an ASCII hyphen in the panel's text would not compare
    // equal.
    const QString minus(QChar(0x2212));
    // An empty notice means that neither a notice nor the own-key button may appear, and danger is
    // then not looked at. Each row pairs a label with its value, in display order.
    struct Case
    {
        const char *name;
        QByteArray report;
        QString headline;
        QString notice;
        bool danger;
        QList<std::pair<QString, QString>> rows;
    };
    // The headline never goes below zero, while the rows keep the sign: -20 of 100 gives "0" above
    // "−20 / 100". Once a gift or paid bucket is reported, bucket rows replace the total row: 30
    // and 1,000 add up to the headline 1,030, the gift showing its grant and the paid row only its
    // remainder. The two used-up cases have the same numbers and differ only in which flag is
    // true, so the flag picks the notice. A suspended account shows "0" although 500 credits
    // remain.
    const Case cases[] = {
        {"in order", balanceReport(12345, 20000), QStringLiteral("12,345"), {}, false,
         {{QStringLiteral("合计"), QStringLiteral("12,345 / 20,000")}}},
        {"negative total", balanceReport(-20, 100), QStringLiteral("0"), {}, false,
         {{QStringLiteral("合计"), minus + QStringLiteral("20 / 100")}}},
        {"gift only", balanceReport(30, 100, ",\"gift\":{\"granted\":100,\"used\":70,\"remaining\":30}"),
         QStringLiteral("30"), {}, false, {{QStringLiteral("赠送"), QStringLiteral("30 / 100")}}},
        {"both buckets",
         balanceReport(1030, 1100, ",\"gift\":{\"granted\":100,\"used\":70,\"remaining\":30},"
                                   "\"paid\":{\"granted\":1000,\"used\":0,\"remaining\":1000}"),
         QStringLiteral("1,030"), {}, false,
         {{QStringLiteral("赠送"), QStringLiteral("30 / 100")}, {QStringLiteral("已购"), QStringLiteral("1,000")}}},
        {"used up", balanceReport(0, 100).replace("\"exhausted\":false", "\"exhausted\":true"), QStringLiteral("0"),
         QStringLiteral("额度已用完。充值后即可继续使用 Zelvo AI，也可以改用自己的 Key。"), false,
         {{QStringLiteral("合计"), QStringLiteral("0 / 100")}}},
        {"pool used up", balanceReport(0, 100).replace("\"poolExhausted\":false", "\"poolExhausted\":true"),
         QStringLiteral("0"), QStringLiteral("本月共享试用池已用完；下月恢复，你也可以使用自己的 Key。"), false,
         {{QStringLiteral("合计"), QStringLiteral("0 / 100")}}},
        {"suspended",
         balanceReport(500, 1000, ",\"bannedUntilTopup\":true,\"paid\":{\"granted\":10,\"used\":30,\"remaining\":-20}"),
         QStringLiteral("0"), QStringLiteral("Zelvo AI 已暂停，充值后恢复。"), true,
         {{QStringLiteral("已购"), minus + QStringLiteral("20")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own centre and panel, so nothing carries over from the previous report
        // except the shared server, whose one queued reply is consumed here.
        auto quota = quotaShowing(c.report);
        auto panel = makePanel(*quota);
        ASSERT_EQ(panel->content(), BuiltinBalancePanel::Content::Balance);
        ASSERT_NE(panel->headlineLabel(), nullptr);
        EXPECT_EQ(panel->headlineLabel()->text(), c.headline);
        EXPECT_EQ(panel->breakdownRows(), c.rows);
        EXPECT_NE(panel->refreshButton(), nullptr);
        if (c.notice.isEmpty()) {
            EXPECT_EQ(panel->notice(), nullptr);
            EXPECT_EQ(panel->ownKeyButton(), nullptr);
        } else {
            ASSERT_NE(panel->notice(), nullptr);
            EXPECT_EQ(panel->notice()->text(), c.notice);
            EXPECT_EQ(panel->notice()->isDanger(), c.danger);
            ASSERT_NE(panel->ownKeyButton(), nullptr);
            panel->ownKeyButton()->click();
        }
    }
    // One press each for "used up", "pool used up" and "suspended", the three cases with a notice.
    EXPECT_EQ(ownKeyPresses, 3);
}

TEST_F(BuiltinBalancePanelTest, ANegativePaidBalanceIsShownInTheDangerColour)
{
    // The total is 0 and no suspension flag is set, so the negative paid amount alone has to bring
    // out the colour.
    auto quota = quotaShowing(balanceReport(0, 10, ",\"paid\":{\"granted\":10,\"used\":30,\"remaining\":-20}"));
    auto panel = makePanel(*quota);
    QLabel *paid = panel->breakdownValue(QStringLiteral("已购"));
    ASSERT_NE(paid, nullptr);
    EXPECT_EQ(textColor(paid), DesignTokens::Colors::danger().resolve(currentAppearance()));
    // The headline keeps the normal text colour: the danger colour belongs to the negative row and
    // does not spread to the whole card.
    EXPECT_EQ(textColor(panel->headlineLabel()), DesignTokens::Colors::textPrimary().resolve(currentAppearance()));
}

TEST_F(BuiltinBalancePanelTest, RefreshAsksTheRelayWithTheTokenReadAtThePress)
{
    auto quota = quotaShowing(balanceReport(100, 100));
    auto panel = makePanel(*quota);
    server.enqueue(FakeChatServer::Reply{200, balanceReport(40, 100)});
    panel->refreshButton()->click();
    // The state is already available from the first report, so that condition alone would hold at
    // once. Requiring two requests makes the wait cover the refresh started by the press.
    ASSERT_TRUE(settleUntil([&] { return server.requests().size() == 2 && quota->state().isAvailable(); }));
    // The label is fetched again at each poll and checked for null, because a panel that is not
    // showing a balance may have no headline.
    ASSERT_TRUE(settleUntil([&] { return panel->headlineLabel() && panel->headlineLabel()->text() == "40"; }));
    const FakeChatServer::Request &request = server.requests().last();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.path, QByteArray("/v1/quota"));
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + kBalanceToken.toUtf8());
}

TEST_F(BuiltinBalancePanelTest, ReviewingTheConsentAsksAgainAndRefreshesWhenAccepted)
{
    const QUuid host = QUuid::createUuid();
    // With a host registered, the prompt has a place to appear, and isPresented(host) tells
    // whether it did.
    consent.registerPresentationHost(host);
    auto quota = makeQuota();
    auto panel = makePanel(*quota);
    QCoro::Task<> gating = quota->refresh(kBalanceToken);
    ASSERT_EQ(panel->content(), BuiltinBalancePanel::Content::ConsentRequired);

    // A refusal of this run does not answer the review at once.
    consent.decline();
    panel->consentButton()->click();
    settle();
    EXPECT_TRUE(consent.isPresented(host));
    consent.decline();
    settle();
    EXPECT_EQ(panel->content(), BuiltinBalancePanel::Content::ConsentRequired);
    // Neither the gated refresh nor the two refusals may have reached the relay.
    EXPECT_TRUE(server.requests().isEmpty());

    panel->consentButton()->click();
    settle();
    ASSERT_TRUE(consent.isPresented(host));
    // Queued before accept(), because accepting is what sets off the refresh; nobody presses the
    // refresh button here.
    server.enqueue(FakeChatServer::Reply{200, balanceReport(77, 100)});
    consent.accept();
    ASSERT_TRUE(settleUntil([&] { return panel->content() == BuiltinBalancePanel::Content::Balance; }));
    EXPECT_EQ(panel->headlineLabel()->text(), QStringLiteral("77"));
    // Counts the whole test: the single request is the one that followed the acceptance.
    EXPECT_EQ(server.requests().size(), 1);
    consent.unregisterPresentationHost(host);
}

TEST_F(BuiltinBalancePanelTest, WithoutARelayOnlyTheNotConfiguredNoticeShowsAndNothingIsAsked)
{
    const QString notConfigured =
        QStringLiteral("此版本未配置 Zelvo AI 服务：不读取额度，也不发送任何请求。改用自己的密钥即可使用 AI 功能。");
    // Whatever state the centre was left in, a build without a relay shows the same notice. The centres here do
    // have the fake relay's address, so that anything the panel asked for would reach the server and be counted.
    const auto idle = [this] { return makeQuota(); };
    const auto failed = [this] {
        auto quota = makeQuota();
        QCoro::Task<> failing = quota->refresh(std::optional<QString>());
        return quota;
    };
    const auto gated = [this] {
        auto quota = makeQuota();
        QCoro::Task<> gating = quota->refresh(kBalanceToken);
        return quota;
    };
    const struct
    {
        const char *name;
        // The three lambdas have distinct types, and std::function lets them share one table.
        std::function<std::unique_ptr<BuiltinAIQuotaCenter>()> make;
    } cases[] = {{"idle", idle}, {"failed", failed}, {"consent required", gated}};
    // The host is registered so that the check for no prompt means something: a consent question
    // would have somewhere to show up.
    const QUuid host = QUuid::createUuid();
    consent.registerPresentationHost(host);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto quota = c.make();
        // Read after the centre has been brought into its state, so the later comparison covers
        // only what the panel itself causes.
        const qint64 generation = quota->generation();
        auto panel = makePanel(*quota, false);
        EXPECT_EQ(panel->content(), BuiltinBalancePanel::Content::NotConfigured);
        ASSERT_NE(panel->notice(), nullptr);
        EXPECT_EQ(panel->notice()->text(), notConfigured);
        EXPECT_FALSE(panel->notice()->isDanger());
        EXPECT_EQ(panel->refreshButton(), nullptr);
        EXPECT_EQ(panel->consentButton(), nullptr);
        EXPECT_EQ(panel->messageLabel(), nullptr);
        // The word comes from the failure line, so finding it in any label would mean that a
        // failed state shows through the notice.
        for (const QLabel *label : panel->findChildren<QLabel *>())
            EXPECT_FALSE(label->text().contains(QStringLiteral("暂时"))) << label->text().toStdString();
        ASSERT_NE(panel->ownKeyButton(), nullptr);
        EXPECT_EQ(panel->ownKeyButton()->text(), QStringLiteral("改用自己的密钥"));

        // The panel's own actions ask for nothing either: no refresh, no consent prompt.
        panel->refresh();
        // Both actions are called directly because their buttons do not exist in this state.
        panel->reviewConsent();
        NamedPools::drain();
        settle();
        // The generation shows that no refresh was started in the centre, even one that would have
        // ended before sending a request.
        EXPECT_EQ(quota->generation(), generation);
        EXPECT_FALSE(consent.isPresented(host));
        EXPECT_TRUE(server.requests().isEmpty());
    }
    consent.unregisterPresentationHost(host);
}

TEST_F(BuiltinBalancePanelTest, TheTabsPanelLeavesForTheOwnKeyWhenThisBuildHasNoRelay)
{
    auto quota = makeQuota();
    // Stored before the view is built, so that the switch to the own key is a real change from
    // "zelvo" to "byok".
    preferences.setValue(QStringLiteral("ai.service.mode"), QStringLiteral("zelvo"));
    SettingsContext context;
    context.preferences = &preferences;
    ModelSettingsServices services = ModelSettingsServices::inert(preferences, std::make_shared<InMemorySecretStore>());
    services.quotaCenter = quota.get();
    services.relayConfigured = false;
    // Declared after the centre and the context it refers to, so it is destroyed before them.
    ModelSettingsView tab(context, std::move(services));
    tab.resize(480, 900);
    // This panel was created by the view, so the press below runs the view's own handler and not
    // the fixture's counter.
    auto *panel = tab.findChild<BuiltinBalancePanel *>();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->content(), BuiltinBalancePanel::Content::NotConfigured);
    ASSERT_NE(panel->ownKeyButton(), nullptr);
    panel->ownKeyButton()->click();
    settle();
    EXPECT_EQ(tab.serviceMode(), AIServiceMode::Byok);
    EXPECT_EQ(preferences.stringValue(QStringLiteral("ai.service.mode")), QStringLiteral("byok"));
    // Still zero after building the view, showing the panel and switching modes: none of these
    // refreshed the centre.
    EXPECT_EQ(quota->generation(), 0);
}

// Pictures for looking at: the panel in each state, light and dark, kept only with ZELVO_SCREENSHOT_DIR set
// (tools/balance_screenshots.sh).
TEST_F(BuiltinBalancePanelTest, Screenshots)
{
    const QString out = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
    // An unset variable reads as an empty string, so an ordinary run reports this test as skipped
    // and writes no files.
    if (out.isEmpty())
        GTEST_SKIP() << "ZELVO_SCREENSHOT_DIR is not set";
    QDir().mkpath(out);
    const QByteArray buckets = balanceReport(1030, 1100, ",\"gift\":{\"granted\":100,\"used\":70,\"remaining\":30},"
                                                         "\"paid\":{\"granted\":1000,\"used\":0,\"remaining\":1000}");
    const QByteArray usedUp = balanceReport(0, 100).replace("\"exhausted\":false", "\"exhausted\":true");
    const QByteArray suspended = balanceReport(
        500, 1000, ",\"bannedUntilTopup\":true,\"paid\":{\"granted\":10,\"used\":30,\"remaining\":-20}");
    for (const bool dark : {false, true}) {
        // Set before the panels are made and in force for one pass, so colours resolved while
        // building and painting agree.
        ScopedAppearance appearance(dark);
        // Renders one panel inside a padded frame and saves it under a name such as
        // balance-buckets-dark.png.
        const auto shoot = [&](BuiltinAIQuotaCenter &quota, const QString &name, bool relay = true) {
            QWidget frame;
            frame.setAutoFillBackground(true);
            QPalette palette = frame.palette();
            palette.setColor(QPalette::Window, DesignTokens::Colors::panelBackground().resolve(currentAppearance()));
            frame.setPalette(palette);
            // The frame becomes the panel's parent while the unique_ptr still owns it. Since the
            // panel is declared after the frame, it is deleted first and leaves the parent's child
            // list; in the opposite order it would be deleted twice.
            auto panel = makePanel(quota, relay);
            panel->setParent(&frame);
            panel->move(12, 12);
            panel->setFixedWidth(424);
            // The width is fixed first so that the height follows from the text wrapped at 424.
            // Margins of 12 on each side then give the frame's 448 and the 24 added to the height.
            panel->adjustSize();
            frame.resize(448, panel->height() + 24);
            frame.show();
            settle();
            frame.grab().save(QDir(out).filePath(
                QStringLiteral("balance-%1-%2.png").arg(name, dark ? QLatin1String("dark") : QLatin1String("light"))));
        };
        for (const auto &[report, name] : {std::pair{buckets, "buckets"}, std::pair{usedUp, "usedup"},
                                           std::pair{suspended, "suspended"}}) {
            auto quota = quotaShowing(report);
            shoot(*quota, QString::fromLatin1(name));
        }
        // quotaShowing() left consent accepted, so it has to be withdrawn before the consent
        // picture. The next pass through the loop sets it again.
        preferences.remove(BuiltinAIConsentCenter::kDefaultsKey);
        auto gated = makeQuota();
        QCoro::Task<> gating = gated->refresh(kBalanceToken);
        shoot(*gated, QStringLiteral("consent"));
        auto failing = makeQuota();
        QCoro::Task<> failed = failing->refresh(std::optional<QString>());
        shoot(*failing, QStringLiteral("failed"));
        // The one place where centre and panel both lack a relay. No refresh is needed, as the
        // panel's flag is enough to select the notice.
        auto noRelay = makeQuota(false);
        shoot(*noRelay, QStringLiteral("notconfigured"), false);
    }
}

} // namespace
} // namespace zelvo::test
