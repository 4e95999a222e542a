/*
 * Keeps the text being edited next to the text last stored, and reports changes to either through
 * one signal. The setters compare first, so writing an equal value stays silent and a listener
 * that writes back what it received does not loop. Whether the draft is clean is worked out from
 * the two pairs on demand, so it follows typing and new bases alike.
 */
#include "app/window/space_editor_draft.h"

namespace zelvo {

WorkspaceEditorDraft::WorkspaceEditorDraft(const QString &name, const std::optional<QString> &description,
                                           QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_description(description.value_or(QString()))
    , m_baseName(name)
    , m_baseDescription(description)
{
}

WorkspaceEditorDraft::~WorkspaceEditorDraft() = default;

void WorkspaceEditorDraft::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void WorkspaceEditorDraft::setDescription(const QString &description)
{
    if (m_description == description)
        return;
    m_description = description;
    Q_EMIT changed();
}

void WorkspaceEditorDraft::setSaveFailed(bool failed)
{
    if (m_saveFailed == failed)
        return;
    m_saveFailed = failed;
    Q_EMIT changed();
}

void WorkspaceEditorDraft::setBase(const QString &name, const std::optional<QString> &description)
{
    if (m_baseName == name && m_baseDescription == description)
        return;
    m_baseName = name;
    m_baseDescription = description;
    Q_EMIT changed();
}

bool WorkspaceEditorDraft::isClean() const
{
    return m_name == m_baseName && m_description == m_baseDescription.value_or(QString());
}

void WorkspaceEditorDraft::refreshIfClean(const QString &name, const std::optional<QString> &description)
{
    if (!isClean())
        return;
    // Worked out before the assignments, which would make the comparisons equal. A stored
    // description going from none to "" leaves the text alone but still counts, since the base
    // changed.
    const bool differs = m_name != name || m_baseName != name || m_description != description.value_or(QString())
                         || m_baseDescription != description || m_saveFailed;
    m_name = name;
    m_baseName = name;
    m_description = description.value_or(QString());
    m_baseDescription = description;
    m_saveFailed = false;
    if (differs)
        Q_EMIT changed();
}

} // namespace zelvo
