/*
 * Feeds update results to one AppUpdateDialogPresenter and inspects the QMessageBox each produces.
 * The function that opens links is a lambda recording its URL, so pressing the release button can
 * be observed without a browser. Because the same presenter handles all five results in turn, the
 * test also shows that a later box takes the place of an earlier one.
 */
#include "app/settings/app_update_dialog_presenter.h"

#include "tests/app/window/window_widget_support.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Kind = AppUpdateResult::Kind;

TEST(AppUpdateDialogPresenter, ANewReleaseLinksToItsPageAndNothingElseIsOffered)
{
    auto texts = test::ScopedKitTexts::chinese();
    QList<QUrl> opened;
    AppUpdateDialogPresenter presenter([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });

    AppUpdateResult available{Kind::Available, QStringLiteral("1.3.0"), QStringLiteral("4"),
                              QStringLiteral("https://example.com/releases/1.3.0"), QStringLiteral("<b>Fixes</b>")};
    presenter.present(available);
    QMessageBox *box = presenter.dialog();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal()) << "the check never holds the user up";
    EXPECT_EQ(box->text(), QStringLiteral("发现新版本 1.3.0"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("<b>Fixes</b>"));
    // Qt's default format, AutoText, would guess from the content whether the text is markup.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    auto *open = box->findChild<QAbstractButton *>(QStringLiteral("updates.openReleasePage"));
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/releases/1.3.0"))});

    // Trailing members left out of a row are value-initialised. The failed row skips four of them,
    // so its error text lands in the sixth.
    const struct
    {
        AppUpdateResult result;
        const char *text;
    } others[] = {
        {{Kind::UpToDate, QStringLiteral("1.2.0"), QStringLiteral("1"), QStringLiteral("https://example.com/r")},
         "已是最新版本"},
        {{Kind::NotConfigured}, "无法检查更新：未配置更新源"},
        {{Kind::Failed, {}, {}, {}, {}, QStringLiteral("HTTP 404")}, "无法检查更新：HTTP 404"},
        // Never from a parsed feed, but a page that is not https is never offered.
        {{Kind::Available, QStringLiteral("2.0"), QStringLiteral("1"), QStringLiteral("http://example.com/r")},
         "发现新版本 2.0"},
    };
    for (const auto &other : others) {
        presenter.present(other.result);
        test::settle();
        QMessageBox *shown = presenter.dialog();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), QString::fromUtf8(other.text));
        EXPECT_EQ(shown->findChild<QAbstractButton *>(QStringLiteral("updates.openReleasePage")), nullptr) << other.text;
        EXPECT_EQ(shown->buttons().size(), 1);
    }
    // Still the one click from the first box: presenting a result opens nothing by itself.
    EXPECT_EQ(opened.size(), 1);
    // One box at a time.
    int visibleBoxes = 0;
    // Each widget adds 0 or 1, and the null cast for other widget types stops the test before
    // isVisible().
    for (QWidget *widget : QApplication::topLevelWidgets())
        visibleBoxes += qobject_cast<QMessageBox *>(widget) && widget->isVisible();
    EXPECT_EQ(visibleBoxes, 1);
}

} // namespace
} // namespace zelvo
