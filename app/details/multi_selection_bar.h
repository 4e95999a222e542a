#pragma once

#include "kit/coordinator/space_parts.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QListView;

namespace zelvo {

class SessionCoordinator;

/// A read-only overview of a spatial or multi-card selection: its groups, its files with a type summary. The file
/// list is a virtualised list, so ten thousand selected cards cost one row per visible line.
class MultiSelectionBar final : public QWidget
{
    Q_OBJECT
public:
    MultiSelectionBar(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent = nullptr);

    void setSelection(QSet<QString> groupIds, QSet<QString> cardIds);
    QListView *groupList() const { return m_groups; }
    QListView *fileList() const { return m_files; }

private:
    void refresh();

    SpaceParts m_space;
    QSet<QString> m_groupIds;
    QSet<QString> m_cardIds;
    QWidget *m_groupSection = nullptr;
    QWidget *m_fileSection = nullptr;
    QListView *m_groups = nullptr;
    QListView *m_files = nullptr;
    QLabel *m_types = nullptr;
    /// A snapshot was published since the rows were built.
    bool m_stale = false;
};

} // namespace zelvo
