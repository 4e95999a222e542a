#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

/// Opening, revealing and trashing files through the desktop. The application supplies the real one; tests a fake.
class SystemFileActionPerforming
{
public:
    virtual ~SystemFileActionPerforming() = default;
    virtual bool open(const QStringList &paths) = 0;
    virtual void reveal(const QStringList &paths) = 0;
};

/// Platform services of the application dock: finding and opening applications.
class AppDockSystemPerforming
{
public:
    virtual ~AppDockSystemPerforming() = default;
    virtual bool openFiles(const QStringList &paths, const QString &bundleIdentifier) = 0;
};

} // namespace zelvo
