// The empty state card, the design buttons, the island header and the host window probe.

#include "app/window/design_button.h"
#include "app/window/empty_state_view.h"
#include "app/window/host_window_box.h"
#include "app/window/island_close_button.h"
#include "app/window/island_header.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

using test::ScopedKitTexts;
using Kind = EmptyStateView::Kind;

// Each row builds its own view and checks three things in turn: whether the button exists, whether
// it is enabled, and how often the action runs on one click. The second row gives NoSession no
// action, so the button stays but is disabled, and the last gives EmptyCanvas an action and still
// expects no button.
TEST(EmptyStateView, ButtonFollowsTheKindAndTheAction)
{
    auto texts = ScopedKitTexts::chinese();
    struct Case
    {
        Kind kind;
        bool withAction;
        bool hasButton;
        bool enabled;
    };
    const Case cases[] = {
        {Kind::NoSession, true, true, true},
        {Kind::NoSession, false, true, false},
        {Kind::PermissionDenied, false, true, false},
        {Kind::EmptyCanvas, true, false, false},
    };
    for (const Case &c : cases) {
        int runs = 0;
        // The lambda is wrapped in std::function because a bare lambda and nullptr have no common
        // type for the conditional. It captures runs by reference, so runs is declared before the
        // view and outlives it.
        EmptyStateView view(c.kind, c.withAction ? std::function<void()>([&runs] { ++runs; }) : nullptr, true);
        view.resize(800, 600);
        view.show();
        auto *button = test::findByIdentifier<DesignButton>(&view, QStringLiteral("sessionWindow.emptyState.primaryAction"));
        // Fatal on a mismatch, because a missing button that was expected would otherwise slip
        // through the continue below unchecked.
        ASSERT_EQ(button != nullptr, c.hasButton) << int(c.kind);
        if (!button)
            continue;
        EXPECT_EQ(button->isEnabled(), c.enabled);
        // The click is sent to disabled buttons as well: for NoSession without an action, runs
        // must still be 0 afterwards.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(runs, c.enabled ? 1 : 0);
    }
}

TEST(EmptyStateView, TextsOfEachKindAndTheLinuxFolderWording)
{
    auto texts = ScopedKitTexts::chinese();
    // Compares the whole Copy at once. The extra parentheses keep the commas inside the braces
    // from being read as separators between macro arguments.
    EXPECT_EQ(EmptyStateView::copy(Kind::NoSession),
              (EmptyStateView::Copy{QStringLiteral("开始整理"),
                                    QStringLiteral("选择 Downloads、桌面或任意文件夹——文件不会被复制或上传，之后的整理随时可撤销"),
                                    QStringLiteral("选择文件夹…")}));
    // No action title goes with the missing button that the first test expects for this kind.
    EXPECT_EQ(EmptyStateView::copy(Kind::EmptyCanvas).actionTitle, std::nullopt);
    EXPECT_EQ(EmptyStateView::copy(Kind::PermissionDenied).actionTitle, QStringLiteral("打开系统设置"));
    EXPECT_EQ(EmptyStateView::symbolName(Kind::PermissionDenied), QStringLiteral("lock.shield"));
}

TEST(EmptyStateView, CardKeepsItsWidthAndTheCanvasShowsThrough)
{
    auto texts = ScopedKitTexts::chinese();
    EmptyStateView narrow(Kind::NoSession, [] {}, true);
    // The view is made narrower than the card on purpose: with 300 pixels to offer, the card must
    // still be 340 wide and not shrink to fit.
    narrow.resize(300, 500);
    narrow.show();
    test::settle();
    EXPECT_EQ(narrow.card()->width(), 340);
    EXPECT_FALSE(narrow.testAttribute(Qt::WA_TransparentForMouseEvents));

    EmptyStateView overCanvas(Kind::EmptyCanvas, nullptr, false);
    overCanvas.resize(800, 600);
    overCanvas.show();
    test::settle();
    // With this attribute Qt passes mouse events to whatever lies under the view, so the canvas
    // stays usable beneath the card. The NoSession view above must not have it, since its button
    // needs the clicks.
    EXPECT_TRUE(overCanvas.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Centred in the space it is given.
    EXPECT_EQ(overCanvas.card()->geometry().x(), (800 - 340) / 2);
}

TEST(EmptyStateView, PicturesInBothLooks)
{
    auto texts = ScopedKitTexts::chinese();
    for (const bool dark : {false, true}) {
        // Set before the views are built and held for the whole inner loop, so the three kinds are
        // pictured in the same look.
        test::ScopedAppearance appearance(dark);
        for (const Kind kind : {Kind::NoSession, Kind::EmptyCanvas, Kind::PermissionDenied}) {
            EmptyStateView view(kind, [] {}, true);
            view.resize(640, 420);
            view.show();
            test::settle();
            // The kind enters the name as its integer value, so reordering the enumerators would
            // change which picture belongs to which name.
            const QString name = QStringLiteral("empty-state-%1-%2").arg(int(kind)).arg(dark ? "dark" : "light");
            EXPECT_TRUE(test::saveScreenshot(&view, name)) << name.toStdString();
        }
    }
}

TEST(DesignButton, DisabledLooks)
{
    namespace C = DesignTokens::Colors;
    using B = DesignButton;
    // Both kinds share one disabled pair. A primary button changes both its colours when disabled,
    // while a secondary one keeps accentSoft and changes only the first.
    for (const Appearance look : {Appearance::Light, Appearance::Dark}) {
        EXPECT_EQ(B::colors(B::Kind::Primary, true, look),
                  (B::Colors{C::onAccent().resolve(look), C::accent().resolve(look)}));
        EXPECT_EQ(B::colors(B::Kind::Primary, false, look),
                  (B::Colors{C::textTertiary().resolve(look), C::accentSoft().resolve(look)}));
        EXPECT_EQ(B::colors(B::Kind::Secondary, true, look),
                  (B::Colors{C::accent().resolve(look), C::accentSoft().resolve(look)}));
        EXPECT_EQ(B::colors(B::Kind::Secondary, false, look),
                  (B::Colors{C::textTertiary().resolve(look), C::accentSoft().resolve(look)}));
    }
    // The height handed to the constructor must come back unchanged as the height of the size
    // hint.
    DesignButton button(B::Kind::Primary, QStringLiteral("选择文件夹…"), 34);
    EXPECT_EQ(button.sizeHint().height(), 34);
}

TEST(DesignButton, AtItsSizeHintTheTitleIsShownWhole)
{
    // Titles in both languages whose advance in the button's font is not a whole number of pixels among them.
    const QStringList titles = {QStringLiteral("Add All"),      QStringLiteral("Ignore These"),
                                QStringLiteral("Place All"),    QStringLiteral("Apply All"),
                                QStringLiteral("Cancel"),       QStringLiteral("Start Organizing"),
                                QStringLiteral("全部加入"),     QStringLiteral("忽略这些"),
                                QStringLiteral("Review and Move…"), QStringLiteral("Ilj fit")};
    for (const DesignButton::Kind kind : {DesignButton::Kind::Primary, DesignButton::Kind::Secondary}) {
        for (const QString &title : titles) {
            SCOPED_TRACE(title.toStdString());
            DesignButton button(kind, title, 30);
            // The test counts 24 pixels of the hint as not available to the title, so a hint 100
            // wide leaves a room of 76.
            const int room = button.sizeHint().width() - 24;
            // elidedText returns its input unchanged only when it fits, so equality means that no
            // character was replaced by the ellipsis.
            EXPECT_EQ(QFontMetrics(button.font()).elidedText(title, Qt::ElideRight, room), title);
            // Checks the rounding with fractional metrics: a title that advances 61.4 pixels needs
            // a room of at least 62, and a hint rounded down to 61 would fail here.
            EXPECT_GE(room, QFontMetricsF(button.font()).horizontalAdvance(title));
        }
    }
}

TEST(IslandHeader, ALongTitleLosesItsMiddleAndTheCloseButtonKeepsItsSize)
{
    int closes = 0;
    // The title has 5 + 60 + 5 = 70 characters, far too many for a header 240 wide. Its two ends
    // differ from the filler, so the test can tell which part was dropped.
    const QString title = QStringLiteral("开头的部分") + QString(60, u'中') + QStringLiteral("结尾的部分");
    IslandHeader header(title, QStringLiteral("关闭"), [&closes] { ++closes; });
    header.resize(240, 44);
    header.show();
    test::settle();
    const QString shown = header.shownTitle();
    // Only two characters are checked at each end, because how many survive depends on the font's
    // metrics.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("开头"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("部分"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("…")));
    EXPECT_EQ(header.closeButton()->size(), QSize(22, 22));
    EXPECT_EQ(header.closeButton()->toolTip(), QStringLiteral("关闭"));
    QTest::mouseClick(header.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST(HostWindowProbe, RemembersTheWindowItWasPlacedInUntilThatWindowGoes)
{
    HostWindowBox box;
    // The probe holds a pointer to the box, so the box is declared first and is destroyed after
    // it.
    auto probe = std::make_unique<HostWindowProbe>(&box);
    EXPECT_EQ(box.window(), nullptr) << "not yet in a window";

    auto windowA = std::make_unique<QWidget>();
    // The probe goes one level below the window, so the box has to report the enclosing window and
    // not merely the probe's parent.
    auto *inner = new QWidget(windowA.get());
    probe->setParent(inner);
    EXPECT_EQ(box.window(), windowA.get());

    // This also takes the probe out of its parent's ownership. Without it, windowA.reset() would
    // delete the probe along with its children and the unique_ptr would delete it a second time.
    probe->setParent(nullptr);
    EXPECT_EQ(box.window(), windowA.get()) << "leaving keeps the last window";

    // Once the window is destroyed, the box must answer null and not hand out a dangling pointer.
    windowA.reset();
    EXPECT_EQ(box.window(), nullptr) << "held weakly";
}

} // namespace
} // namespace zelvo
