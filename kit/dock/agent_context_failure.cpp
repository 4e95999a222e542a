/*
 * Builds the errors of the hand-off and maps failure cases to printable names and back. One list
 * of names, indexed by the enumeration's values, serves both directions, and the failure's message
 * is made from the same names.
 */
#include "kit/dock/agent_context_failure.h"

#include <QStringList>

#include <cstring>

namespace zelvo {
namespace {

// Position is meaning here: "emptySelection" is at index 2 and EmptySelection has value 2. A case
// added or moved in the enumeration needs the same change here.
const QStringList &agentFailureCaseNames()
{
    // In the order of the enumeration.
    static const QStringList names{
        QStringLiteral("unavailableFile"),     QStringLiteral("unsupportedFile"),
        QStringLiteral("emptySelection"),      QStringLiteral("invalidSelection"),
        QStringLiteral("invalidTarget"),       QStringLiteral("linkTooLong"),
        QStringLiteral("taskListUnavailable"), QStringLiteral("applicationUnavailable"),
    };
    return names;
}

} // namespace

QString agentContextFailureCaseName(AgentContextFailure::Case failureCase)
{
    // value gives an empty string for an index outside the list, where at would assert.
    return agentFailureCaseNames().value(int(failureCase));
}

std::optional<AgentContextFailure::Case> agentContextFailureCaseFromName(QStringView name)
{
    // The match is exact and case-sensitive.
    const qsizetype index = agentFailureCaseNames().indexOf(name);
    if (index < 0)
        return std::nullopt;
    return AgentContextFailure::Case(index);
}

AgentContextFailure::AgentContextFailure(Case failureCase, std::optional<QString> path)
    : m_case(failureCase), m_path(std::move(path))
{
    // Reads m_path, since the parameter has already been moved from.
    setMessage(m_path ? agentContextFailureCaseName(m_case) + QStringLiteral(": ") + *m_path
                      : agentContextFailureCaseName(m_case));
}

AgentMaterialsFileError::AgentMaterialsFileError(QString path, int code) : m_path(std::move(path)), m_code(code)
{
    // Both values go into one arg call, so a "%2" inside the path is not taken for a placeholder.
    setMessage(QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(code))));
}

AgentContextCancelled::AgentContextCancelled() : Error(QStringLiteral("cancelled")) {}

} // namespace zelvo
