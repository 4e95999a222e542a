/*
 * Stops a build with assertions when field-table state is touched off the application object's
 * thread.
 */
#include "kit/coordinator/core/field_table.h"

#include <QCoreApplication>
#include <QThread>

namespace zelvo {

void assertOnGuiThread(const char *owner)
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               owner, "used off the GUI thread");
    // Without assertions the parameter is otherwise unused.
    Q_UNUSED(owner);
}

} // namespace zelvo
