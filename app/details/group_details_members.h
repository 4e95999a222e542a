#pragma once

#include "kit/outline/group_members_presentation.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QListView;
class QModelIndex;

namespace zelvo {

class GroupMembersRows;
class InspectorCollapsibleSection;
class Navigation;

/// The members of the inspected group, last in its details: a folding section titled "成员" with the member count,
/// whose rows (stage and unsorted headings, subgroups with their cards, show-all buttons, the placeholder of an
/// empty group) come from the group's members presentation. The rows are a virtualised list, so a group of
/// thousands of cards draws only the lines on screen. Clicking a card reveals it on the canvas.
class GroupMembersSection final : public QWidget
{
    Q_OBJECT
public:
    explicit GroupMembersSection(std::shared_ptr<Navigation> navigation, QWidget *parent = nullptr);
    ~GroupMembersSection() override;

    /// Shows the rows of `presentation` with the sections expanded so far.
    void showPresentation(GroupMembersPresentation presentation);
    /// Another group is inspected: every section starts collapsed to its first items again.
    void collapseSections();
    const QSet<QString> &expandedSectionIds() const { return m_expanded; }

    InspectorCollapsibleSection *section() const { return m_section; }
    QListView *list() const { return m_list; }
    QLabel *countLabel() const { return m_count; }
    /// The identities of the rows as shown, in order.
    QStringList rowIdentities() const;
    /// What a click on the row at `row` does.
    void activateRow(int row);

    /// The number of items of the section (0 when the presentation has no such section).
    static int sectionItemCount(const GroupMembersPresentation &presentation, const QString &sectionId);

private:
    void showRows();

    std::shared_ptr<Navigation> m_navigation;
    GroupMembersPresentation m_presentation;
    QSet<QString> m_expanded;
    InspectorCollapsibleSection *m_section = nullptr;
    QLabel *m_count = nullptr;
    QListView *m_list = nullptr;
    GroupMembersRows *m_rows = nullptr;
};

} // namespace zelvo
