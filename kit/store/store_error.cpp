/*
 * Turns a session store failure into diagnostic text. The constructor keeps the case and up to two
 * payload strings, then builds the message once from them: the case name comes first, followed by
 * a format chosen by how many payloads the case carries.
 */
#include "kit/store/store_error.h"

#include <utility>

namespace zelvo {

SessionStore::StoreError::StoreError(Case errorCase, QString first, QString second)
    : m_case(errorCase)
    , m_first(std::move(first))
    , m_second(std::move(second))
{
    // Has to run after the members are initialised, because the description is built from them and
    // not from the parameters.
    setMessage(description());
}

QString SessionStore::StoreError::caseName(Case errorCase)
{
    // Leaving out a default label lets a compiler point to a new case that has no name yet; values
    // outside the enum fall through to the last return.
    switch (errorCase) {
    case Case::SessionNotFound: return QStringLiteral("sessionNotFound");
    case Case::EmptyName: return QStringLiteral("emptyName");
    case Case::RefNotFound: return QStringLiteral("refNotFound");
    case Case::CardNotFound: return QStringLiteral("cardNotFound");
    case Case::GroupNotFound: return QStringLiteral("groupNotFound");
    case Case::SessionMismatch: return QStringLiteral("sessionMismatch");
    case Case::SessionArchived: return QStringLiteral("sessionArchived");
    case Case::SessionNotArchived: return QStringLiteral("sessionNotArchived");
    case Case::ParentMustBeTopLevel: return QStringLiteral("parentMustBeTopLevel");
    case Case::ZOrderExhausted: return QStringLiteral("zOrderExhausted");
    case Case::StowPlacementSetMismatch: return QStringLiteral("stowPlacementSetMismatch");
    case Case::RestoreAnchorSetMismatch: return QStringLiteral("restoreAnchorSetMismatch");
    case Case::StowAnchorAlreadyExists: return QStringLiteral("stowAnchorAlreadyExists");
    case Case::UnknownLanguageAnchor: return QStringLiteral("unknownLanguageAnchor");
    case Case::NotADirectory: return QStringLiteral("notADirectory");
    case Case::SourcePathNotMonitored: return QStringLiteral("sourcePathNotMonitored");
    case Case::LanguageAnchorMismatch: return QStringLiteral("languageAnchorMismatch");
    case Case::BlockMustBeTopLevel: return QStringLiteral("blockMustBeTopLevel");
    case Case::UnsupportedBlockKind: return QStringLiteral("unsupportedBlockKind");
    case Case::GroupNotDroppable: return QStringLiteral("groupNotDroppable");
    case Case::SlotStageNotFound: return QStringLiteral("slotStageNotFound");
    case Case::InvalidSourceFileTypes: return QStringLiteral("invalidSourceFileTypes");
    case Case::BlockConfigNeedsStage: return QStringLiteral("blockConfigNeedsStage");
    case Case::SessionApplying: return QStringLiteral("sessionApplying");
    }
    return QStringLiteral("unknown");
}

QString SessionStore::StoreError::description() const
{
    const QString name = caseName(m_case);
    // Cases without a payload or with two are listed by hand. A new case with two texts needs its
    // own label, or its second text is left out of the message.
    switch (m_case) {
    case Case::InvalidSourceFileTypes:
    case Case::BlockConfigNeedsStage:
        return name;
    case Case::SessionMismatch:
        // One arg() call fills all three places in a single pass, so a "%2" inside an id is not
        // replaced.
        return QStringLiteral("%1(expected: \"%2\", actual: \"%3\")").arg(name, m_first, m_second);
    case Case::LanguageAnchorMismatch:
        return QStringLiteral("%1(generated: \"%2\", anchor: \"%3\")").arg(name, m_first, m_second);
    default:
        // An empty payload still prints its quotes, as in emptyName("").
        return QStringLiteral("%1(\"%2\")").arg(name, m_first);
    }
}

} // namespace zelvo
