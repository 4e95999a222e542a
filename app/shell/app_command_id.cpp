#include "app/shell/app_command_id.h"

#include <QHash>

namespace zelvo {

AppCommandID::AppCommandID(bool submenu, QString name)
    : m_submenu(submenu)
    , m_name(std::move(name))
{
    Q_ASSERT(!m_name.isEmpty());
}

AppCommandID AppCommandID::registered(const QString &commandId, const QString &variant)
{
    Q_ASSERT(!commandId.isEmpty());
    return {false, variant.isEmpty() ? commandId : commandId + u':' + variant};
}

AppCommandID AppCommandID::submenu(const QString &name)
{
    Q_ASSERT(!name.isEmpty());
    return {true, name};
}

size_t qHash(const AppCommandID &id, size_t seed)
{
    // The name tells the identities of one menu bar apart, so it hashes them alike.
    return qHash(id.name(), seed);
}

} // namespace zelvo
