#include "app/shell/main_window.h"

#include "app/shell/app_command_live_panels.h"
#include "app/shell/app_menu_bar.h"
#include "app/shell/app_menu_localization.h"
#include "app/shell/app_shell_command_host.h"
#include "kit/base/version.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>

namespace zelvo {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromUtf8(kApplicationDisplayName));
    resize(1200, 800);

    AppShellActions shell;
    shell.about = [this] { showAbout(); };
    shell.quit = [] { QApplication::quit(); };
    m_menus = new AppMenuBar(menuBar(), std::make_shared<AppShellCommandHost>(), liveCommandPanels(this),
                             std::move(shell));
}

MainWindow::~MainWindow() = default;

void MainWindow::showAbout()
{
    QMessageBox box(this);
    box.setWindowTitle(AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "关于 Zelvo Rozidedor")));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromUtf8(kApplicationDisplayName) + u' ' + applicationVersion());
    box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box.exec();
}

} // namespace zelvo
