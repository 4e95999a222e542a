#include "app/shell/main_window.h"

#include "kit/base/version.h"

namespace zelvo {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromUtf8(kApplicationDisplayName));
    resize(1200, 800);
}

MainWindow::~MainWindow() = default;

} // namespace zelvo
