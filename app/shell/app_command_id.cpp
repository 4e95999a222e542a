#include "app/shell/app_command_id.h"

#include <QHash>

namespace zelvo {

namespace {

constexpr const char *kCaseNames[AppCommandID::caseCount] = {
    "export", "exportAll", "exportSelection", "exportCurrentGroup", "moveToDirectory", "trash",
    "changeGroupDestination", "archiveMove", "reviewPendingMoves", "submenu", "registered",
};

bool isNamed(AppCommandID::Case c)
{
    return c == AppCommandID::Case::Registered || c == AppCommandID::Case::Submenu;
}

} // namespace

AppCommandID::AppCommandID(Case c)
    : m_case(c)
{
    Q_ASSERT_X(!isNamed(c), "AppCommandID", "this case needs its name");
}

AppCommandID::AppCommandID(Case c, QString name)
    : m_case(c)
    , m_name(std::move(name))
{
}

AppCommandID AppCommandID::registered(const QString &commandId, const QString &variant)
{
    Q_ASSERT(!commandId.isEmpty());
    return {Case::Registered, variant.isEmpty() ? commandId : commandId + u':' + variant};
}

AppCommandID AppCommandID::submenu(const QString &name)
{
    Q_ASSERT(!name.isEmpty());
    return {Case::Submenu, name};
}

QString AppCommandID::caseName(Case c)
{
    return QString::fromLatin1(kCaseNames[int(c)]);
}

QString AppCommandID::name() const
{
    return isNamed(m_case) ? m_name : caseName(m_case);
}

size_t qHash(const AppCommandID &id, size_t seed)
{
    // The name tells the identities of one menu bar apart, so it hashes them alike.
    return qHash(id.name(), seed);
}

} // namespace zelvo
