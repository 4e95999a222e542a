// The shortcut sheet as a layer of the window: every way of closing it, its height against its content, and how it
// looks light and dark.

#include "app/window/island_close_button.h"
#include "app/window/shortcut_cheatsheet_view.h"
#include "tests/app/window/window_widget_support.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

// Returns two sections: one with the given number of rows, counted from 0, and a fixed one with a
// single row. The keys repeat after ten rows, so row 10 shows Ctrl+0 again, which does no harm
// because the tests look at titles and heights.
QList<ShortcutCheatsheetSection> cheatsheetFixture(int rows)
{
    ShortcutCheatsheetSection section{QStringLiteral("文件"), {}};
    for (int row = 0; row < rows; ++row)
        section.entries.append({QStringLiteral("命令 %1").arg(row), QStringLiteral("Ctrl+%1").arg(row % 10)});
    return {section, {QStringLiteral("命令栏"), {{QStringLiteral("打开命令栏"), QStringLiteral("Ctrl+K")}}}};
}

// A window with the sheet as its child, so the window deletes the sheet. The close callback
// captures this and only counts. The QWidget member makes the host impossible to copy, which keeps
// that pointer valid.
struct CheatsheetHost
{
    explicit CheatsheetHost(int rows)
    {
        window.resize(900, 800);
        sheet = new ShortcutCheatsheetView(cheatsheetFixture(rows), [this] { ++closes; }, &window);
        // The sheet is created before the window is shown, so it appears together with it. A child
        // added to a window that is already visible would stay hidden until shown itself.
        window.show();
        test::settle();
    }
    QWidget window;
    ShortcutCheatsheetView *sheet = nullptr;
    int closes = 0;
};

TEST(ShortcutCheatsheetView, EscapeTheCloseButtonAndTheDimmedBackgroundCloseIt)
{
    struct Case
    {
        const char *name;
        std::function<void(ShortcutCheatsheetView &)> act;
        int closes;
    };
    // The 520 wide panel is centred in a window 900 wide and so begins at about x = 190, which
    // puts the click at (5, 5) on the background. The last two rows are the counterpart: input
    // that must leave the sheet open.
    const Case cases[] = {
        {"escape", [](ShortcutCheatsheetView &sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }, 1},
        {"close button", [](ShortcutCheatsheetView &sheet) { sheet.closeButton()->click(); }, 1},
        {"background", [](ShortcutCheatsheetView &sheet) { QTest::mouseClick(&sheet, Qt::LeftButton, {}, QPoint(5, 5)); },
         1},
        {"panel", [](ShortcutCheatsheetView &sheet) {
             // The event goes to the sheet itself and not to the panel, so the sheet has to tell
             // by position that the click fell inside the panel.
             QTest::mouseClick(&sheet, Qt::LeftButton, {}, sheet.panel()->geometry().center());
         }, 0},
        {"another key", [](ShortcutCheatsheetView &sheet) { QTest::keyClick(&sheet, Qt::Key_A); }, 0},
    };
    for (const Case &c : cases) {
        // A new host for each row, so that no count carries over from the row before.
        CheatsheetHost host(3);
        c.act(*host.sheet);
        EXPECT_EQ(host.closes, c.closes) << c.name;
    }
}

TEST(ShortcutCheatsheetView, WhatIsBehindThePanelDoesNotShowThrough)
{
    // The same sheet over two backdrops: inside the panel both pictures are alike.
    std::vector<QImage> shots;
    QRect panel;
    // The two colours have no channel in common, so even a slightly translucent panel would give
    // different pixels in the two pictures.
    for (const QColor backdrop : {QColor(Qt::green), QColor(Qt::magenta)}) {
        CheatsheetHost host(3);
        QPalette palette;
        palette.setColor(QPalette::Window, backdrop);
        host.window.setPalette(palette);
        // Without this the window need not paint its palette colour, and the two backdrops might
        // not differ at all.
        host.window.setAutoFillBackground(true);
        test::settle();
        // Overwritten in each round. Both hosts have the same size and rows, so the last geometry
        // holds for both pictures.
        panel = host.sheet->panel()->geometry();
        shots.push_back(host.window.grab().toImage());
    }
    // The middle and two points near the right corners, moved inwards to stay clear of the edge.
    // With the left side at 190, right() is 709 and the second point lies at x = 679.
    for (const QPoint point : {panel.center(), QPoint(panel.right() - 30, panel.top() + 30),
                               QPoint(panel.right() - 20, panel.bottom() - 20)}) {
        SCOPED_TRACE(testing::Message() << point.x() << "," << point.y());
        EXPECT_EQ(shots[0].pixelColor(point), shots[1].pixelColor(point));
    }
}

TEST(ShortcutCheatsheetView, ThePanelIsAsHighAsItsRowsUpToTheLimitThenScrolls)
{
    CheatsheetHost shortList(2);
    const QWidget *panel = shortList.sheet->panel();
    EXPECT_EQ(panel->width(), 520);
    EXPECT_LT(panel->height(), 640);
    // A scroll bar maximum of 0 means that all the content fits and there is nothing to scroll.
    EXPECT_EQ(shortList.sheet->scrollArea()->verticalScrollBar()->maximum(), 0);
    // Centred in the window.
    EXPECT_NEAR(panel->geometry().center().x(), 450, 1);
    // The tolerance of 1 covers integer rounding in QRect::center(): a panel from x = 190 to 709
    // has its centre at 449, not 450.
    EXPECT_NEAR(panel->geometry().center().y(), 400, 1);

    // Sixty rows need more than the limit, so the height stops at 640 and the remainder becomes
    // scroll range.
    CheatsheetHost longList(60);
    EXPECT_EQ(longList.sheet->panel()->height(), 640);
    EXPECT_GT(longList.sheet->scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST(ShortcutCheatsheetView, ShowsEachRowsTitleAndKeys)
{
    CheatsheetHost host(2);
    QStringList texts;
    // findChildren searches all levels, so labels inside the scroll area are found too. The test
    // shows that each text is present, not its order or which keys stand beside which title.
    for (const QLabel *label : host.sheet->findChildren<QLabel *>())
        texts.append(label->text());
    // The first text is not in the fixture, so the sheet itself must supply it as its heading.
    for (const char *text : {"快捷键", "文件", "命令 0", "Ctrl+0", "命令 1", "命令栏", "打开命令栏", "Ctrl+K"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
}

TEST(ShortcutCheatsheetView, Screenshots)
{
    for (const bool dark : {false, true}) {
        // Set before the window is built and, being declared first, undone only after the window
        // is destroyed.
        test::ScopedAppearance appearance(dark);
        QWidget window;
        window.resize(900, 720);
        window.setAutoFillBackground(true);
        QList<ShortcutCheatsheetSection> sections = {
            {QStringLiteral("文件"), {{QStringLiteral("新建空间…"), QStringLiteral("Ctrl+N")},
                                     {QStringLiteral("添加文件…"), QStringLiteral("Ctrl+O")}}},
            {QStringLiteral("整理"), {{QStringLiteral("成组"), QStringLiteral("Ctrl+Alt+G")},
                                     {QStringLiteral("整理"), QStringLiteral("Shift+Ctrl+O")}}},
            {QStringLiteral("帮助"), {{QStringLiteral("键盘快捷键"), QStringLiteral("Ctrl+/")}}},
            {QStringLiteral("画布"), {{QStringLiteral("成组"), QStringLiteral("G")},
                                     {QStringLiteral("快速预览"), QStringLiteral("空格")},
                                     {QStringLiteral("并排对比"), QStringLiteral("Shift+空格")}}},
            {QStringLiteral("命令栏"), {{QStringLiteral("打开命令栏"), QStringLiteral("Ctrl+K")},
                                       {QStringLiteral("关闭浮层或取消选择"), QStringLiteral("Esc")}}},
        };
        // The window owns the sheet and deletes it at the end of each round. The sections include
        // the same title twice with different keys, Ctrl+Alt+G and G.
        auto *sheet = new ShortcutCheatsheetView(sections, [] {}, &window);
        window.show();
        test::settle();
        Q_UNUSED(sheet);
        EXPECT_TRUE(test::saveScreenshot(&window, dark ? QStringLiteral("shortcut_cheatsheet_dark")
                                                       : QStringLiteral("shortcut_cheatsheet_light")));
    }
}

} // namespace
} // namespace zelvo
