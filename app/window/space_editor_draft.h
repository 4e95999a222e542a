#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace zelvo {

/// The unsaved name and description of one space's settings panel. The application model keeps one per space for
/// its whole life, so that text typed but not yet stored survives closing and reopening the panel.
class WorkspaceEditorDraft final : public QObject
{
    Q_OBJECT

public:
    WorkspaceEditorDraft(const QString &name, const std::optional<QString> &description, QObject *parent = nullptr);
    ~WorkspaceEditorDraft() override;

    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    /// The last name and description known to be stored.
    const QString &baseName() const { return m_baseName; }
    const std::optional<QString> &baseDescription() const { return m_baseDescription; }
    bool saveFailed() const { return m_saveFailed; }

    void setName(const QString &name);
    void setDescription(const QString &description);
    void setSaveFailed(bool failed);
    /// Records what was stored.
    void setBase(const QString &name, const std::optional<QString> &description);

    /// Whether the texts equal the stored ones (no description counts as "").
    bool isClean() const;
    /// Takes the stored values when nothing unsaved would be lost; a dirty draft keeps its text.
    void refreshIfClean(const QString &name, const std::optional<QString> &description);

Q_SIGNALS:
    void changed();

private:
    QString m_name;
    QString m_description;
    QString m_baseName;
    std::optional<QString> m_baseDescription;
    bool m_saveFailed = false;
};

} // namespace zelvo
