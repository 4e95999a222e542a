#pragma once

#include "app/organize/overview_rows.h"
#include "kit/coordinator/space_parts.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;

namespace zelvo {

class OrganizeRowList;
class SessionCoordinator;

/// The inspector's idle page while nothing is selected: how many files and groups the space has, how many cards are
/// in no group, the top-level groups with their member counts and destinations (a name finds its group on the
/// canvas), and the two entries of the organize road: starting smart organize and opening the move review. Reads
/// the coordinator at each refresh; keeps only the group row under the pointer.
class OverviewView final : public QWidget
{
    Q_OBJECT
public:
    using OverviewRow = zelvo::OverviewRow;
    static constexpr const char *identifier = "inspector.overview";

    explicit OverviewView(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent = nullptr);
    ~OverviewView() override;

    /// The group rows shown now.
    const QList<OverviewRow> &rows() const { return m_rows; }
    /// The id of the group row under the pointer.
    const std::optional<QString> &hoveredGroupId() const { return m_hoveredGroupId; }
    OrganizeRowList *rowList() const { return m_list; }
    QAbstractButton *startButton() const { return m_start; }
    QAbstractButton *reviewButton() const { return m_review; }

    /// Brings the page in step with the space now (normally on the next turn after a change).
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *groupRow(const OverviewRow &row, bool first, QWidget *parent);
    void setHoveredGroupId(std::optional<QString> id);
    void scheduleRefresh();

    SpaceParts m_space;
    QList<OverviewRow> m_rows;
    std::optional<QString> m_hoveredGroupId;
    QLabel *m_summary = nullptr;
    QLabel *m_ungrouped = nullptr;
    QWidget *m_rowsBox = nullptr;
    OrganizeRowList *m_list = nullptr;
    QAbstractButton *m_start = nullptr;
    QAbstractButton *m_review = nullptr;
    QLabel *m_reviewText = nullptr;
    bool m_refreshPending = false;
};

} // namespace zelvo
