/*
 * Tests the consent prompt for the built-in AI from request to answer. A test starts a request on
 * the centre, and the task stays suspended while the centre has one of its registered host windows
 * show the sheet. A button, a key, closing the sheet or a stop request ends the wait, and the
 * answer lands in an optional that was empty until then. Hosts register when shown and leave when
 * hidden or destroyed, and the prompt moves between them without being answered. Events are
 * settled after most steps, because the sheet and the suspended tasks move on through the event
 * loop.
 */
#include "app/window/builtin_ai_consent_presenter.h"
#include "app/window/builtin_ai_consent_view.h"
#include "app/window/handoff_notice.h"
#include "app/window/design_button.h"
#include "app/window/session_window.h"
#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/base/preferences.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/temp_dir.h"

#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stop_token>

namespace zelvo::test {
namespace {

/// Asks the centre and keeps the answer; the task stays suspended until the centre answers.
QCoro::Task<> consentAsk(BuiltinAIConsentCenter &center, std::optional<bool> &answer, std::stop_token stop = {})
{
    // The centre and the answer are held by reference, so both must live until the request ends.
    // The default stop token belongs to no source and therefore never cancels.
    QCoro::Task<bool> asking = center.requestConsent(stop);
    answer = co_await asking;
}

/// A window of its own that hosts the prompt, as the session and settings windows do.
struct ConsentHostWindow
{
    explicit ConsentHostWindow(BuiltinAIConsentCenter &center)
    {
        window = std::make_unique<QWidget>();
        window->resize(640, 480);
        BuiltinAIConsentSheetActions actions;
        actions.privacyURL = QUrl(QStringLiteral("https://example.invalid/zh/privacy"));
        // Reads `opens` at the time of the call, so a test can let the first link open and the
        // next one fail on the same sheet.
        actions.openURL = [this](const QUrl &url) {
            opened.append(url);
            return opens;
        };
        actions.chooseModelsTab = [this] { calls.append(QStringLiteral("chooseModelsTab")); };
        actions.openSettings = [this] { calls.append(QStringLiteral("openSettings")); };
        // The random id lets the centre tell two host windows apart.
        presenter = new BuiltinAIConsentPresenter(*window, QUuid::createUuid(), center, std::move(actions));
    }
    // Tells the presenter by hand what a session window reports through its signals. The settling
    // afterwards lets a waiting prompt appear.
    void show()
    {
        window->show();
        presenter->hostShown();
        settle();
    }
    void hide()
    {
        window->hide();
        presenter->hostHidden();
        settle();
    }
    // Null while this window is not the one showing the prompt, so callers check it before they
    // use it.
    BuiltinAIConsentView *sheet() const { return presenter->sheet(); }

    std::unique_ptr<QWidget> window;
    BuiltinAIConsentPresenter *presenter = nullptr;
    QStringList calls;
    QList<QUrl> opened;
    bool opens = true;
};

// Each test gets its own centre with its own preferences file, so no stored answer passes from one
// test to another.
class BuiltinAIConsentSheetTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Nothing may be left waiting when the centre goes.
        center->decline();
        // Lets the requests that were just declined resume and finish while the centre still
        // exists.
        settle();
    }

    // The order of these members matters, as they are destroyed in reverse: the centre goes first,
    // then the counter its hook writes to, the preferences it points at and last the folder
    // holding their file.
    TempDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
    int acceptHookRuns = 0;
    std::unique_ptr<BuiltinAIConsentCenter> center = std::make_unique<BuiltinAIConsentCenter>(
        &preferences, false, [this] { ++acceptHookRuns; });
};

TEST_F(BuiltinAIConsentSheetTest, EachButtonAnswersEveryWaitingRequest)
{
    enum class Choice { Decline, OwnKey, Accept };
    struct Case
    {
        Choice choice;
        bool answer;
        QStringList calls;
    };
    const Case cases[] = {
        {Choice::Decline, false, {}},
        {Choice::OwnKey, false, {QStringLiteral("chooseModelsTab"), QStringLiteral("openSettings")}},
        {Choice::Accept, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.choice));
        // An acceptance is kept in the preferences and a decline in the centre, so both are
        // cleared to start each case unanswered.
        preferences.remove(BuiltinAIConsentCenter::kDefaultsKey);
        center->forgetDecline();
        ConsentHostWindow host(*center);
        host.show();
        std::optional<bool> first;
        std::optional<bool> second;
        // Two requests wait at once. They share one sheet, and a single click has to answer both.
        QCoro::Task<> asking = consentAsk(*center, first);
        QCoro::Task<> askingAgain = consentAsk(*center, second);
        settle();
        ASSERT_NE(host.sheet(), nullptr);
        EXPECT_TRUE(host.sheet()->isVisible());
        EXPECT_EQ(host.sheet()->windowModality(), Qt::WindowModal);
        EXPECT_EQ(host.sheet()->width(), BuiltinAIConsentView::sheetWidth);
        switch (c.choice) {
        case Choice::Decline:
            host.sheet()->declineButton()->click();
            break;
        case Choice::OwnKey:
            host.sheet()->ownKeyButton()->click();
            break;
        case Choice::Accept:
            host.sheet()->acceptButton()->click();
            break;
        }
        settle();
        // An empty optional equals neither true nor false, so a request that was left unanswered
        // fails here even when false is expected.
        EXPECT_EQ(first, c.answer);
        EXPECT_EQ(second, c.answer);
        EXPECT_EQ(host.sheet(), nullptr);
        EXPECT_FALSE(center->isPresented());
        // The lists are compared in order: choosing an own key must select the models tab before
        // it opens the settings.
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(center->hasAccepted(), c.answer);
        // Using an own key also counts as a decline for this session, although it leads on to the
        // settings.
        EXPECT_EQ(center->hasDeclinedThisSession(), !c.answer);
    }
    // One of the three cases accepts, and it had two requests waiting, so the hook runs once per
    // choice and not once per request.
    EXPECT_EQ(acceptHookRuns, 1);
}

TEST_F(BuiltinAIConsentSheetTest, ReturnAcceptsAndEscapeDeclines)
{
    struct Case
    {
        Qt::Key key;
        bool answer;
    };
    // Return belongs to the agree button even while another button has the focus; Escape dismisses the sheet,
    // which declines as closing it does.
    const Case cases[] = {{Qt::Key_Return, true}, {Qt::Key_Escape, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.key));
        // The Return case accepts first. Without this, its stored acceptance would still be there
        // when the Escape case begins.
        preferences.remove(BuiltinAIConsentCenter::kDefaultsKey);
        center->forgetDecline();
        ConsentHostWindow host(*center);
        host.show();
        std::optional<bool> answer;
        std::optional<bool> second;
        QCoro::Task<> asking = consentAsk(*center, answer);
        QCoro::Task<> askingAgain = consentAsk(*center, second);
        settle();
        ASSERT_NE(host.sheet(), nullptr);
        // Puts the focus on the button with the opposite answer, so Return would give false if the
        // focus decided.
        host.sheet()->declineButton()->setFocus();
        QTest::keyClick(host.sheet(), c.key);
        settle();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(second, c.answer);
        EXPECT_EQ(host.sheet(), nullptr);
        EXPECT_FALSE(center->isPresented());
        EXPECT_EQ(center->hasAccepted(), c.answer);
        EXPECT_EQ(center->hasDeclinedThisSession(), !c.answer);
    }
}

TEST_F(BuiltinAIConsentSheetTest, ClosingTheSheetsWindowDeclines)
{
    ConsentHostWindow host(*center);
    host.show();
    std::optional<bool> answer;
    QCoro::Task<> asking = consentAsk(*center, answer);
    settle();
    ASSERT_NE(host.sheet(), nullptr);
    host.sheet()->close();
    settle();
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(center->hasDeclinedThisSession());
    EXPECT_FALSE(center->hasAccepted());
    EXPECT_EQ(host.sheet(), nullptr);
}

TEST_F(BuiltinAIConsentSheetTest, CancellingTheLastWaiterClosesTheSheetWithoutAChoice)
{
    ConsentHostWindow host(*center);
    host.show();
    std::optional<bool> answer;
    std::stop_source stop;
    QCoro::Task<> asking = consentAsk(*center, answer, stop.get_token());
    settle();
    ASSERT_NE(host.sheet(), nullptr);
    // The request ends with false, as after a decline, but the user chose nothing. The checks
    // below make sure that neither a decline nor an acceptance is recorded.
    stop.request_stop();
    settle();
    EXPECT_EQ(answer, false);
    EXPECT_EQ(host.sheet(), nullptr);
    EXPECT_FALSE(center->hasDeclinedThisSession());
    EXPECT_FALSE(center->hasAccepted());
}

TEST_F(BuiltinAIConsentSheetTest, ThePrivacyLinkOpensThePolicyPage)
{
    ConsentHostWindow host(*center);
    host.show();
    std::optional<bool> answer;
    QCoro::Task<> asking = consentAsk(*center, answer);
    settle();
    ASSERT_NE(host.sheet(), nullptr);
    // Emits the label's signal directly, without having to find the link's place in the text. The
    // argument is a plain word; the address opened comes from the host's actions.
    Q_EMIT host.sheet()->privacyLink()->linkActivated(QStringLiteral("privacy"));
    EXPECT_EQ(host.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/zh/privacy"))});
    // Reading the policy is not an answer, so the sheet stays. No notice is shown either, because
    // the opener returned true.
    EXPECT_NE(host.sheet(), nullptr);
    EXPECT_EQ(HandoffNotice::of(host.sheet()), nullptr);

    // Without a browser the sheet says so, with the address to copy.
    host.opens = false;
    Q_EMIT host.sheet()->privacyLink()->linkActivated(QStringLiteral("privacy"));
    settle();
    const HandoffNotice *notice = HandoffNotice::of(host.sheet());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->target(), QStringLiteral("https://example.invalid/zh/privacy"));
    EXPECT_TRUE(notice->isVisible());
    // Answered while the answer's place is still there.
    center->decline();
    settle();
    EXPECT_EQ(answer, false);
}

TEST_F(BuiltinAIConsentSheetTest, TheSheetShowsInExactlyOneOfTwoWindows)
{
    ConsentHostWindow first(*center);
    ConsentHostWindow second(*center);
    first.show();
    second.show();
    std::optional<bool> answer;
    QCoro::Task<> asking = consentAsk(*center, answer);
    settle();
    // The most recently registered window shows it.
    EXPECT_EQ(first.sheet(), nullptr);
    ASSERT_NE(second.sheet(), nullptr);
    EXPECT_EQ(second.sheet()->parentWidget(), second.window.get());

    // A window shown again does not take the prompt from the one that shows it.
    first.hide();
    // The first window has now registered later than the second. Being the latest counts when a
    // prompt needs a window, not while another already shows it.
    first.show();
    EXPECT_EQ(first.sheet(), nullptr);
    EXPECT_NE(second.sheet(), nullptr);

    // The showing window goes: the prompt moves to the other, still waiting.
    second.hide();
    EXPECT_EQ(second.sheet(), nullptr);
    ASSERT_NE(first.sheet(), nullptr);
    // Checks that the optional is still empty, not that the answer is false: moving the prompt
    // must not answer it.
    EXPECT_FALSE(answer);
    EXPECT_FALSE(center->hasDeclinedThisSession());

    first.sheet()->acceptButton()->click();
    settle();
    EXPECT_EQ(answer, true);
    EXPECT_EQ(first.sheet(), nullptr);
    EXPECT_EQ(second.sheet(), nullptr);
}

TEST_F(BuiltinAIConsentSheetTest, AHostGoingAwayUnregistersAndTheNextWindowTakesThePrompt)
{
    std::optional<bool> answer;
    // Lives outside the inner block, so that the request can start there and go on waiting after
    // its window is destroyed.
    std::optional<QCoro::Task<>> asking;
    {
        ConsentHostWindow only(*center);
        only.show();
        asking.emplace(consentAsk(*center, answer));
        settle();
        ASSERT_NE(only.sheet(), nullptr);
    }
    settle();
    // Destroying the window without hiding it first must also unregister it. The prompt stays
    // presented with no window to show it, and the request waits on.
    EXPECT_TRUE(center->presentationHosts().isEmpty());
    EXPECT_TRUE(center->isPresented());
    EXPECT_FALSE(answer);

    ConsentHostWindow later(*center);
    later.show();
    ASSERT_NE(later.sheet(), nullptr);
    later.sheet()->declineButton()->click();
    settle();
    EXPECT_EQ(answer, false);
}

TEST_F(BuiltinAIConsentSheetTest, TheSheetKeepsItsWidthAndWrapsTheTextsInEveryLanguage)
{
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english);
        // Set before the sheet is built, so that its labels are made in this language.
        ScopedKitTexts texts({english ? QStringLiteral("en-US") : QStringLiteral("zh-Hans-CN")});
        BuiltinAIConsentView sheet(*center, {});
        sheet.show();
        settle();
        EXPECT_EQ(sheet.width(), BuiltinAIConsentView::sheetWidth);
        auto *body = sheet.findChild<QLabel *>(QStringLiteral("builtinAIConsent.body"));
        auto *storage = sheet.findChild<QLabel *>(QStringLiteral("builtinAIConsent.storage"));
        ASSERT_TRUE(body && storage);
        for (QLabel *label : {body, storage}) {
            EXPECT_TRUE(label->wordWrap());
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            // Never cut: as tall as its wrapped text needs, and more than one line of it.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            // Guards against a single line that merely fits: with a line height of 20 the label
            // must be taller than 30, which takes at least two lines.
            EXPECT_GT(label->height(), label->fontMetrics().height() * 3 / 2);
            EXPECT_LE(label->geometry().right(), sheet.width() - 16);
        }
        // Compares two truth values: in Chinese the body must equal this sentence, and in English
        // it must differ from it.
        EXPECT_EQ(english, body->text() != QStringLiteral("你主动使用 AI 功能时，相关文件内容、文件名或指令会经 Zelvo 中转发送给模型服务商处理。"));
        sheet.closeQuietly();
    }
}

/// The smallest model a session window opens with: no space.
class ConsentSessionWindowModel final : public SessionWindowModel
{
public:
    std::shared_ptr<SessionCoordinator> coordinator() const override { return nullptr; }
    std::optional<QString> editingWorkspaceID() const override { return std::nullopt; }
    void setEditingWorkspaceID(const std::optional<QString> &) override {}
    std::shared_ptr<ThumbnailCache> thumbnailCache() const override { return nullptr; }
    void newWorkspace(const QString &) override {}
};

TEST_F(BuiltinAIConsentSheetTest, TheSessionWindowRegistersWhileShown)
{
    // Declared before the window that refers to it, so it is destroyed after it.
    ConsentSessionWindowModel model;
    SessionWindow window(model);
    auto *presenter = new BuiltinAIConsentPresenter(window, window.hostId(), *center, {});
    // The window announces showing and hiding through signals, and these connections turn them
    // into registration with the centre. Without them the presenter would not learn that the
    // window is shown.
    QObject::connect(&window, &SessionWindow::presentationHostShown, presenter, &BuiltinAIConsentPresenter::hostShown);
    QObject::connect(&window, &SessionWindow::presentationHostHidden, presenter,
                     &BuiltinAIConsentPresenter::hostHidden);
    const QUuid host = window.hostId();
    EXPECT_FALSE(host.isNull());
    EXPECT_TRUE(center->presentationHosts().isEmpty());
    window.resize(800, 600);
    window.show();
    settle();
    EXPECT_EQ(center->presentationHosts(), QList<QUuid>{host});
    std::optional<bool> answer;
    QCoro::Task<> asking = consentAsk(*center, answer);
    settle();
    // Asks about this one host; the call without an argument asks whether the prompt is up at all.
    EXPECT_TRUE(center->isPresented(host));
    ASSERT_NE(presenter->sheet(), nullptr);
    window.hide();
    settle();
    EXPECT_TRUE(center->presentationHosts().isEmpty());
    EXPECT_EQ(presenter->sheet(), nullptr);
    // The id does not change when the window hides, so showing it again would register the same
    // host.
    EXPECT_EQ(window.hostId(), host);
}

} // namespace
} // namespace zelvo::test
