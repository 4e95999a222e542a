/*
 * Runs the settings folder chooser twice on the same window, once cancelled and once accepted, and
 * checks that each run opens a window-modal folder dialog, reports back through its callback
 * exactly once, and removes the dialog afterwards.
 */
#include "app/settings/settings_context.h"

#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QFileDialog>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// The folder chooser's dialog is modal to the settings window only, and answers once: the folder, or nothing.
TEST(SettingsFolderChooser, TheDialogIsWindowModalAndAnswersOnce)
{
    test::TempDir dir;
    const QString folder = dir.makeDir(QStringLiteral("Imports"));
    QWidget window;
    window.show();
    const std::shared_ptr<SettingsFolderChooser> chooser = SettingsFolderChooser::fileDialog();

    struct Case
    {
        bool accept;
        std::optional<QString> expected;
    };
    for (const Case &c : {Case{false, std::nullopt}, Case{true, folder}}) {
        int answers = 0;
        std::optional<QString> chosen;
        chooser->chooseFolder(&window, QStringLiteral("选择文件夹"), dir.path(), [&](std::optional<QString> path) {
            ++answers;
            chosen = std::move(path);
        });
        auto *dialog = window.findChild<QFileDialog *>(QStringLiteral("settingsFolderDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(answers, 0) << "nothing is answered while the dialog is open";
        if (c.accept) {
            dialog->selectFile(folder);
            // QFileDialog makes accept() protected, while it is public in QDialog. The cast gets
            // past that, and since the function is virtual, the file dialog's own version still
            // runs.
            static_cast<QDialog *>(dialog)->accept(); // the dialog's own button
        } else {
            dialog->reject();
        }
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(chosen, c.expected);
        // No event loop is running here, so a deferred deletion would stay queued. Delivering it
        // explicitly lets the next line check that the dialog is gone, and keeps the second round
        // from finding the first one's dialog by name.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.findChild<QFileDialog *>(QStringLiteral("settingsFolderDialog")), nullptr);
    }
}

} // namespace
} // namespace zelvo
