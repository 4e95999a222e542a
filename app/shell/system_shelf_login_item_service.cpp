/*
 * Answers for the login item by pairing what the autostart entry says with a look at the disk for
 * the program it names. No status is stored here, and a change that fails leaves as a
 * `ShelfLoginItemError`.
 */
#include "app/shell/system_shelf_login_item_service.h"

#include <QFileInfo>

namespace zelvo {

namespace {

bool shelfLoginProgramIsThere(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

// `m_item` is built from `m_executable`, so the class must keep declaring `m_executable` first.
SystemShelfLoginItemService::SystemShelfLoginItemService(QString executable, QString autostartFolder)
    : m_executable(std::move(executable))
    , m_item(m_executable, std::move(autostartFolder))
{
}

int SystemShelfLoginItemService::status() const
{
    const std::optional<QString> program = m_item.registeredProgram();
    if (!program)
        return statusNotRegistered;
    // Checks the entry's own program, not `m_executable`: an entry naming another runnable copy
    // counts as enabled.
    return shelfLoginProgramIsThere(*program) ? statusEnabled : statusNotFound;
}

void SystemShelfLoginItemService::registerItem()
{
    if (!shelfLoginProgramIsThere(m_executable))
        throw ShelfLoginItemError(QStringLiteral("the application is not at %1").arg(m_executable));
    if (!m_item.setEnabled(true))
        throw ShelfLoginItemError(m_item.errorString());
}

void SystemShelfLoginItemService::unregister()
{
    if (!m_item.setEnabled(false))
        throw ShelfLoginItemError(m_item.errorString());
}

} // namespace zelvo
