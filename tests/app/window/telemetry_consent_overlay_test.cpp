// The first-run consent card: shown after the welcome until the prompt is answered, its texts, boxes that start from
// the stored choices, continuing by the button or Return, the privacy link, and its pictures in light and dark, in
// Chinese and English.

#include "app/window/session_window.h"
#include "app/window/telemetry_consent_overlay.h"
#include "app/window/welcome_overlay.h"
#include "tests/app/window/session_window_screenshot_fixture.h"
#include "tests/app/window/visible_texts.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/golden_image.h"
#include "tests/support/source_folder.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>

namespace zelvo::test {
namespace {

// Tests the consent card both inside a session window and alone on a plain widget. In the window,
// this in-memory model answers from its fields: the card appears while welcome is true and
// promptSeen is false, and its button ends in completeTelemetryConsent(), which sets promptSeen
// and so lets the window drop the card. On a plain widget the test passes its own callbacks and
// starting choices to the card, and nothing removes it. Changes to the model's fields and to the
// card show up in the widgets after settle(), so the checks come after that call.
class ConsentWindowModel final : public SessionWindowModel
{
public:
    std::shared_ptr<SessionCoordinator> coordinator() const override { return open; }
    std::optional<QString> editingWorkspaceID() const override { return {}; }
    void setEditingWorkspaceID(const std::optional<QString> &) override {}
    std::shared_ptr<ThumbnailCache> thumbnailCache() const override { return thumbnails; }
    void newWorkspace(const QString &) override {}
    bool welcomeSeen() const override { return welcome; }
    void startOnboarding() override { welcome = true; }
    void skipOnboarding() override { welcome = true; }
    bool telemetryPromptSeen() const override { return promptSeen; }
    bool storedShareCrashDiagnostics() const override { return storedCrash; }
    bool storedShareUsageStatistics() const override { return storedUsage; }
    // Each answer is appended, so a test sees how often the card answered as well as what it said.
    // The stored choices follow the answer, and promptSeen is what keeps the card from coming
    // back.
    void completeTelemetryConsent(bool crash, bool usage) override
    {
        choices.append({crash, usage});
        storedCrash = crash;
        storedUsage = usage;
        promptSeen = true;
    }
    void openPrivacyPolicy() override { ++privacyOpened; }

    std::shared_ptr<SessionCoordinator> open;
    std::shared_ptr<ThumbnailCache> thumbnails;
    // True by default, so that a window goes straight to the consent card; the test of the order
    // between the two sets it to false.
    bool welcome = true;
    bool promptSeen = false;
    bool storedCrash = false;
    bool storedUsage = false;
    // One pair for each answer, crash reports first and usage statistics second.
    QList<std::pair<bool, bool>> choices;
    int privacyOpened = 0;
};

using TelemetryConsentOverlayTest = SessionWindowScreenshotFixture;

TEST_F(TelemetryConsentOverlayTest, FollowsTheWelcomeInTheSameWindowAndGoesOnceAnswered)
{
    ConsentWindowModel model;
    model.thumbnails = thumbnails;
    // Now both the welcome and the prompt are unanswered, and the checks below show that the
    // welcome goes first and alone.
    model.welcome = false;
    SessionWindow window(model);
    window.resize(1000, 700);
    window.show();
    settle();
    ASSERT_NE(window.welcomeOverlay(), nullptr);
    EXPECT_EQ(window.telemetryConsentOverlay(), nullptr);

    window.welcomeOverlay()->startButton()->click();
    settle();
    EXPECT_EQ(window.welcomeOverlay(), nullptr);
    // QPointer turns null when its widget is destroyed, so the later comparison with null proves
    // that the card was deleted and not merely hidden.
    QPointer<TelemetryConsentOverlay> card = window.telemetryConsentOverlay();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->geometry(), window.rect());

    // The scrim does not dismiss it.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_NE(window.telemetryConsentOverlay(), nullptr);

    // Found by its object name and not through continueButton(), which also checks that the button
    // carries that name.
    card->findChild<QPushButton *>(QString::fromLatin1(TelemetryConsentOverlay::continueIdentifier))->click();
    settle();
    EXPECT_EQ(card, nullptr);
    EXPECT_EQ(window.telemetryConsentOverlay(), nullptr);
    // Exactly one answer, with both values false because neither box was touched. The click on the
    // scrim must not have added another.
    EXPECT_EQ(model.choices, (QList<std::pair<bool, bool>>{{false, false}}));
    // A further refresh asks the model again, and the card must stay away because promptSeen is
    // now true.
    window.refresh();
    settle();
    EXPECT_EQ(window.telemetryConsentOverlay(), nullptr);
}

TEST_F(TelemetryConsentOverlayTest, TheBoxesStartFromTheStoredChoicesSoContinuingKeepsThem)
{
    struct Case
    {
        const char *label;
        bool storedCrash;
        bool storedUsage;
    };
    // All four combinations. The two mixed ones matter most, as they would fail if the boxes or
    // the callback's arguments were swapped.
    const Case cases[] = {
        {"a new user", false, false},
        {"crash reports turned on in Settings first", true, false},
        {"usage statistics turned on in Settings first", false, true},
        {"both turned on first", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A new model and window for each case, so choices holds only this case's answer and
        // promptSeen starts as false.
        ConsentWindowModel model;
        model.thumbnails = thumbnails;
        model.storedCrash = c.storedCrash;
        model.storedUsage = c.storedUsage;
        SessionWindow window(model);
        window.resize(1000, 700);
        window.show();
        settle();
        TelemetryConsentOverlay *card = window.telemetryConsentOverlay();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->crashBox()->isChecked(), c.storedCrash);
        EXPECT_EQ(card->usageBox()->isChecked(), c.storedUsage);
        card->continueButton()->click();
        settle();
        // Continuing without touching a box hands back the stored pair: with only crash reports
        // on, the single answer is {true, false}.
        EXPECT_EQ(model.choices, (QList<std::pair<bool, bool>>{{c.storedCrash, c.storedUsage}}));
    }
}

TEST_F(TelemetryConsentOverlayTest, ReturnContinuesWithTheChosenBoxesAndThePrivacyLinkChangesNothing)
{
    QList<std::pair<bool, bool>> choices;
    QWidget host;
    host.resize(1000, 700);
    int opened = 0;
    // The two false values are the starting states of the crash and usage boxes. The host owns the
    // card through the parent argument, so the test does not delete it.
    auto *card = new TelemetryConsentOverlay([&](bool crash, bool usage) { choices.append({crash, usage}); }, false,
                                             false, [&] { ++opened; }, &host);
    host.show();
    settle();
    // Only the usage row: a click anywhere on the row toggles its box.
    QWidget *usageRow = card->findChild<QWidget *>(QString::fromLatin1(TelemetryConsentOverlay::usageIdentifier));
    ASSERT_NE(usageRow, nullptr);
    // Clicks 20 pixels from the right edge at half height: in a row 400 wide and 60 high that is
    // the point (380, 30).
    QTest::mouseClick(usageRow, Qt::LeftButton, {}, QPoint(usageRow->width() - 20, usageRow->height() / 2));
    EXPECT_TRUE(card->usageBox()->isChecked());

    // The link only runs its own callback; the checks after it show that both boxes kept their
    // state and no answer was given.
    card->privacyLink()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(card->crashBox()->isChecked());
    EXPECT_TRUE(card->usageBox()->isChecked());
    EXPECT_TRUE(choices.isEmpty());

    // Qt reports the main Return key and the keypad's Enter as two different keys, so both are
    // tried.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // The box holds the focus, so this also shows that the key still reaches the card from
        // there.
        card->usageBox()->setFocus();
        QTest::keyClick(card->usageBox(), key);
    }
    // One answer for each key, and both are the same, so neither key press toggled the focused box
    // on its way.
    EXPECT_EQ(choices, (QList<std::pair<bool, bool>>{{false, true}, {false, true}}));
    // The card does not hide itself: the host decides.
    EXPECT_TRUE(card->isVisible());
}

TEST_F(TelemetryConsentOverlayTest, TextsAreThePromptsOwnAndWrapInsideTheCard)
{
    // Chosen before the card is built and kept until the test ends, since the card takes its texts
    // from the current language.
    const auto texts = ScopedKitTexts::chinese();
    QWidget host;
    host.resize(900, 600);
    auto *card = new TelemetryConsentOverlay([](bool, bool) {}, false, false, {}, &host);
    host.show();
    settle();
    // These are the static text functions; the label and button checks further down look at the
    // widgets themselves.
    const struct
    {
        QString actual;
        const char *expected;
    } cases[] = {
        {TelemetryConsentOverlay::titleText(), "帮助改进 Zelvo"},
        {TelemetryConsentOverlay::subtitleText(), "两项都默认关闭，随时可在「设置 › 通用 › 隐私」更改。"},
        {TelemetryConsentOverlay::crashTitleText(), "发送崩溃报告"},
        {TelemetryConsentOverlay::crashDetailText(),
         "崩溃后把系统生成的诊断报告发送到我们自己的服务器，不经第三方；不含文件名、路径或个人信息。"},
        {TelemetryConsentOverlay::usageTitleText(), "发送匿名使用数据"},
        {TelemetryConsentOverlay::usageDetailText(),
         "只记录五类功能事件（如「新建了空间」）和 app 版本、系统版本等基础信息，经 Zelvo Analytics（欧盟）匿名处理；"
         "不含文件名、路径或任何输入内容。"},
        {TelemetryConsentOverlay::privacyText(), "隐私政策"},
        {TelemetryConsentOverlay::continueText(), "确认·继续"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
    EXPECT_EQ(card->continueButton()->text(), QString::fromUtf8("确认·继续"));
    EXPECT_EQ(card->card()->width(), TelemetryConsentOverlay::cardWidth);
    for (QLabel *label : card->card()->findChildren<QLabel *>()) {
        SCOPED_TRACE(label->text().toStdString());
        // With plain text, any markup characters in a translation are shown as they are and not
        // interpreted.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // A label may sit inside a row, where its own position is relative to that row, so its
        // corner is mapped into the card before the rectangles are compared.
        const QRect inCard(label->mapTo(card->card(), QPoint(0, 0)), label->size());
        EXPECT_TRUE(card->card()->rect().contains(inCard));
        // heightForWidth() is the height the text needs at the label's present width. A label that
        // needs 48 pixels but got 32 would cut off its last line and fail here.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
    for (const char *row : {TelemetryConsentOverlay::crashIdentifier, TelemetryConsentOverlay::usageIdentifier})
        EXPECT_NE(card->findChild<QWidget *>(QString::fromLatin1(row)), nullptr) << row;
}

TEST_F(TelemetryConsentOverlayTest, PicturesInLightAndDarkInChineseAndEnglish)
{
    for (const bool english : {false, true}) {
        // Held for both appearances of one language; the previous language's object is gone before
        // the next one is made.
        const auto texts = english ? ScopedKitTexts::english() : ScopedKitTexts::chinese();
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(english ? "English, " : "Chinese, ") + (dark ? "dark" : "light"));
            // Set before the widgets exist, so they are built and painted in this appearance.
            const ScopedAppearance appearance(dark);
            QWidget host;
            host.resize(640, 520);
            // One box starts clear and the other checked, so each picture shows both states.
            auto *card = new TelemetryConsentOverlay([](bool, bool) {}, false, true, {}, &host);
            host.show();
            // Also the golden file's name. Only English adds a part: the dark pictures are
            // telemetry_consent_dark for Chinese and telemetry_consent_en_dark for English.
            const QString name = QStringLiteral("telemetry_consent_") + (english ? QStringLiteral("en_") : QString())
                + (dark ? QStringLiteral("dark") : QStringLiteral("light"));
            const QImage picture = shoot(host, name);
            // A Chinese text still visible under English is one that was not translated; the
            // failure lists it with the kind of widget that shows it.
            if (english)
                EXPECT_EQ(visibleHanTexts(card), QStringList());
            // The crop reaches 24 pixels beyond the card on each side, 48 more in width and
            // height, so the card's edge and its nearest surroundings are compared too.
            EXPECT_TRUE(matchesGoldenImage(picture.copy(card->card()->geometry().adjusted(-24, -24, 24, 24)),
                                           sourceFilePath(QStringLiteral("tests/app/window/golden/") + name
                                                          + QStringLiteral(".png"))));
        }
    }
}

} // namespace
} // namespace zelvo::test
