#pragma once

#include "app/audit/audit_view_rules.h"
#include "app/audit/audit_widgets.h"
#include "kit/ai_providers/builtin_quota_recovery_reason.h"
#include "kit/onboarding/onboarding_state.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zelvo {

class IslandCloseButton;
class PlanRowList;
class SessionCoordinator;
class ThumbnailCache;

/// What the audit views need besides the coordinator.
struct AuditViewServices
{
    /// Asks for folders; the file dialog when empty.
    FolderChooser chooseFolder;
    /// The thumbnails of the selected file's detail; none draws the placeholder.
    std::shared_ptr<ThumbnailCache> thumbnails;
    /// The first-run flags (the application's shared state when empty).
    std::shared_ptr<OnboardingState> onboarding;

    /// Builds the panel that offers a way out of a quota refusal; none leaves its place empty.
    using QuotaPanelFactory =
        std::function<QWidget *(BuiltinQuotaRecoveryReason reason, bool showsMessage, QWidget *parent)>;
    QuotaPanelFactory makeQuotaPanel;
    /// The organize views the dock hosts (app/organize gives them); none leaves their places empty.
    std::function<QWidget *(const SpaceParts &space, QWidget *parent)> makeOrganizeProgress;
    std::function<QWidget *(const SpaceParts &space, const QuotaPanelFactory &quota, QWidget *parent)>
        makeOrganizeProposal;
};

/// The audit dock at the right edge of the session window: header, the plan, preflight or result page, the error of
/// the last failed operation in danger colour, and the footer with the page's buttons. Keeps no state of the flow:
/// it is rebuilt from the coordinator whenever the coordinator reports a change, and every control calls one
/// coordinator operation.
class AuditDockView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int dockWidth = 300;
    /// How many preflight rows the page builds in one turn of the event loop, those in view first.
    static constexpr int preflightRowsPerTurn = 8;

    AuditDockView(std::shared_ptr<SessionCoordinator> coordinator, AuditViewServices services,
                  QWidget *parent = nullptr);
    ~AuditDockView() override;

    /// Rebuilds the dock from the coordinator now (it also does so on the turn after each change, or as it comes
    /// into view after changes made while it was hidden).
    void refresh();
    /// The header's title.
    QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRefresh();
    /// Rebuilds the dock while it shows; while hidden, only its title, and the rest as it comes into view.
    void refreshWhenShown();
    void refreshTitle();
    /// The look changed: the next refresh builds every row anew, then refreshes.
    void scheduleRestyle();
    /// Any control was used: the error shown so far goes.
    void acted();
    void closeDock();
    void pickDestination(const QString &groupId);
    void revealGroup(const QString &groupId);
    /// The organize run's places: the strip, the quota panel while it runs, and the proposal with its hint.
    void refreshOrganize(AuditPage page, bool progress, bool proposal);

    // Pages (audit_dock_view.cpp: plan; audit_dock_pages.cpp: preflight and result).
    void buildPlanPage(QVBoxLayout *page);
    QWidget *buildPlanRow(const AuditDockPresentation::PlanRow &row, bool first, QWidget *parent);
    /// Deletes the kept group list (later: a click in it may be what is running).
    void dropPlanRows();
    /// Deletes the kept section of the selected card's file.
    void dropSelectedDetail();
    void buildPreflightPage(QVBoxLayout *page, const PlanBuilder::Draft &draft);
    QWidget *buildPreflightRow(const AuditDockPresentation::PreflightRowModel &row, bool first, QWidget *parent);
    QWidget *buildRelationNotices(const RelationPrecheck::Notices &notices, QWidget *parent);
    void buildResultPage(QVBoxLayout *page, const ApplyResultSummary &summary);

    /// What the plan page and its footer count from the snapshot's groups and cards and the destinations in force.
    struct PlanFigures
    {
        QList<AuditDockPresentation::PlanRow> rows;
        int movable = 0;
    };
    /// The plan's figures, counted again only when the destinations differ or the snapshot's groups or the groups its
    /// cards stand in may differ from those they were counted from: a change of the selection alone, or cards that
    /// came or went outside every group (files arriving), does not count every card again.
    const PlanFigures &planFigures(const CanvasSnapshot &snapshot, const QHash<QString, QString> &defaults);
    /// Whether the figures counted from `m_planFiguresGroups` and `m_planFiguresCards` hold for `snapshot`: equal
    /// groups, and the same cards or changes against that snapshot that put no card in or out of a group.
    bool planFiguresStand(const CanvasSnapshot &snapshot) const;

    // Footers (audit_dock_footer.cpp).
    void buildFooter();
    void buildPlanFooter(QVBoxLayout *footer);
    void buildPreflightFooter(QVBoxLayout *footer, const PlanBuilder::Draft &draft);
    void buildResultFooter(QVBoxLayout *footer);

    SpaceParts m_space;
    AuditViewServices m_services;
    QLabel *m_title = nullptr;
    IslandCloseButton *m_close = nullptr;
    QWidget *m_progressSlot = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_organizeQuota = nullptr;
    std::optional<BuiltinQuotaRecoveryReason> m_organizeQuotaReason;
    QWidget *m_proposal = nullptr;
    QWidget *m_proposalHint = nullptr;
    QWidget *m_pageHost = nullptr;
    QVBoxLayout *m_pageLayout = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_footer = nullptr;
    QVBoxLayout *m_footerLayout = nullptr;
    bool m_refreshPending = false;
    /// A refresh came while the dock was hidden: its page is built as it shows.
    bool m_pageStale = false;
    bool m_errorDismissed = false;
    bool m_applyHintShown = false;
    bool m_proposalHintShown = false;
    // The plan page's group list, kept across refreshes while its rows stay the same: a row's widgets follow from
    // the row alone and the look, so a change elsewhere in the space (a selection, a search) does not build them
    // again. Taken out of the page before the page is rebuilt; dropped when the rows or the look change.
    QWidget *m_planRowsBox = nullptr;
    PlanRowList *m_planRowList = nullptr;
    bool m_planRowsRestyled = false;
    // The plan page's section of the selected card's file, kept across refreshes while it would show the same: the
    // card, its file's record, where the file would go, the language and the time zone of its texts. A publication
    // that changed none of them (files arriving elsewhere in the space) does not build it again. Taken out of the
    // page and dropped as the group list is.
    struct SelectedDetailKey
    {
        QString cardId;
        FileRefRecord ref;
        std::optional<AuditSelectedDetailPresentation::Destination> destination;
        QString localeName;
        QByteArray timeZoneId;
        friend bool operator==(const SelectedDetailKey &, const SelectedDetailKey &) = default;
    };
    QWidget *m_selectedBox = nullptr;
    std::optional<SelectedDetailKey> m_selectedKey;
    // The inputs `m_planFigures` were counted from; the lists share the snapshot's data while it stands.
    QList<GroupRecord> m_planFiguresGroups;
    QList<CardRecord> m_planFiguresCards;
    QHash<QString, QString> m_planFiguresDefaults;
    /// The serial of the snapshot the lists above are of.
    quint64 m_planFiguresSerial = 0;
    std::optional<PlanFigures> m_planFigures;
};

} // namespace zelvo
