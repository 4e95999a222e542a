#include "app/shell/app_command_id.h"

#include <QHash>

namespace zelvo {

namespace {

constexpr const char *kCaseNames[AppCommandID::caseCount] = {
    "open", "revealInFinder", "rename", "manualRename",
    "templateRename", "smartRename", "export", "exportAll", "exportSelection", "exportCurrentGroup",
    "moveToDirectory", "removeFromSpace", "trash",
    "selectAll", "find",
    "togglePreview", "compare",
    "smartOrganize", "ruleOrganize", "ruleOrganizeDimension", "relocateSelection", "relocateWholeSpace",
    "smartPartitionSelection", "rulePartitionSelection", "rulePartitionSelectionDimension", "groupSmart",
    "moveToGroup", "subdivideSmart", "ruleSubdivide", "ruleSubdivideDimension",
    "arrangeGroup", "groupLayout", "alignAndDistribute", "alignAction", "changeGroupDestination", "archiveMove",
    "reviewPendingMoves",
    "switchWorkspace", "registered",
};

} // namespace

AppCommandID::AppCommandID(Case c)
    : m_case(c)
{
    Q_ASSERT_X(!takesPayload(c), "AppCommandID", "this case needs its payload");
}

AppCommandID::AppCommandID(Case c, Payload payload)
    : m_case(c)
    , m_payload(std::move(payload))
{
}

AppCommandID AppCommandID::ruleOrganizeDimension(PartitionDimension dimension)
{
    return {Case::RuleOrganizeDimension, dimension};
}

AppCommandID AppCommandID::rulePartitionSelectionDimension(PartitionDimension dimension)
{
    return {Case::RulePartitionSelectionDimension, dimension};
}

AppCommandID AppCommandID::ruleSubdivideDimension(PartitionDimension dimension)
{
    return {Case::RuleSubdivideDimension, dimension};
}

AppCommandID AppCommandID::groupLayout(const GroupLayoutAction &action)
{
    return {Case::GroupLayout, action};
}

AppCommandID AppCommandID::alignAction(AlignmentAction action)
{
    return {Case::AlignAction, action};
}

AppCommandID AppCommandID::switchWorkspace(const QString &spaceId)
{
    return {Case::SwitchWorkspace, spaceId};
}

AppCommandID AppCommandID::registered(const QString &commandId, const QString &variant)
{
    Q_ASSERT(!commandId.isEmpty());
    return {Case::Registered, variant.isEmpty() ? commandId : commandId + u':' + variant};
}

bool AppCommandID::takesPayload(Case c)
{
    switch (c) {
    case Case::Registered:
    case Case::RuleOrganizeDimension:
    case Case::RulePartitionSelectionDimension:
    case Case::RuleSubdivideDimension:
    case Case::GroupLayout:
    case Case::AlignAction:
    case Case::SwitchWorkspace:
        return true;
    default:
        return false;
    }
}

QString AppCommandID::caseName(Case c)
{
    return QString::fromLatin1(kCaseNames[int(c)]);
}

QString AppCommandID::name() const
{
    if (m_case == Case::Registered)
        return std::get<QString>(m_payload);
    const QString base = caseName(m_case);
    return std::visit(
        [&base](const auto &value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return base;
            else if constexpr (std::is_same_v<T, PartitionDimension>)
                return base + u':' + partitionDimensionName(value);
            else if constexpr (std::is_same_v<T, QString>)
                return base + u':' + value;
            else if constexpr (std::is_same_v<T, GroupLayoutAction>)
                return base + u':' + value.name();
            else
                return base + u':' + alignmentActionName(value);
        },
        m_payload);
}

size_t qHash(const AppCommandID &id, size_t seed)
{
    // The name is unique per case and payload, so it hashes both alike.
    return qHash(id.name(), seed);
}

QString partitionDimensionName(PartitionDimension dimension)
{
    switch (dimension) {
    case PartitionDimension::Type: return QStringLiteral("type");
    case PartitionDimension::Ext: return QStringLiteral("ext");
    case PartitionDimension::Mtime: return QStringLiteral("mtime");
    }
    Q_UNREACHABLE();
    return QString();
}

QString alignmentActionName(AlignmentAction action)
{
    switch (action) {
    case AlignmentAction::AlignLeft: return QStringLiteral("alignLeft");
    case AlignmentAction::AlignCenterX: return QStringLiteral("alignCenterX");
    case AlignmentAction::AlignRight: return QStringLiteral("alignRight");
    case AlignmentAction::AlignTop: return QStringLiteral("alignTop");
    case AlignmentAction::AlignCenterY: return QStringLiteral("alignCenterY");
    case AlignmentAction::AlignBottom: return QStringLiteral("alignBottom");
    case AlignmentAction::DistributeHorizontally: return QStringLiteral("distributeHorizontally");
    case AlignmentAction::DistributeVertically: return QStringLiteral("distributeVertically");
    }
    Q_UNREACHABLE();
    return QString();
}

} // namespace zelvo
