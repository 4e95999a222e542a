#include "app/shell/main_window.h"
#include "kit/base/version.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(zelvo::kApplicationIdentifier));
    QApplication::setApplicationDisplayName(QString::fromUtf8(zelvo::kApplicationDisplayName));
    QApplication::setApplicationVersion(zelvo::applicationVersion());

    zelvo::MainWindow window;
    window.show();
    return app.exec();
}
