// The quick preview panel: what it shows of a list, stepping by buttons and keys, closing by the person (reported)
// and by the host (not reported), and where it opens.

#include "tests/app/preview/pdf_fixture.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/temp_dir.h"

#include "app/preview/quick_look_embed_view.h"
#include "app/preview/quick_preview_panel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

struct PanelHarness
{
    test::DeferredDeletes deferredDeletes;
    PanelHarness()
    {
        QuickLookEmbedView::Services services;
        services.thumbnails = std::make_shared<test::FakeThumbnailGenerator>();
        services.arbiter = &arbiter;
        controller = std::make_unique<QuickPreviewController>(services, [this](QWidget *panel) {
            ++presented;
            panel->show();
        });
        controller->onSelectionChanged = [this](const std::optional<QUrl> &url) { reported.append(url); };
        for (const char *name : {"a.txt", "b.png", "c.md"})
            items.append(QUrl::fromLocalFile(dir.writeFile(QString::fromLatin1(name), "x")));
    }

    /// Sends a key to the panel as the person would.
    bool key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(controller->panel(), &press);
        return press.isAccepted();
    }

    test::TempDir dir;
    MediaPlaybackArbiter arbiter;
    std::unique_ptr<QuickPreviewController> controller;
    QList<QUrl> items;
    QList<std::optional<QUrl>> reported;
    int presented = 0;
};

TEST(QuickPreviewController, ShowsTheSelectionWithinItsListAndStepsWithoutWrapping)
{
    PanelHarness h;
    h.controller->update(h.items.at(0), h.items, nullptr);
    ASSERT_NE(h.controller->panel(), nullptr);
    EXPECT_TRUE(h.controller->panel()->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(h.controller->panel()->windowTitle(), QStringLiteral("a.txt"));
    EXPECT_EQ(h.controller->pageLabel()->text(), QStringLiteral("1 / 3"));
    EXPECT_FALSE(h.controller->previousButton()->isEnabled());
    EXPECT_TRUE(h.controller->nextButton()->isEnabled());

    h.key(Qt::Key_Left); // nothing before the first
    EXPECT_TRUE(h.reported.isEmpty());
    h.controller->nextButton()->click();
    EXPECT_EQ(h.reported, (QList<std::optional<QUrl>>{h.items.at(1)}));
    EXPECT_EQ(h.controller->pageLabel()->text(), QStringLiteral("2 / 3"));

    // Shift does not matter; Control, Alt and Meta pass the key on.
    EXPECT_FALSE(h.key(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(h.controller->selectedURL(), h.items.at(1));
    h.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(h.controller->selectedURL(), h.items.at(2));
    EXPECT_FALSE(h.controller->nextButton()->isEnabled());
    h.key(Qt::Key_Right);
    EXPECT_EQ(h.controller->selectedURL(), h.items.at(2));
    EXPECT_EQ(h.reported.size(), 2);

    // The host's answer to the step keeps the panel, its list and its place.
    const QWidget *panel = h.controller->panel();
    h.controller->update(h.items.at(2), h.items, nullptr);
    EXPECT_EQ(h.controller->panel(), panel);
    EXPECT_EQ(h.controller->pageLabel()->text(), QStringLiteral("3 / 3"));
    EXPECT_EQ(h.presented, 1);

    // A selection outside the list is shown alone.
    const QUrl alone = QUrl::fromLocalFile(h.dir.writeFile(QStringLiteral("alone.txt"), "x"));
    h.controller->update(alone, h.items, nullptr);
    EXPECT_EQ(h.controller->pageLabel()->text(), QStringLiteral("1 / 1"));
    EXPECT_FALSE(h.controller->previousButton()->isEnabled());
    EXPECT_FALSE(h.controller->nextButton()->isEnabled());
}

TEST(QuickPreviewController, ThePersonsCloseIsReportedAndTheHostsIsNot)
{
    for (const int code : {Qt::Key_Escape, Qt::Key_Space}) {
        PanelHarness h;
        h.controller->update(h.items.at(1), h.items, nullptr);
        const QPointer<QWidget> panel = h.controller->panel();
        EXPECT_TRUE(h.key(code));
        EXPECT_EQ(h.reported, (QList<std::optional<QUrl>>{std::nullopt})) << code;
        EXPECT_EQ(h.controller->panel(), nullptr);
        EXPECT_FALSE(h.controller->selectedURL());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(panel.isNull());
    }
    {
        PanelHarness h;
        h.controller->update(h.items.at(1), h.items, nullptr);
        h.controller->update(std::nullopt, h.items, nullptr);
        EXPECT_EQ(h.controller->panel(), nullptr);
        EXPECT_TRUE(h.reported.isEmpty());

        // Every opening builds a new panel.
        h.controller->update(h.items.at(0), h.items, nullptr);
        EXPECT_EQ(h.presented, 2);
        h.controller->dismantle();
        EXPECT_EQ(h.controller->panel(), nullptr);
        EXPECT_TRUE(h.reported.isEmpty());
    }
}

// Space and Escape close the panel wherever the keyboard is inside it, not only on the panel itself: a step button
// with focus does not take Space as a click, nor the preview as a scroll.
TEST(QuickPreviewController, SpaceOrEscapeTypedAnywhereInThePanelClosesIt)
{
    for (const int code : {Qt::Key_Space, Qt::Key_Escape}) {
        for (const bool onTheButton : {true, false}) {
            SCOPED_TRACE(onTheButton ? "the step button" : "the preview");
            PanelHarness h;
            h.controller->update(h.items.at(1), h.items, nullptr);
            QWidget *panel = h.controller->panel();
            ASSERT_NE(panel, nullptr);
            QWidget *inside = onTheButton ? static_cast<QWidget *>(h.controller->nextButton())
                                          : panel->findChild<QuickLookEmbedView *>();
            ASSERT_NE(inside, nullptr);
            QTest::keyClick(inside, Qt::Key(code));
            EXPECT_EQ(h.reported, (QList<std::optional<QUrl>>{std::nullopt})) << code;
            EXPECT_EQ(h.controller->panel(), nullptr) << code;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Keys typed elsewhere are not the panel's.
    PanelHarness h;
    h.controller->update(h.items.at(1), h.items, nullptr);
    QWidget other;
    QTest::keyClick(&other, Qt::Key_Space);
    EXPECT_NE(h.controller->panel(), nullptr);
    EXPECT_TRUE(h.reported.isEmpty());
}

TEST(QuickPreviewController, OpensCentredOverItsHostsWindow)
{
    const test::ScopedKitTexts chinese = test::ScopedKitTexts::chinese();
    PanelHarness h;
    QWidget host;
    host.setGeometry(100, 80, 1200, 900);
    host.show();
    h.controller->update(h.items.at(0), h.items, &host);
    const QRect frame = host.frameGeometry();
    EXPECT_EQ(h.controller->panel()->pos(), QPoint(frame.center().x() - 360, frame.center().y() - 320));
    EXPECT_EQ(h.controller->panel()->minimumSize(), QSize(480, 360));
    EXPECT_EQ(h.controller->previousButton()->toolTip(), QStringLiteral("上一个文件"));
    EXPECT_EQ(h.controller->nextButton()->accessibleName(), QStringLiteral("下一个文件"));
}

} // namespace
} // namespace zelvo
