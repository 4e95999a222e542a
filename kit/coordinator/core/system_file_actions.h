#pragma once

// The dock's system side is the tool dock core's own interface.
#include "kit/dock/app_dock_system_performing.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace zelvo {

/// Opening and revealing files through the desktop. The application supplies `DesktopFileActions`; tests a fake.
/// Nothing is reported back: the caller's feedback counts the files it handed over.
class SystemFileActionPerforming
{
public:
    virtual ~SystemFileActionPerforming() = default;
    /// Each file with its default application, in list order; one file that does not open stops none of the others.
    virtual void open(const QList<QUrl> &files) = 0;
    /// All the files together, selected in the file manager.
    virtual void reveal(const QList<QUrl> &files) = 0;
};

} // namespace zelvo
