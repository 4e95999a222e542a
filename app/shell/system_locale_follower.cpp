#include "app/shell/system_locale_follower.h"

#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>
#include <QEvent>

namespace zelvo {

bool SystemLocaleFollower::eventFilter(QObject *watched, QEvent *event)
{
    // The application hears of the change before it passes it on to the windows, which then look their texts up.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance())
        KitLocalization::systemLanguagesChanged();
    return QObject::eventFilter(watched, event);
}

} // namespace zelvo
