#include "kit/base/gui_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace zelvo {

bool isOnGuiThread()
{
    // A command-line program's application object has no GUI thread: only a GUI application's thread is one.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->inherits("QGuiApplication") && QThread::currentThread() == app->thread();
}

void assertOffGuiThread(const char *component)
{
    Q_ASSERT_X(!isOnGuiThread(), component, "disk work on the GUI thread");
    Q_UNUSED(component);
}

} // namespace zelvo
