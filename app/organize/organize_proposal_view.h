#pragma once

#include "kit/ai_providers/builtin_quota_recovery_reason.h"
#include "kit/coordinator/space_parts.h"
#include "kit/skills/organize_proposal.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollBar;
class QVBoxLayout;

namespace zelvo {

class DesignButton;
class Organize;
class OrganizeProposalRowList;
struct OrganizeProposalRow;

/// The review of a pending grouping proposal: how it was made, one row per group with an editable name and its
/// member count, notes on what stays out and what accepting dissolves, and cancel or apply all. It mirrors the
/// space's organize state and hands every decision to it; Return applies from anywhere in the window except
/// another text field. Draws nothing while no proposal is pending.
class OrganizeProposalView final : public QWidget
{
    Q_OBJECT
public:
    /// Builds the panel that offers a way out of a quota refusal; none shows nothing in its place.
    using QuotaPanelFactory =
        std::function<QWidget *(BuiltinQuotaRecoveryReason reason, bool showsMessage, QWidget *parent)>;

    OrganizeProposalView(SpaceParts space, QuotaPanelFactory makeQuotaPanel, QWidget *parent = nullptr);
    ~OrganizeProposalView() override;

    /// The distinct files of the group and of its direct children.
    static qint64 memberCount(const OrganizeProposal::Group &group, const QList<OrganizeProposal::Group> &groups);

    /// Shows the organize state now (it also does so on the turn after each change).
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildRow(const OrganizeProposalRow &row, QWidget *parent);
    void updateRow(QWidget *widget, const OrganizeProposalRow &row);
    void refreshNotes(const OrganizeProposal &proposal, bool quotaShown);
    void refreshQuota(std::optional<BuiltinQuotaRecoveryReason> reason);
    void applyColors();
    /// Return in the window: applies unless another text field has the focus.
    bool returnApplies() const;
    void accept();
    void followPageScroll();

    SpaceParts m_space;
    QPointer<Organize> m_organize;
    QuotaPanelFactory m_makeQuotaPanel;
    std::optional<BuiltinQuotaRecoveryReason> m_quotaReason;
    QWidget *m_quota = nullptr;
    QVBoxLayout *m_quotaLayout = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_fallback = nullptr;
    QLabel *m_fallbackReason = nullptr;
    OrganizeProposalRowList *m_rows = nullptr;
    QLabel *m_unsorted = nullptr;
    QLabel *m_dissolve = nullptr;
    QLabel *m_truncated = nullptr;
    QLabel *m_multiCard = nullptr;
    QPushButton *m_cancel = nullptr;
    DesignButton *m_accept = nullptr;
    QPointer<QScrollBar> m_pageScroll;
    bool m_refreshPending = false;
    bool m_filtering = false;
};

} // namespace zelvo
