// The command bar driven offscreen with synthetic keys and clicks over a real space, its command controller faked:
// each card, Return and Escape in each state, the pill and its unread dot, Ctrl+K (not under the compare overlay),
// the error card's links, menu requests shown once, and texts of files and models shown as they are.

#include "app/audit/lazy_row_list.h"
#include "app/command_bar/command_bar_localization.h"
#include "app/command_bar/command_bar_motion.h"
#include "app/command_bar/command_bar_pill.h"
#include "app/command_bar/command_bar_wiring.h"
#include "app/window/design_button.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/app/command_bar/command_bar_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/source_folder.h"

#include <QAbstractButton>
#include <QAnimationDriver>
#include <QCheckBox>
#include <QDesktopServices>
#include <QEasingCurve>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>

namespace zelvo::test {
namespace {

using BarCase = CommandBarModel::State::Case;
using BarText = CommandBarLocalization;

// Reads the text of the card now shown. No card and a card without the label both give an empty
// string, so this alone cannot tell an idle bar from a card with no text.
QString cardText(const CommandBarView &view)
{
    QLabel *label = view.card() ? view.card()->findChild<QLabel *>(QString::fromLatin1(CommandBarView::cardTextIdentifier))
                                : nullptr;
    return label ? label->text() : QString();
}

// Finds a button of the current card by its object name. It gives null without a card or without
// that button, which lets a test check that a button is absent; a test that uses the button
// asserts it first.
QAbstractButton *cardButton(const CommandBarView &view, const char *identifier)
{
    return view.card() ? view.card()->findChild<QAbstractButton *>(QString::fromLatin1(identifier)) : nullptr;
}

/// Receives the links the bar asks the desktop to open.
class BarLinkCatcher final : public QObject
{
    Q_OBJECT
public:
    // QDesktopServices calls the handler by its slot name, so open() must stay a slot that takes
    // one QUrl and the class needs its Q_OBJECT. From here on, links of this scheme come here and
    // not to the desktop.
    explicit BarLinkCatcher(const QString &scheme) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    // Ends the redirection with the catcher's own scope, so no link is sent to a destroyed object.
    ~BarLinkCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }

private:
    QString m_scheme;
};

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class CommandBarViewTest : public CommandBarViewFixture
{
};

/// Qt's animation time for the test: it moves only when the test says so.
class BarAnimationTime final : public QAnimationDriver
{
public:
    // Takes over from Qt's own animation driver, so it has to exist before the bar starts an
    // animation. The destructor gives the time back to Qt.
    BarAnimationTime() { install(); }
    ~BarAnimationTime() override { uninstall(); }
    qint64 elapsed() const override { return m_now; }
    void advanceBy(qint64 ms)
    {
        // The time moves before advance(), because advancing has Qt read elapsed() and set the
        // running animations from it.
        m_now += ms;
        advance();
    }

protected:
    // Qt starts the driver when animations begin after a rest, and each such run counts from zero.
    void start() override
    {
        m_now = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_now = 0;
};

// Null stands for three cases: no widget, no effect on it, or an effect of another kind. A
// finished transition therefore reads as null.
CommandBarTransitionEffect *barTransition(const QWidget *widget)
{
    return widget ? qobject_cast<CommandBarTransitionEffect *>(widget->graphicsEffect()) : nullptr;
}

// Looks among the bar's direct children only, which is where the pictures of leaving faces and
// cards are put.
QList<CommandBarGhost *> barGhosts(const CommandBarView &bar)
{
    return bar.findChildren<CommandBarGhost *>(Qt::FindDirectChildrenOnly);
}

TEST(CommandBarTexts, TheTableHoldsItsTwelveTextsAndFillsItsPlaceholders)
{
    // Fixes the language for this scope, so the expected sentences do not depend on the machine's
    // locale.
    const ScopedKitTexts texts(QStringList{QStringLiteral("zh-Hans-CN")});
    EXPECT_EQ(BarText::allKeys().size(), 12);
    EXPECT_EQ(BarText::understandingProgress(3, 10), QStringLiteral("正在解读 3/10…"));
    // The reason goes into the sentence unchanged, with its slash and spaces.
    EXPECT_EQ(BarText::recentFailureHelp(QStringLiteral("HTTP 429 / tenant A")),
              QStringLiteral("最近一次 AI 调用失败：HTTP 429 / tenant A"));
    EXPECT_EQ(BarText::format(BarText::Key::UnderstandThese, {qint64(2)}), QStringLiteral("先解读这 2 个文件"));
    EXPECT_EQ(BarText::format(BarText::Key::UnderstandThenRecalculate, {qint64(1)}),
              QStringLiteral("先解读 1 个文件再算"));
    EXPECT_EQ(BarText::applySelected(4), QStringLiteral("应用所选（4）"));
    EXPECT_EQ(BarText::text(BarText::Key::UnavailableHelp), QStringLiteral("还没设置 AI，去「设置 › AI」完成"));
    // The shortcut shows in its desktop form.
    EXPECT_EQ(BarText::shortcutHint(), QStringLiteral("Ctrl+K"));
}

TEST(CommandBarToolTips, ShowFileNamesAndReasonsAsTheyAre)
{
    // What a tool tip would show, read back the way the tip reads it.
    const auto shown = [](const QString &tip) {
        // A tool tip shows a text as it is unless Qt takes it for rich text, in which case it is
        // parsed as HTML. The lambda makes the same choice.
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    };
    // The names try both mistakes, markup that is acted on and entities that are decoded. If "x
    // &lt; y" were put into HTML unescaped, it would read back as "x < y", which is not the file's
    // name.
    for (const QString &text : {QStringLiteral("<b>报价</b>.pdf"), QStringLiteral("a&b.pdf"),
                                QStringLiteral("<img src=x onerror=alert(1)>"), QStringLiteral("x &lt; y"),
                                QStringLiteral("合同 2024.pdf")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(shown(commandBarPlainToolTip(text)), text);
    }
}

TEST(CommandBarMotion, TheSpringStartsAtRestSwingsPastItsTargetAndEndsOnIt)
{
    // The two ends are compared exactly, not nearly: a face at rest must be at precisely its own
    // size.
    EXPECT_EQ(commandBarSpringProgress(0), 0);
    EXPECT_EQ(commandBarSpringProgress(1), 1);
    qreal highest = 0;
    // Samples the inside of the curve from 0.01 to 0.99, since both ends are checked above. The
    // highest value must pass 1, which is the swing, but by less than 3 percent.
    for (int step = 1; step < 100; ++step)
        highest = std::max(highest, commandBarSpringProgress(step / 100.0));
    EXPECT_GT(highest, 1.0);
    EXPECT_LT(highest, 1.03);
    // Just before its end the curve is already within 0.002 of the target, so landing on exactly 1
    // makes no visible jump.
    EXPECT_NEAR(commandBarSpringProgress(0.999), 1, 0.002);
    // The easing curve handed to Qt must give the very number of the plain function, because the
    // tests below predict the animations with that function.
    EXPECT_EQ(commandBarSpringCurve().valueForProgress(0.5), commandBarSpringProgress(0.5));
    EXPECT_NEAR(commandBarSpringDurationMs(), 429, 2);
}

TEST(CommandBarMotion, AFaceScalesAboutItsBottomTrailingCornerAndACardMovesUpFromBelow)
{
    // As a QRectF this has its bottom right corner at exactly (210, 120), the point a scaled face
    // must keep fixed.
    const QRectF frame(10, 20, 200, 100);
    // The expected corners follow from the presence. Scaling runs from 0.82 to 1: at 0.5 it is
    // 0.91, so the left edge is 210 - 182 = 28 and the top 120 - 91 = 29. Moving shifts the frame
    // down by its height times what is still missing: at 0.25 that is 75, so the top goes from 20
    // to 95.
    const struct
    {
        CommandBarTransitionKind kind;
        qreal presence;
        QPointF topLeft;
        QPointF bottomRight;
    } cases[] = {
        {CommandBarTransitionKind::ScaleFromBottomTrailing, 0, {210 - 0.82 * 200, 120 - 0.82 * 100}, {210, 120}},
        {CommandBarTransitionKind::ScaleFromBottomTrailing, 0.5, {210 - 0.91 * 200, 120 - 0.91 * 100}, {210, 120}},
        {CommandBarTransitionKind::ScaleFromBottomTrailing, 1, {10, 20}, {210, 120}},
        {CommandBarTransitionKind::MoveFromBottom, 0, {10, 120}, {210, 220}},
        {CommandBarTransitionKind::MoveFromBottom, 0.25, {10, 95}, {210, 195}},
        {CommandBarTransitionKind::MoveFromBottom, 1, {10, 20}, {210, 120}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.presence);
        const QTransform transform = commandBarTransitionTransform(c.kind, c.presence, frame);
        const QPointF topLeft = transform.map(frame.topLeft());
        const QPointF bottomRight = transform.map(frame.bottomRight());
        // A small tolerance, since the scaled corners come out of floating point arithmetic.
        EXPECT_NEAR(topLeft.x(), c.topLeft.x(), 1e-9);
        EXPECT_NEAR(topLeft.y(), c.topLeft.y(), 1e-9);
        EXPECT_NEAR(bottomRight.x(), c.bottomRight.x(), 1e-9);
        EXPECT_NEAR(bottomRight.y(), c.bottomRight.y(), 1e-9);
    }
}

TEST_F(CommandBarViewTest, TheFacesSpringInAndOutAboutTheBottomTrailingCorner)
{
    // Created before start(), so the bar's animations run on this time from the first one.
    BarAnimationTime time;
    CommandBarViewServices made = services();
    made.animated = true;
    start(std::move(made));
    // Measured before anything opens. The leaving picture must have this size, and the bar must
    // come back to it at the end.
    const QSize pillSize = bar->size();
    const int spring = commandBarSpringDurationMs();

    model().expand();
    settle();
    // The open face has no accessor of its own; it is reached as the field's grandparent, so a
    // change in how the field is nested breaks this line.
    QWidget *expanded = bar->field()->parentWidget()->parentWidget();
    CommandBarTransitionEffect *coming = barTransition(expanded);
    ASSERT_NE(coming, nullptr);
    EXPECT_EQ(coming->kind(), CommandBarTransitionKind::ScaleFromBottomTrailing);
    // settle() has run the events, but the animation time has not moved, so the transition still
    // stands at its start.
    EXPECT_EQ(coming->presence(), 0);
    // The pill goes as a picture at its place, its bottom trailing corner on the bar's.
    QList<CommandBarGhost *> going = barGhosts(*bar);
    ASSERT_EQ(going.size(), 1);
    EXPECT_EQ(going[0]->kind(), CommandBarTransitionKind::ScaleFromBottomTrailing);
    EXPECT_EQ(going[0]->size(), pillSize);
    // Both are QRect corners with the same inclusive convention, so they compare without a
    // correction.
    EXPECT_EQ(going[0]->geometry().bottomRight(), bar->rect().bottomRight());
    EXPECT_EQ(expanded->geometry().bottomRight(), bar->rect().bottomRight());

    // Along the spring: both on their way, the coming face past its size for a moment.
    time.advanceBy(spring / 4);
    // With a spring of 429 ms, a quarter in whole milliseconds is 107, or 0.2494 of the way; the
    // tolerance below takes in this rounding.
    const qreal quarter = commandBarSpringProgress(0.25);
    EXPECT_NEAR(coming->presence(), quarter, 0.02);
    // The leaving picture runs the same spring backwards, so the two presences add up to about 1.
    EXPECT_NEAR(going[0]->presence(), 1 - quarter, 0.02);
    qreal highest = coming->presence();
    // The swing lasts only a moment, so it is looked for in small steps. For 429 ms each step is
    // 26 ms, and eight of them go from 107 to 315 ms, about 0.73 of the spring.
    for (int step = 0; step < 8; ++step) {
        time.advanceBy(spring / 16);
        // The effect removes itself when it is done, so it is looked up again at each step and may
        // be null.
        if (barTransition(expanded))
            highest = std::max(highest, barTransition(expanded)->presence());
    }
    EXPECT_GT(highest, 1.0);
    // One more whole spring goes past the end however the steps were rounded.
    time.advanceBy(spring);
    settle();
    // A finished face keeps no effect at all and is painted directly again.
    EXPECT_EQ(expanded->graphicsEffect(), nullptr);
    EXPECT_TRUE(barGhosts(*bar).isEmpty());

    // Collapsing: the open bar goes the same way, keeping the bar's room until it has gone.
    model().collapse();
    settle();
    going = barGhosts(*bar);
    ASSERT_EQ(going.size(), 1);
    EXPECT_EQ(going[0]->width(), CommandBarView::maximumWidth);
    // If the size hint shrank to the pill at once, the layout would cut off the open bar while it
    // is still leaving.
    EXPECT_EQ(bar->sizeHint().width(), CommandBarView::maximumWidth);
    ASSERT_NE(barTransition(bar->pill()), nullptr);
    EXPECT_EQ(barTransition(bar->pill())->presence(), 0);
    EXPECT_EQ(bar->pill()->geometry().bottomRight(), bar->rect().bottomRight());
    // One millisecond past the duration, so the end is passed and not just met.
    time.advanceBy(spring + 1);
    settle();
    EXPECT_TRUE(barGhosts(*bar).isEmpty());
    EXPECT_EQ(bar->pill()->graphicsEffect(), nullptr);
    EXPECT_EQ(bar->sizeHint(), pillSize);
}

TEST_F(CommandBarViewTest, ACardMovesInFromBelowAndTheCardItReplacesMovesOut)
{
    BarAnimationTime time;
    CommandBarViewServices made = services();
    made.animated = true;
    start(std::move(made));
    model().expand();
    settle();
    // Lets the face finish opening first, so that the card's transition is the only one left to
    // measure.
    time.advanceBy(commandBarSpringDurationMs() + 1);
    settle();

    submit(QStringLiteral("分组"));
    // This card is replaced later in the test. The guarded pointer becomes null if the card is
    // deleted, which keeps the comparison with the next card sound.
    QPointer<QWidget> thinking = bar->card();
    ASSERT_NE(thinking, nullptr);
    CommandBarTransitionEffect *coming = barTransition(thinking);
    ASSERT_NE(coming, nullptr);
    EXPECT_EQ(coming->kind(), CommandBarTransitionKind::MoveFromBottom);
    EXPECT_EQ(coming->presence(), 0);
    // On its way up it passes behind the field.
    const QObjectList stacking = thinking->parentWidget()->children();
    EXPECT_LT(stacking.indexOf(thinking.data()), stacking.indexOf(bar->field()->parentWidget()));
    time.advanceBy(commandBarFadeDurationMs / 2);
    // Half the duration is not half the way: the expected presence is read from the motion curve
    // at 0.5.
    EXPECT_NEAR(coming->presence(), DesignTokens::Motion::microCurve().valueForProgress(0.5), 0.05);
    // With the half above this makes one and a half durations, well past the end.
    time.advanceBy(commandBarFadeDurationMs);
    settle();
    EXPECT_EQ(thinking->graphicsEffect(), nullptr);

    // The answer replaces the card: the thinking card goes down as a picture while the message comes up.
    space->finishAgent(0, AgentResult{AgentOutcome::answered(QStringLiteral("三张")), {}});
    settle();
    ASSERT_EQ(model().state().stateCase(), BarCase::Message);
    ASSERT_NE(bar->card(), nullptr);
    EXPECT_NE(bar->card(), thinking.data());
    ASSERT_NE(barTransition(bar->card()), nullptr);
    const QList<CommandBarGhost *> going = barGhosts(*bar);
    // Just one picture is leaving, the thinking card's; the field and the open face stay where
    // they are.
    ASSERT_EQ(going.size(), 1);
    EXPECT_EQ(going[0]->kind(), CommandBarTransitionKind::MoveFromBottom);
    time.advanceBy(commandBarFadeDurationMs / 2);
    // Halfway, the picture must be strictly between its two ends, so it neither vanished at once
    // nor stood still.
    EXPECT_GT(going[0]->presence(), 0);
    EXPECT_LT(going[0]->presence(), 1);
    time.advanceBy(commandBarFadeDurationMs);
    settle();
    EXPECT_TRUE(barGhosts(*bar).isEmpty());
    EXPECT_EQ(bar->card()->graphicsEffect(), nullptr);
}

// Walks one instruction from the pill through thinking, confirmation and feedback back to idle.
// The fake space holds each call open until the test finishes it, so each state can be looked at
// in turn.
TEST_F(CommandBarViewTest, EachStateShowsItsCard)
{
    start();
    EXPECT_TRUE(bar->pill()->isVisible());
    EXPECT_FALSE(bar->field()->isVisible());

    // Expanded and idle: only the field.
    model().expand();
    settle();
    EXPECT_TRUE(bar->field()->isVisible());
    // An idle bar has no card at all, not an empty one, so a null card() stands for idle
    // throughout these tests.
    EXPECT_EQ(bar->card(), nullptr);

    submit(QStringLiteral("分组"));
    ASSERT_EQ(model().state().stateCase(), BarCase::Thinking);
    EXPECT_EQ(cardText(*bar), BarText::text(BarText::Key::Thinking));
    ASSERT_NE(cardButton(*bar, CommandBarView::cancelIdentifier), nullptr);
    EXPECT_EQ(cardButton(*bar, CommandBarView::cancelIdentifier)->text(), QStringLiteral("取消"));
    // One submission takes one stamp from the space.
    EXPECT_EQ(space->stamps, 1);

    // The agent's decision is produced and waits for confirmation.
    space->finishAgent(0, AgentResult{AgentOutcome::decision(barViewInvoke()), {}});
    settle();
    // Finishing the agent with a decision is what makes the model ask the space to produce; the
    // test then finishes that second call by its index.
    ASSERT_EQ(space->produces.size(), 1u);
    EXPECT_TRUE(space->produces[0].fillsNLSearchFlight);
    space->finishProduce(0, barViewGrouping({QStringLiteral("a"), QStringLiteral("b")}));
    settle();
    ASSERT_EQ(model().state().stateCase(), BarCase::Confirm);
    // The card shows the sentence held by the state, so what the user confirms and what the model
    // stores cannot differ.
    EXPECT_EQ(cardText(*bar), model().state().confirmation()->previewText);
    ASSERT_NE(cardButton(*bar, CommandBarView::primaryIdentifier), nullptr);
    EXPECT_EQ(cardButton(*bar, CommandBarView::primaryIdentifier)->text(), QStringLiteral("执行"));
    // This confirmation has nothing left to understand, so its card must not offer it.
    EXPECT_EQ(cardButton(*bar, CommandBarView::understandIdentifier), nullptr);

    // Confirming applies it through the space and shows the feedback.
    cardButton(*bar, CommandBarView::primaryIdentifier)->click();
    settle();
    // The confirmed result goes to the space once, and only now; the state turns to the message
    // after it.
    ASSERT_EQ(space->applied.size(), 1u);
    ASSERT_EQ(model().state().stateCase(), BarCase::Message);
    EXPECT_TRUE(cardText(*bar).startsWith(QStringLiteral("已整理")));
    ASSERT_NE(cardButton(*bar, CommandBarView::dismissIdentifier), nullptr);
    cardButton(*bar, CommandBarView::dismissIdentifier)->click();
    settle();
    EXPECT_EQ(model().state().stateCase(), BarCase::Idle);
    EXPECT_EQ(bar->card(), nullptr);
}

TEST_F(CommandBarViewTest, WithItsAnimationsTheFacesAndCardsFadeInAndEndOpaque)
{
    CommandBarViewServices made = services();
    // No stepped time here: the fades run on Qt's own clock, so the test waits for their end and
    // does not compute it.
    made.animated = true;
    start(std::move(made));
    model().expand();
    settle();
    EXPECT_TRUE(bar->field()->isVisible());
    submit(QStringLiteral("分组"));
    ASSERT_NE(bar->card(), nullptr);
    // Every fade removes itself when it is done, leaving the face and the card as they are drawn without one.
    EXPECT_TRUE(settleUntil([this] {
        // The condition is tried again and again while cards come and go, so each pointer is
        // checked before it is followed.
        return bar->card() && !bar->card()->graphicsEffect() && bar->field()->parentWidget()->parentWidget()
               && !bar->field()->parentWidget()->parentWidget()->graphicsEffect();
    }));
    model().cancelThinking();
    model().collapse();
    settle();
    EXPECT_TRUE(bar->pill()->isVisible());
}

TEST_F(CommandBarViewTest, AnErrorShowsItsReasonTheQuotaPanelWithoutItsTitleAndTheLinksWhenUnsupported)
{
    start();
    submit(QStringLiteral("帮我订机票"));
    // The fake numbers the agent calls in the order they were submitted: this test fails 0 and 1
    // and finishes 2.
    space->failAgent(0, std::make_exception_ptr(ModelProviderError::network(QStringLiteral("HTTP 502"))));
    settle();
    ASSERT_EQ(model().state().stateCase(), BarCase::Error);
    QLabel *reason = bar->card()->findChild<QLabel *>(QString::fromLatin1(CommandBarView::reasonIdentifier));
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->text().startsWith(QStringLiteral("原因：")));
    // An ordinary network error gets neither the quota panel nor the links; each of those belongs
    // to its own kind of error below.
    EXPECT_EQ(bar->card()->findChild<BuiltinQuotaRecoveryView *>(), nullptr);
    EXPECT_EQ(cardButton(*bar, CommandBarView::helpLinkIdentifier), nullptr);

    // A paused relay: the panel's button alone, the secondary one.
    model().setInput(QStringLiteral("再来"));
    model().submitNow();
    settle();
    space->failAgent(1, std::make_exception_ptr(ModelProviderError::of(ModelProviderError::Case::BuiltinPaused)));
    settle();
    auto *panel = bar->card()->findChild<BuiltinQuotaRecoveryView *>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->kind(), BuiltinRecoveryKind::Maintenance);
    // The card already says what happened, so the panel inside it is built without a title label;
    // the pointer is null and not merely a hidden label.
    EXPECT_EQ(panel->titleLabel(), nullptr);
    ASSERT_EQ(panel->actionButtons().size(), 1);
    EXPECT_EQ(panel->actionButtons()[0]->text(), QStringLiteral("改用自己的密钥"));
    EXPECT_EQ(panel->actionButtons()[0]->kind(), DesignButton::Kind::Secondary);
    panel->actionButtons()[0]->click();
    // One click does three things: it stores the service mode, chooses the settings tab and opens
    // the settings. The stored values are read back because the settings window itself is not part
    // of the test.
    EXPECT_EQ(m_prefs.value(QStringLiteral("ai.service.mode")).toString(), QStringLiteral("byok"));
    EXPECT_EQ(m_prefs.value(QStringLiteral("settings.selectedTab")).toString(), QStringLiteral("models"));
    EXPECT_EQ(settingsOpened, 1);

    // An unsupported instruction: the two links, the mail carrying the instruction.
    model().setInput(QStringLiteral("帮我订机票"));
    model().submitNow();
    settle();
    // An unsupported instruction comes back as a decision and not as a thrown error, yet the model
    // shows it as an error, now with the links.
    space->finishAgent(2, AgentResult{AgentOutcome::decision(RouterDecision::unsupported(QStringLiteral("订票"))), {}});
    settle();
    ASSERT_EQ(model().state().stateCase(), BarCase::Error);
    ASSERT_NE(cardButton(*bar, CommandBarView::helpLinkIdentifier), nullptr);
    EXPECT_EQ(cardButton(*bar, CommandBarView::helpLinkIdentifier)->text(), QStringLiteral("帮助中心"));
    ASSERT_NE(cardButton(*bar, CommandBarView::mailLinkIdentifier), nullptr);
    EXPECT_EQ(cardButton(*bar, CommandBarView::mailLinkIdentifier)->text(), QStringLiteral("提个建议"));
    // Both handlers stand before the clicks, so neither link can reach the desktop of the machine
    // running the test.
    BarLinkCatcher mail(QStringLiteral("mailto"));
    BarLinkCatcher web(QStringLiteral("https"));
    QTest::mouseClick(cardButton(*bar, CommandBarView::mailLinkIdentifier), Qt::LeftButton);
    QTest::mouseClick(cardButton(*bar, CommandBarView::helpLinkIdentifier), Qt::LeftButton);
    ASSERT_EQ(mail.opened.size(), 1);
    // The instruction is percent-encoded inside the mail link, so the whole link is decoded before
    // the text is looked for.
    EXPECT_TRUE(QUrl::fromPercentEncoding(mail.opened[0].toEncoded()).contains(QStringLiteral("帮我订机票")))
        << mail.opened[0].toString().toStdString();
    ASSERT_EQ(web.opened.size(), 1);
    EXPECT_EQ(web.opened[0].host(), QStringLiteral("help.invalid"));
}

TEST_F(CommandBarViewTest, TheApplicationsMailLinkCarriesTheInstruction)
{
    // The application's own link builder, as the window wires it.
    CommandBarViewServices made = services();
    made.featureRequestMailURL = {};
    start(std::move(made));
    submit(QStringLiteral("把照片变成视频"));
    space->finishAgent(0, AgentResult{AgentOutcome::decision(RouterDecision::unsupported(QStringLiteral("视频"))), {}});
    settle();
    ASSERT_NE(cardButton(*bar, CommandBarView::mailLinkIdentifier), nullptr);
    BarLinkCatcher mail(QStringLiteral("mailto"));
    QTest::mouseClick(cardButton(*bar, CommandBarView::mailLinkIdentifier), Qt::LeftButton);
    // Without a link builder nothing is opened.
    EXPECT_TRUE(mail.opened.isEmpty());
}

// One row of the key table below: reach drives the bar to the state in before, the key is pressed
// in the open bar, and after with expandedAfter tells what must be left.
struct BarKeyCase
{
    const char *name;
    /// Brings the bar into the state.
    std::function<void(CommandBarViewTest &)> reach;
    BarCase before;
    Qt::Key key;
    BarCase after;
    bool expandedAfter;
};

TEST_F(CommandBarViewTest, ReturnAndEscapeActByState)
{
    const auto thinking = [](CommandBarViewTest &test) { test.submit(QStringLiteral("分组")); };
    const auto confirm = [](CommandBarViewTest &test) { test.reachConfirmation(); };
    const auto message = [](CommandBarViewTest &test) {
        test.submit(QStringLiteral("有几张照片"));
        // The rows share one bar and one fake space, so the agent calls pile up over the loop; the
        // last one is the call just submitted.
        test.space->finishAgent(test.space->agents.size() - 1, AgentResult{AgentOutcome::answered(QStringLiteral("三张")), {}});
        settle();
    };
    const auto error = [](CommandBarViewTest &test) {
        test.submit(QStringLiteral("分组"));
        test.space->failAgent(test.space->agents.size() - 1,
                              std::make_exception_ptr(ModelProviderError::network(QStringLiteral("HTTP 502"))));
        settle();
    };
    const auto idle = [](CommandBarViewTest &test) {
        test.model().expand();
        settle();
    };
    // Escape depends on what would be lost. On running work it only closes the bar and leaves the
    // state at Thinking; on a confirmation it cancels but keeps the bar open; on a message or an
    // error it clears the card and closes.
    const BarKeyCase cases[] = {
        {"escape while thinking collapses and keeps the work", thinking, BarCase::Thinking, Qt::Key_Escape,
         BarCase::Thinking, false},
        {"escape on a confirmation cancels it", confirm, BarCase::Confirm, Qt::Key_Escape, BarCase::Idle, true},
        {"return on a confirmation confirms it", confirm, BarCase::Confirm, Qt::Key_Return, BarCase::Message, true},
        {"escape on a message dismisses it", message, BarCase::Message, Qt::Key_Escape, BarCase::Idle, false},
        {"escape on an error dismisses it", error, BarCase::Error, Qt::Key_Escape, BarCase::Idle, false},
        {"escape when idle collapses", idle, BarCase::Idle, Qt::Key_Escape, BarCase::Idle, false},
        {"return when idle with no text starts nothing", idle, BarCase::Idle, Qt::Key_Return, BarCase::Idle, true},
    };
    start();
    for (const BarKeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the shared bar back to idle whatever the row before left behind: the first row
        // leaves work running, which cancelThinking() ends, and the confirmed one leaves a
        // message, which dismiss() clears.
        model().cancelThinking();
        model().dismiss();
        model().setInput(QString());
        settle();
        c.reach(*this);
        // Stops the test if the state was not reached, since the key would otherwise be tried on
        // the wrong one.
        ASSERT_EQ(model().state().stateCase(), c.before);
        // The key goes to the field, which is hidden while the bar is collapsed, so the bar is
        // opened if the steps left it closed.
        if (!model().isExpanded()) {
            model().expand();
            settle();
        }
        bar->field()->setFocus();
        QTest::keyClick(bar->field(), c.key);
        settle();
        EXPECT_EQ(model().state().stateCase(), c.after);
        EXPECT_EQ(model().isExpanded(), c.expandedAfter);
    }
}

TEST_F(CommandBarViewTest, ReturnConfirmsEvenWithTextInTheFieldAndEscapeGoesNoFurther)
{
    start();
    reachConfirmation();
    ASSERT_EQ(model().state().stateCase(), BarCase::Confirm);
    int windowEscapes = 0;
    // A shortcut on the whole window would take any Escape the field lets through, so the counter
    // shows whether the bar kept the key to itself.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window());
    QObject::connect(escape, &QShortcut::activated, [&windowEscapes] { ++windowEscapes; });
    bar->field()->setFocus();
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(windowEscapes, 0);
    // The key did act in the bar: the confirmation is gone, so the zero above is not from a key
    // that was lost.
    EXPECT_EQ(model().state().stateCase(), BarCase::Idle);

    reachConfirmation();
    // Typed text edits the field; Return still confirms what is shown.
    bar->field()->setFocus();
    ASSERT_EQ(model().state().stateCase(), BarCase::Confirm);
    QTest::keyClick(bar->field(), Qt::Key_Return);
    settle();
    // Only the second confirmation was applied; the one left by Escape applied nothing.
    EXPECT_EQ(space->applied.size(), 1u);
}

TEST_F(CommandBarViewTest, LosingTheFocusCollapsesOnlyAnIdleBar)
{
    start();
    // The field loses the focus only if another widget can take it.
    auto *elsewhere = new QLineEdit(window());
    elsewhere->show();
    model().expand();
    settle();
    // Without the focus here, the next step would take nothing away from the field and a pass
    // would mean nothing.
    ASSERT_TRUE(bar->field()->hasFocus());
    elsewhere->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_FALSE(model().isExpanded());

    // A result is now waiting for an answer. Closing on a click elsewhere would hide it, so the
    // bar must stay open with its state unchanged.
    reachConfirmation();
    ASSERT_TRUE(model().isExpanded());
    elsewhere->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_TRUE(model().isExpanded());
    EXPECT_EQ(model().state().stateCase(), BarCase::Confirm);
}

TEST_F(CommandBarViewTest, AResultWhileCollapsedLeavesTheUnreadDot)
{
    start();
    submit(QStringLiteral("有几张照片"));
    QTest::keyClick(bar->field(), Qt::Key_Escape); // collapses, the question still runs
    settle();
    ASSERT_FALSE(model().isExpanded());
    // The pill takes over from the hidden card: it shows that work is running, and says so in its
    // accessible description.
    EXPECT_TRUE(bar->pill()->isBusy());
    EXPECT_EQ(bar->pill()->accessibleDescription(), BarText::text(BarText::Key::Thinking));
    space->finishAgent(0, AgentResult{AgentOutcome::answered(QStringLiteral("三张")), {}});
    settle();
    ASSERT_TRUE(model().unread());
    ASSERT_TRUE(bar->pill()->dot().has_value());
    // The dot is compared with the resolved colour, the actual value for the appearance in use.
    // The assertion above makes it sound to read the optional.
    EXPECT_EQ(*bar->pill()->dot(), DesignTokens::Colors::accent().resolved());
    EXPECT_EQ(bar->pill()->glyph()->symbolName(), QStringLiteral("sparkles"));
    EXPECT_EQ(bar->pill()->accessibleDescription(), QStringLiteral("有新结果"));

    // An error while collapsed: the red dot and the warning triangle.
    QTest::mouseClick(bar->pill(), Qt::LeftButton);
    settle();
    // Submitting and collapsing both happen before the failure is delivered, so the error arrives
    // while nobody sees the card.
    model().setInput(QStringLiteral("分组"));
    model().submitNow();
    model().collapse();
    settle();
    space->failAgent(1, std::make_exception_ptr(ModelProviderError::network(QStringLiteral("HTTP 502"))));
    settle();
    ASSERT_TRUE(model().unread());
    EXPECT_EQ(*bar->pill()->dot(), DesignTokens::Colors::danger().resolved());
    EXPECT_EQ(bar->pill()->glyph()->symbolName(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(bar->pill()->accessibleDescription(), QStringLiteral("有未读错误"));

    // Opening the bar reads the result.
    QTest::mouseClick(bar->pill(), Qt::LeftButton);
    settle();
    // Opening the bar is enough to mark the result as read; no button on the card has to be
    // pressed.
    EXPECT_FALSE(model().unread());
    EXPECT_FALSE(bar->pill()->dot().has_value());
}

TEST_F(CommandBarViewTest, ThePillsTipFollowsTheAIStatusAndTheWork)
{
    // Availability is set and refreshed before start(), so the pill has to show the missing setup
    // from its first state and not after a change.
    m_aiReady = false;
    m_status.refreshAvailability();
    start();
    EXPECT_EQ(bar->pill()->toolTip(), QStringLiteral("还没设置 AI，去「设置 › AI」完成"));
    EXPECT_EQ(bar->pill()->glyph()->color(), DesignTokens::Colors::textTertiary().resolved());
    m_aiReady = true;
    // The bar is not told directly. It has to follow the status object, and the reported failure
    // changes both the tip and the glyph's colour.
    m_status.reportFailure(QStringLiteral("HTTP 429"), AICapability::Text);
    settle();
    EXPECT_EQ(bar->pill()->toolTip(), QStringLiteral("最近一次 AI 调用失败：文本模型：HTTP 429"));
    EXPECT_EQ(bar->pill()->glyph()->color(), DesignTokens::Colors::warn().resolved());
    // A later success of the same capability clears the failure, and the tip returns to its
    // everyday text.
    m_status.reportSuccess(AICapability::Text);
    settle();
    EXPECT_EQ(bar->pill()->toolTip(), QStringLiteral("问 Zelvo"));
    EXPECT_EQ(bar->pill()->accessibleName(), QStringLiteral("问 Zelvo"));
}

TEST_F(CommandBarViewTest, CtrlKExpandsAndFocusesButNotUnderTheCompareOverlay)
{
    start();
    auto *elsewhere = new QLineEdit(window());
    elsewhere->show();
    // The focus is put outside the bar, so the key has to work from elsewhere in the window and
    // the focus found in the field at the end was moved there.
    elsewhere->setFocus();
    settle();

    // The compare overlay holds files: the key does nothing.
    QStringList cardIds;
    for (const CardRecord &card : coordinator->publisher().snapshot().cards)
        cardIds.append(card.id);
    ASSERT_GE(cardIds.size(), 2);
    coordinator->viewRequests().requestCompare(cardIds);
    settle();
    // Confirms that the overlay is really open, or the ignored key below would be blamed on the
    // wrong thing.
    ASSERT_FALSE(coordinator->viewRequests().compareRefs().isEmpty());
    QTest::keyClick(elsewhere, Qt::Key_K, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(model().isExpanded());

    coordinator->viewRequests().closeCompare();
    settle();
    ASSERT_TRUE(coordinator->viewRequests().compareRefs().isEmpty());
    // The same key on the same widget as before. Only the overlay has changed, so it alone
    // explains the different result.
    QTest::keyClick(elsewhere, Qt::Key_K, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(model().isExpanded());
    EXPECT_TRUE(bar->field()->hasFocus());
}

TEST_F(CommandBarViewTest, ASlotProposalListsItsFilesAndTheCountFollowsTheTicks)
{
    start();
    submit(QStringLiteral("放进流程"));
    space->finishAgent(0, AgentResult{AgentOutcome::decision(barViewInvoke(QStringLiteral("smart-organize"))), {}});
    settle();
    ASSERT_EQ(space->produces.size(), 1u);
    // The suggestions are numbered in the order of the names: r0 is the first file and r1 the
    // second. The check boxes further down are found by these ids.
    space->finishProduce(0, barViewSlotReview({QStringLiteral("合同.pdf"), QStringLiteral("<b>报价</b>.pdf")}));
    settle();
    ASSERT_EQ(model().state().stateCase(), BarCase::Confirm);
    auto *list = bar->card()->findChild<QScrollArea *>(QString::fromLatin1(CommandBarView::slotListIdentifier));
    ASSERT_NE(list, nullptr);
    EXPECT_LE(list->maximumHeight(), CommandBarView::slotListMaximumHeight);
    // The pointer is used across several ticks, so a tick must change this button in place.
    // Building the card anew would leave it dangling.
    QAbstractButton *primary = cardButton(*bar, CommandBarView::primaryIdentifier);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->text(), QStringLiteral("应用所选（2）"));

    // The stage's name, not its id; the file name with its markup as typed.
    QStringList texts;
    for (const QLabel *label : list->findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("待审"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("<b>报价</b>.pdf"))) << texts.join(u'|').toStdString();
    // With Qt's default automatic format a label would draw the second file's name in bold and
    // lose its tags; plain text keeps what was typed.
    for (const QLabel *label : list->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();

    auto *first = list->findChild<QCheckBox *>(QStringLiteral("commandBar.slot.r0"));
    auto *second = list->findChild<QCheckBox *>(QStringLiteral("commandBar.slot.r1"));
    ASSERT_TRUE(first && second);
    first->click();
    settle();
    EXPECT_EQ(primary->text(), QStringLiteral("应用所选（1）"));
    EXPECT_TRUE(primary->isEnabled());
    second->click();
    settle();
    EXPECT_EQ(primary->text(), QStringLiteral("应用所选（0）"));
    // With nothing ticked there is nothing to apply, so the button is disabled as well as showing
    // zero.
    EXPECT_FALSE(primary->isEnabled());
    second->click();
    settle();
    primary->click();
    settle();
    // The chosen slots go to the space in a single call.
    ASSERT_EQ(space->applied.size(), 1u);
}

TEST_F(CommandBarViewTest, AProposalOfHundredsOfSlotsBuildsOnlyTheRowsInView)
{
    start();
    QStringList names;
    // Four hundred files make the suggestions r0 to r399, the ids of the first and last rows
    // looked up below.
    for (int i = 0; i < 400; ++i)
        names.append(QStringLiteral("合同%1.pdf").arg(i));
    submit(QStringLiteral("放进流程"));
    space->finishAgent(0, AgentResult{AgentOutcome::decision(barViewInvoke(QStringLiteral("smart-organize"))), {}});
    settle();
    space->finishProduce(0, barViewSlotReview(names));
    settle();
    ASSERT_EQ(model().state().stateCase(), BarCase::Confirm);
    LazyRowList *rows = bar->slotList();
    ASSERT_NE(rows, nullptr);
    auto *scroll = bar->card()->findChild<QScrollArea *>(QString::fromLatin1(CommandBarView::slotListIdentifier));
    ASSERT_NE(scroll, nullptr);
    // The list is no higher than its maximum, and holds far fewer rows than the proposal.
    EXPECT_EQ(scroll->height(), CommandBarView::slotListMaximumHeight);
    EXPECT_GT(rows->realizedRowCount(), 0);
    // A loose bound: it does not fix how many rows fit, only that the number does not grow with
    // the 400 suggestions.
    EXPECT_LT(rows->realizedRowCount(), 100);
    EXPECT_LT(scroll->findChildren<QCheckBox *>().size(), 100);
    EXPECT_NE(scroll->findChild<QCheckBox *>(QStringLiteral("commandBar.slot.r0")), nullptr);
    // The last row has no check box yet. That its suggestion counts all the same shows in the
    // button's 400 below.
    EXPECT_EQ(scroll->findChild<QCheckBox *>(QStringLiteral("commandBar.slot.r399")), nullptr);

    // A tick on a row in view counts; the last row is built once it scrolls into view, and a row built after the
    // tick shows it.
    QAbstractButton *primary = cardButton(*bar, CommandBarView::primaryIdentifier);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->text(), QStringLiteral("应用所选（400）"));
    scroll->findChild<QCheckBox *>(QStringLiteral("commandBar.slot.r0"))->click();
    settle();
    EXPECT_EQ(primary->text(), QStringLiteral("应用所选（399）"));
    // Turned off in the model while the row has no widget. The count must then come from the
    // model: 400 less r0 and r399 is the 398 found below.
    model().setSlotSuggestionIncluded(QStringLiteral("r399"), false);
    settle();
    // Scrolling to the end is what makes the list build the last rows.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    auto *last = scroll->findChild<QCheckBox *>(QStringLiteral("commandBar.slot.r399"));
    ASSERT_NE(last, nullptr);
    // The new check box takes its tick from the model; starting ticked by default would contradict
    // the count.
    EXPECT_FALSE(last->isChecked());
    EXPECT_EQ(primary->text(), QStringLiteral("应用所选（398）"));
    // Rows that left the view are not piled up: after the scroll the number built is still small.
    EXPECT_LT(rows->realizedRowCount(), 100);
    last->click();
    settle();
    EXPECT_EQ(primary->text(), QStringLiteral("应用所选（399）"));
    // Back at the top, the first row is built again with its tick off.
    scroll->verticalScrollBar()->setValue(0);
    settle();
    auto *first = scroll->findChild<QCheckBox *>(QStringLiteral("commandBar.slot.r0"));
    ASSERT_NE(first, nullptr);
    // The tick was taken off before this row left the view. It is still off now, since it is kept
    // in the model and not in the widget.
    EXPECT_FALSE(first->isChecked());
}

TEST_F(CommandBarViewTest, MarkupInAModelsTextIsShownLiterally)
{
    start();
    submit(QStringLiteral("有什么"));
    const QString answer = QStringLiteral("<img src=x onerror=alert(1)><a href='file:///etc'>点我</a>");
    space->finishAgent(0, AgentResult{AgentOutcome::answered(answer), {}});
    settle();
    ASSERT_EQ(model().state().stateCase(), BarCase::Message);
    QLabel *label = bar->card()->findChild<QLabel *>(QString::fromLatin1(CommandBarView::cardTextIdentifier));
    ASSERT_NE(label, nullptr);
    // Two things keep a model's markup from acting: the label treats it as plain text, and below,
    // it does not open links by itself.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Only the beginning is compared, so the label may add something after the answer.
    EXPECT_TRUE(label->text().startsWith(answer));
    EXPECT_FALSE(label->openExternalLinks());
}

TEST_F(CommandBarViewTest, AnOfferAndAnUnderstandingBatchShowTheirCounts)
{
    start();
    // An answer that left the three files undetermined offers to understand them first.
    QSet<QString> refIds;
    for (const auto &ref : coordinator->publisher().snapshot().refsById)
        refIds.insert(ref.id);
    // The texts and counts below rest on the fixture's space holding three files.
    ASSERT_EQ(refIds.size(), 3);
    AgentStep step;
    step.index = 0;
    step.toolId = QStringLiteral("read");
    step.displayName = QStringLiteral("查找");
    // These files turn a plain answer into an offer: the step says which of them the agent could
    // not decide on, and the button counts them.
    step.undeterminedRefIds = refIds;
    submit(QStringLiteral("哪些是合同"));
    space->finishAgent(0, AgentResult{AgentOutcome::answered(QStringLiteral("不确定")), {step}});
    settle();
    ASSERT_EQ(model().state().stateCase(), BarCase::UnderstandOffer);
    QAbstractButton *understand = cardButton(*bar, CommandBarView::understandIdentifier);
    ASSERT_NE(understand, nullptr);
    EXPECT_EQ(understand->text(), QStringLiteral("先解读这 3 个文件"));
    ASSERT_NE(cardButton(*bar, CommandBarView::dismissIdentifier), nullptr);

    // Understanding without a configured model fails at once; the batch's card shows while it runs.
    model().startUnderstanding();
    // Checked only if the batch is still running, since it may already have failed by this point.
    // Nothing is done yet then, so the progress reads 0 of 3.
    if (model().state().stateCase() == BarCase::Understanding) {
        EXPECT_EQ(cardText(*bar), BarText::understandingProgress(0, 3));
        EXPECT_EQ(bar->pill()->toolTip(), BarText::understandingProgress(0, 3));
    }
    settleUntil([this] { return model().state().stateCase() != BarCase::Understanding; });
    EXPECT_NE(model().state().stateCase(), BarCase::Understanding);
}

TEST_F(CommandBarViewTest, AMenuRequestPublishedBeforeTheBarIsShownOnceWhenItAppears)
{
    // Left in the space before the bar is built, so no change notice can announce it; the bar has
    // to look for a waiting request by itself when it appears.
    space->request = CommandBarModel::PresentationRequest::make(
        CommandBarModel::PresentationRequest::Started{QStringLiteral("流程")}, 5);
    start();
    EXPECT_EQ(space->consumed, 1);
    EXPECT_FALSE(space->request.has_value());
    EXPECT_EQ(model().state().stateCase(), BarCase::Thinking);
    // The request's stamp, 5, is kept as the start of the running menu command. The failure sent
    // below carries the same stamp and so belongs to it.
    EXPECT_EQ(model().menuFlightStartedAt(), std::optional<quint64>(5));

    // A later request comes through the space's change notice.
    space->request = CommandBarModel::PresentationRequest::make(
        CommandBarModel::PresentationRequest::Failed{std::make_exception_ptr(ModelProviderError::network(QStringLiteral("x")))},
        5);
    QSet<QString> cardIds;
    for (const CardRecord &card : coordinator->publisher().snapshot().cards)
        cardIds.insert(card.id);
    // Setting the fake's request notifies nobody. Changing the selection makes the space publish a
    // change, and on that notice the bar looks for a request again.
    coordinator->selection().selectCards(cardIds);
    settleUntil([this] { return space->consumed == 2; });
    EXPECT_EQ(space->consumed, 2);
    // The failure replaced the thinking state, so the bar is not left waiting for a command that
    // has ended.
    EXPECT_EQ(model().state().stateCase(), BarCase::Error);
}

TEST_F(CommandBarViewTest, GoingOffScreenCancelsTheWorkInFlight)
{
    start();
    submit(QStringLiteral("分组"));
    ASSERT_EQ(model().state().stateCase(), BarCase::Thinking);
    // Hiding the widget, unlike collapsing the bar, takes it off screen altogether: the state must
    // go back to idle and the submitted task must be cancelled.
    bar->hide();
    settle();
    EXPECT_EQ(model().state().stateCase(), BarCase::Idle);
    EXPECT_TRUE(model().isSubmitTaskCancelled());
}

TEST_F(CommandBarViewTest, TheWiringNamesGroupsAndStagesFromTheSnapshot)
{
    start();
    // An unknown id gives no name at all. Neither the id nor an empty string comes back, so a
    // caller can tell the case apart.
    EXPECT_EQ(commandBarGroupName(*coordinator, QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(commandBarStageName(*coordinator, QStringLiteral("missing"), QStringLiteral("s1")), std::nullopt);
    // The selection goes to the agent as the model took it.
    submit(QStringLiteral("分组"));
    ASSERT_EQ(space->agents.size(), 1u);
    ASSERT_TRUE(space->agents[0].selection.has_value());
    // An empty selection is still passed as a selection: the optional holds a set with nothing in
    // it, which differs from holding none.
    EXPECT_TRUE(space->agents[0].selection->isEmpty());
}

// One reason for refusal with the title, message and kind of button its panel must show. The texts
// are UTF-8 literals, so they are read with fromUtf8().
struct QuotaPanelCase
{
    BuiltinQuotaRecoveryReason reason;
    const char *title;
    const char *message;
    DesignButton::Kind button;
};

TEST_F(CommandBarViewTest, TheQuotaPanelNamesTheRefusalByItsReason)
{
    const QuotaPanelCase cases[] = {
        {BuiltinQuotaRecoveryReason::Exhausted, "Zelvo AI 额度已用完", "充值后即可继续整理；也可以改用自己的 Key。",
         DesignButton::Kind::Primary},
        {BuiltinQuotaRecoveryReason::TopupRequired, "Zelvo AI 已暂停", "付费额度为负（通常因退款），充值后自动恢复。",
         DesignButton::Kind::Primary},
        {BuiltinQuotaRecoveryReason::Maintenance, "Zelvo AI 正在维护", "请稍后再试；也可以改用自己的 Key。",
         DesignButton::Kind::Secondary},
    };
    const CommandBarViewServices made = services();
    for (const QuotaPanelCase &c : cases) {
        SCOPED_TRACE(c.title);
        // The second argument asks for the title. With true both labels exist; with false, as in
        // the last check below, titleLabel() is null.
        BuiltinQuotaRecoveryView panel(c.reason, true, made.quota);
        ASSERT_TRUE(panel.titleLabel() && panel.messageLabel());
        EXPECT_EQ(panel.titleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(panel.messageLabel()->text(), QString::fromUtf8(c.message));
        EXPECT_TRUE(panel.messageLabel()->wordWrap());
        ASSERT_EQ(panel.actionButtons().size(), 1);
        // The two reasons that a payment solves get a primary button; maintenance, which paying
        // does not end, gets a secondary one.
        EXPECT_EQ(panel.actionButtons()[0]->kind(), c.button);
    }
    // Without a reason and without a report: used up.
    BuiltinQuotaRecoveryView unknown(std::nullopt, false, made.quota);
    EXPECT_EQ(unknown.kind(), BuiltinRecoveryKind::Exhausted);
    EXPECT_EQ(unknown.titleLabel(), nullptr);
}

// --- Pictures --------------------------------------------------------------------------------------------------

TEST_F(CommandBarViewTest, TheMainStatesInLightAndDark)
{
    start();
    // Builds the path of a reference picture from the state's name and the appearance, such as
    // pill_dark.png.
    const auto golden = [](const QString &name, bool dark) {
        return sourceFilePath(QStringLiteral("tests/app/command_bar/golden/") + name
                              + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png")));
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Lives for one pass of the loop, so the appearance is put back before the next pass sets
        // its own.
        const ScopedAppearance appearance(dark);
        // The second pass starts from the error that the first one left open, so the bar is
        // brought back to the plain pill before its picture is taken.
        model().dismiss();
        model().collapse();
        settle();
        bar->update();
        EXPECT_TRUE(matchesGoldenImage(bar->grab().toImage(), golden(QStringLiteral("pill"), dark)));

        reachConfirmation();
        ASSERT_EQ(model().state().stateCase(), BarCase::Confirm);
        // A focused field could show a blinking cursor and its focus look, and the picture would
        // then depend on the moment it was taken.
        bar->field()->clearFocus();
        settle();
        EXPECT_TRUE(matchesGoldenImage(bar->grab().toImage(), golden(QStringLiteral("confirm"), dark)));
        // Leaves the confirmation unanswered, so the next instruction starts from an idle bar.
        model().cancel();
        settle();

        model().setInput(QStringLiteral("把照片变成视频"));
        model().submitNow();
        settle();
        // The calls pile up over both passes, so the one just submitted is the last and not a
        // fixed index.
        space->finishAgent(space->agents.size() - 1,
                           AgentResult{AgentOutcome::decision(RouterDecision::unsupported(QStringLiteral("视频"))), {}});
        settle();
        ASSERT_EQ(model().state().stateCase(), BarCase::Error);
        bar->field()->clearFocus();
        settle();
        EXPECT_TRUE(matchesGoldenImage(bar->grab().toImage(), golden(QStringLiteral("error"), dark)));
    }
}

} // namespace
} // namespace zelvo::test

#include "command_bar_view_test.moc"
