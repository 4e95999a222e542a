/*
 * Builds and keeps current the side panel that shows one session's audit: a plan, preflight or
 * result page under a fixed header, with organize progress, a proposal, an error line and a footer
 * around it. Change signals from the coordinator, organize state, onboarding flags and appearance
 * lead to scheduleRefresh, and refreshWhenShown then either rebuilds the page or, for a hidden
 * dock, updates the title and marks the page stale for showEvent. A refresh throws the old page
 * away but carries over the costly or stateful parts: the proposal, the quota panel, the group
 * list and the selected card's detail. Those kept widgets are parked on the page host before the
 * old page is cleared, and whatever the new page does not take back is dropped. Clicks go the
 * other way, into the audit, organize, selection and view link objects.
 */
#include "app/audit/audit_dock_view.h"

#include "app/audit/audit_widgets.h"
#include "app/audit/audit_selected_detail.h"
#include "app/audit/audit_views_localization.h"
#include "app/audit/onboarding_hint_row.h"
#include "app/audit/plan_row_list.h"
#include "app/window/island_close_button.h"
#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QEvent>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QPainter>
#include <QScrollArea>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvo {
namespace {

using DockKey = AuditDockLocalization::Key;

QLabel *dockSectionLabel(DockKey key, QWidget *parent)
{
    QFont font = DesignTokens::Fonts::sectionLabel();
    font.setLetterSpacing(QFont::AbsoluteSpacing, DesignTokens::Fonts::sectionLabelTracking);
    return makeAuditLabel(AuditDockLocalization::text(key), font, DesignTokens::Colors::textTertiary(), parent);
}

// Maps a button tone to its text colour. Accent leaves the switch and shares the final return, so
// a value outside the listed tones also gets the accent colour instead of running off the end of
// the function.
DynamicColor toneColor(AuditDockPresentation::DestinationButton::Tone tone)
{
    switch (tone) {
    case AuditDockPresentation::DestinationButton::Tone::Secondary:
        return DesignTokens::Colors::textSecondary();
    case AuditDockPresentation::DestinationButton::Tone::Tertiary:
        return DesignTokens::Colors::textTertiary();
    case AuditDockPresentation::DestinationButton::Tone::Accent:
        break;
    }
    return DesignTokens::Colors::accent();
}

} // namespace

// Builds the permanent frame once; later refreshes only fill it. The column runs header, progress
// slot, scroll area, error, footer, and the parts that show only at times start hidden. The
// coordinator must not be null. Missing folder chooser and onboarding services get defaults here,
// while the widget factories may stay empty and are tested before each direct call.
AuditDockView::AuditDockView(std::shared_ptr<SessionCoordinator> coordinator, AuditViewServices services,
                             QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator)), m_services(std::move(services))
{
    Q_ASSERT(m_space);
    if (!m_services.chooseFolder)
        m_services.chooseFolder = fileDialogFolderChooser();
    // The shared onboarding state is a singleton that this view must not delete. The aliasing
    // constructor with an empty owner gives a shared_ptr that points at it without owning it, so
    // releasing the pointer destroys nothing.
    if (!m_services.onboarding)
        m_services.onboarding = std::shared_ptr<OnboardingState>(std::shared_ptr<void>(), &OnboardingState::shared());
    setObjectName(QStringLiteral("auditDock"));
    setFixedWidth(dockWidth);
    // paintEvent fills the background itself, so no style sheet background is wanted beneath it.
    setAttribute(Qt::WA_StyledBackground, false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header: title, spacer, close button; a soft hairline along its bottom.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("auditDock.header"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 66, 14, 11);
    headerRow->setSpacing(8);
    m_title = makeAuditLabel(QString(), DesignTokens::Fonts::bodyEmphasis(), DesignTokens::Colors::textPrimary(), header);
    m_title->setObjectName(QStringLiteral("auditDock.title"));
    headerRow->addWidget(m_title, 1);
    m_close = new IslandCloseButton(IslandCloseButton::Shape::RoundedSquare,
                                    AuditDockLocalization::text(DockKey::CollapseHelp), header);
    m_close->setObjectName(QStringLiteral("auditDock.close"));
    headerRow->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_close, &QAbstractButton::clicked, this, &AuditDockView::closeDock);
    column->addWidget(header);
    column->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), this));

    // The organize progress strip's place, right below the header.
    m_progressSlot = new QWidget(this);
    m_progressSlot->setObjectName(QStringLiteral("auditDock.organizeProgress"));
    auto *progressLayout = new QVBoxLayout(m_progressSlot);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    // Without a factory the slot stays an empty widget, which refreshOrganize can still show and
    // hide without a null check.
    if (m_services.makeOrganizeProgress)
        progressLayout->addWidget(m_services.makeOrganizeProgress(m_space, m_progressSlot));
    m_progressSlot->hide();
    column->addWidget(m_progressSlot);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("auditDock.scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget(m_scroll);
    m_content->setObjectName(QStringLiteral("auditDock.content"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    // The content: the quota panel of a running organize, the proposal (kept across refreshes, so that a name being
    // typed keeps its field), and the page, built anew on each refresh.
    m_organizeQuota = new QWidget(m_content);
    m_organizeQuota->setObjectName(QStringLiteral("auditDock.organizeQuota"));
    (new QVBoxLayout(m_organizeQuota))->setContentsMargins(14, 14, 14, 14);
    m_organizeQuota->hide();
    m_contentLayout->addWidget(m_organizeQuota);
    auto *proposalHost = new QWidget(m_content);
    proposalHost->setObjectName(QStringLiteral("auditDock.proposal"));
    auto *proposalLayout = new QVBoxLayout(proposalHost);
    proposalLayout->setContentsMargins(0, 0, 0, 0);
    proposalLayout->setSpacing(0);
    // Dismissing the hint only records the flag and asks for a refresh; refreshOrganize then reads
    // the flag and hides the row. The row itself lives as long as the dock.
    m_proposalHint = new OnboardingHintRow(
        AuditViewsLocalization::text(AuditViewsLocalization::Key::ProposalHint),
        [this] {
            m_services.onboarding->setProposalHintSeen(true);
            scheduleRefresh();
        },
        proposalHost);
    m_proposalHint->setObjectName(QStringLiteral("auditDock.proposalHint"));
    m_proposalHint->setContentsMargins(14, 10, 14, 0);
    proposalLayout->addWidget(m_proposalHint);
    // The quota panel factory is passed along so that the proposal view can build such a panel
    // itself. With no proposal factory the host holds just the hint row.
    if (m_services.makeOrganizeProposal) {
        QWidget *view = m_services.makeOrganizeProposal(m_space, m_services.makeQuotaPanel, proposalHost);
        proposalLayout->addWidget(view);
    }
    m_proposal = proposalHost;
    m_proposal->hide();
    m_contentLayout->addWidget(m_proposal);
    m_pageHost = new QWidget(m_content);
    m_pageLayout = new QVBoxLayout(m_pageHost);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(0);
    // The stretch gives the page all height that the quota panel and the proposal leave over.
    m_contentLayout->addWidget(m_pageHost, 1);
    m_scroll->setWidget(m_content);
    column->addWidget(m_scroll, 1);

    // The error of the last failed operation, above the footer, until the next action.
    m_error = makeAuditLabel(QString(), DesignTokens::Fonts::caption(), DesignTokens::Colors::danger(), this, true);
    m_error->setObjectName(QStringLiteral("auditDock.error"));
    m_error->setContentsMargins(14, 8, 14, 4);
    m_error->hide();
    column->addWidget(m_error);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("auditDock.footer"));
    m_footerLayout = new QVBoxLayout(m_footer);
    m_footerLayout->setContentsMargins(0, 0, 0, 0);
    m_footerLayout->setSpacing(0);
    column->addWidget(m_footer);

    // Every source of change goes through scheduleRefresh and none calls refresh directly, so a
    // rebuild does not run in the middle of the code that reported the change, and requests can
    // share one pass through the pending flag.
    m_space.onChanged(this, [this] { scheduleRefresh(); });
    connect(&organize(*m_space.coordinator()), &Organize::changed, this, &AuditDockView::scheduleRefresh);
    // This only lifts the dismissal, even when the new error has the same text as the old one. The
    // label itself appears with the next refresh, which reads the flag.
    connect(&m_space.audit(), &Audit::fieldChanged, this, [this](Audit::Field field) {
        // Every write of the error is a new failure to show.
        if (field == Audit::Field::auditError)
            m_errorDismissed = false;
    });
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &AuditDockView::scheduleRestyle);
    // A replay of the first-run guidance shows the hints again at once.
    connect(m_services.onboarding.get(), &OnboardingState::flagChanged, this, &AuditDockView::scheduleRefresh);
    // A widget still under construction is not visible, so this call sets the title and marks the
    // page stale. The page itself waits for the first showEvent.
    refreshWhenShown();
}

// A hint is normally marked as seen by the refresh that takes it away. A dock destroyed with a
// hint still up gets no such refresh, so the flags are written here; otherwise the hint would come
// back in the next dock.
AuditDockView::~AuditDockView()
{
    if (m_applyHintShown)
        m_services.onboarding->setApplyHintSeen(true);
    if (m_proposalHintShown)
        m_services.onboarding->setProposalHintSeen(true);
}

QString AuditDockView::title() const
{
    return m_title->text();
}

// Requests one refresh for the changes reported so far. Both branches of refreshWhenShown clear
// m_refreshPending; a new branch that left it set could hold back later requests.
void AuditDockView::scheduleRefresh()
{
    scheduleCoalescedRefresh(this, m_refreshPending, [this] { refreshWhenShown(); });
}

// Decides between a full rebuild and the cheap hidden path. Visibility is read when the scheduled
// call runs, not when the change was reported, so a dock hidden in between skips the rebuild.
void AuditDockView::refreshWhenShown()
{
    if (isVisible()) {
        refresh();
        return;
    }
    // A hidden dock (the session window keeps one for every space, docked or not) builds no page: a large space's
    // plan counts every card and lays out a row per group. Its title follows at once; the page is built as the dock
    // comes into view, from the coordinator as it is then.
    m_refreshPending = false;
    m_pageStale = true;
    refreshTitle();
}

// Catches up on what a hidden dock put off. Qt also sends show events when a minimised window is
// restored; the stale flag keeps those from rebuilding a page that is already current.
void AuditDockView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_pageStale)
        refresh();
}

// Gathers the state that decides the title and lets the presentation code choose the text key. It
// is separate from refresh() because a hidden dock needs the title without paying for the page.
// The colour is set again each time so that it follows an appearance change.
void AuditDockView::refreshTitle()
{
    const Audit &audit = m_space.audit();
    const Organize &organizeState = organize(*m_space.coordinator());
    AuditDockPresentation::HeaderState header;
    header.page = audit.auditPage();
    header.lastAuditWasDirectoryMove = audit.lastAuditWasDirectoryMove();
    header.isDirectMoveReview = audit.isDirectMoveReview();
    header.organizing = organizeState.organizeProgress().has_value();
    header.proposal = organizeState.organizeProposal().has_value();
    m_title->setText(AuditDockLocalization::text(AuditDockPresentation::headerTitle(header)));
    setAuditLabelColor(m_title, DesignTokens::Colors::textPrimary());
}

// Refreshes with the kept widgets rebuilt too. The group list and the selected detail are
// otherwise reused when their data is equal, which would leave them in the old colours. Only
// refresh() clears the flag, so a restyle requested while the dock is hidden still takes effect
// when it is next shown.
void AuditDockView::scheduleRestyle()
{
    m_planRowsRestyled = true;
    scheduleRefresh();
}

// Called at the start of a user action to put the last error away. Hiding the label acts at once,
// and the flag keeps later refreshes from showing the same error again until the audit writes its
// error field anew.
void AuditDockView::acted()
{
    m_errorDismissed = true;
    m_error->hide();
}

void AuditDockView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        scheduleRestyle();
}

// Fills the panel first and draws the edge line over it; the other order would cover the line.
// Colours are resolved at paint time, so a repaint picks up the current appearance. The line is
// half a logical pixel wide, which is one device pixel at a scale of 2.
void AuditDockView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::Colors::panelBackground().resolved());
    // The hairline along the leading edge.
    painter.fillRect(QRectF(0, 0, 0.5, height()), DesignTokens::Colors::hairline().resolved());
}

// Rebuilds everything that depends on state. The order matters: save the scroll position, park the
// kept widgets, clear the old page, build the new one, drop what was not taken back, and only then
// reset the restyle flag, because buildPlanPage reads it.
void AuditDockView::refresh()
{
    const WatchPhaseTimer timer("audit dock: refresh");
    m_refreshPending = false;
    m_pageStale = false;
    const Audit &audit = m_space.audit();
    const AuditPage page = audit.auditPage();
    const Organize &organizeState = organize(*m_space.coordinator());
    const bool organizeProgress = organizeState.organizeProgress().has_value();
    const bool organizeProposal = organizeState.organizeProposal().has_value();
    refreshTitle();

    // Read before the old page goes, since clearing the content shrinks the scroll range and with
    // it the value.
    const int scrollPosition = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    const bool wasApplyHintShown = m_applyHintShown;
    // Cleared before the page is built, so it stays false unless this build shows the hint.
    // Comparing it with the earlier value further down tells whether the hint has just left the
    // screen.
    m_applyHintShown = false;
    // The kept group list leaves the old page before that is deleted; the plan page takes it back when it can.
    if (m_planRowsBox)
        m_planRowsBox->setParent(m_pageHost);
    // The selected card's detail is parked the same way. Moving a widget to another parent hides
    // it, which is why buildPlanPage calls show() on each kept box after adding it.
    if (m_selectedBox)
        m_selectedBox->setParent(m_pageHost);
    clearAuditLayout(m_pageLayout);
    refreshOrganize(page, organizeProgress, organizeProposal);
    // The trailing underscore tells the page widget apart from the page value that the switch
    // reads.
    auto *page_ = new QWidget(m_pageHost);
    page_->setObjectName(QStringLiteral("auditDock.page"));
    auto *pageLayout = new QVBoxLayout(page_);
    pageLayout->setContentsMargins(0, 14, 0, 14);
    pageLayout->setSpacing(12);
    switch (page) {
    case AuditPage::Plan:
        // The hide() call also marks the widget as explicitly hidden. The attribute test before
        // page_->show() below relies on that mark to leave this page hidden while the proposal
        // stands.
        if (organizeProposal) {
            // The proposal above stands in for the page.
            page_->hide();
        } else if (organizeProgress) {
            QLabel *explanation = makeAuditLabel(AuditDockLocalization::text(DockKey::OrganizingExplanation),
                                                 DesignTokens::Fonts::body(), DesignTokens::Colors::textSecondary(),
                                                 page_, true);
            explanation->setObjectName(QStringLiteral("auditDock.organizing"));
            pageLayout->setContentsMargins(14, 14, 14, 14);
            pageLayout->addWidget(explanation);
        } else {
            buildPlanPage(pageLayout);
        }
        break;
    // While loading, a busy indicator and a line of text stand in for the page. With neither
    // loading nor a draft the page stays empty.
    case AuditPage::Preflight:
        if (audit.preflightLoading()) {
            pageLayout->setContentsMargins(0, 24, 0, 24);
            pageLayout->setSpacing(8);
            auto *busy = new QProgressBar(page_);
            busy->setObjectName(QStringLiteral("auditDock.loading"));
            // A range from 0 to 0 makes QProgressBar show a busy animation instead of a
            // percentage.
            busy->setRange(0, 0);
            busy->setTextVisible(false);
            busy->setMaximumWidth(120);
            pageLayout->addWidget(busy, 0, Qt::AlignHCenter);
            QLabel *text = makeAuditLabel(AuditDockLocalization::text(DockKey::PreflightLoading),
                                          DesignTokens::Fonts::body(), DesignTokens::Colors::textSecondary(), page_);
            pageLayout->addWidget(text, 0, Qt::AlignHCenter);
        } else if (const auto &draft = audit.preflightDraft()) {
            buildPreflightPage(pageLayout, *draft);
        }
        break;
    case AuditPage::Result:
        if (const auto &summary = audit.applyResultSummary())
            buildResultPage(pageLayout, *summary);
        break;
    }
    // Adding a widget to the page's layout gives it the page as parent, so a box whose parent is
    // still m_pageHost was not taken back. Going from the plan to the preflight page, for example,
    // drops both boxes here; left alone they would linger as hidden children holding old data.
    if (m_planRowsBox && m_planRowsBox->parentWidget() == m_pageHost)
        dropPlanRows();
    if (m_selectedBox && m_selectedBox->parentWidget() == m_pageHost)
        dropSelectedDetail();
    m_planRowsRestyled = false;
    // The stretch takes the spare height at the bottom and keeps short pages at the top.
    pageLayout->addStretch(1);
    m_pageLayout->addWidget(page_);
    // A layout shows what it takes into a parent already on screen only a turn later; the page built as the dock
    // comes into view shows with it (unless it stands hidden for the proposal).
    if (isVisible() && !page_->testAttribute(Qt::WA_WState_ExplicitShowHide))
        page_->show();
    // The hint counts as seen once it left the screen.
    if (wasApplyHintShown && !m_applyHintShown)
        m_services.onboarding->setApplyHintSeen(true);

    const std::optional<ReportedError> &error = audit.auditError();
    // An error the user has acted past stays hidden although the audit still holds it; see
    // acted().
    m_error->setVisible(error.has_value() && !m_errorDismissed);
    m_error->setText(error ? error->message : QString());
    setAuditLabelColor(m_error, DesignTokens::Colors::danger());

    buildFooter();
    // The new page has no final height yet, so setting the value now would clamp it to an outdated
    // range. The zero timer waits for the next turn of the event loop, and with m_scroll as
    // context it does not fire once the scroll area is gone. If the old position was 400 and the
    // new maximum is 250, the bar ends at 250.
    if (m_scroll->verticalScrollBar())
        QTimer::singleShot(0, m_scroll, [scroll = m_scroll, scrollPosition] {
            scroll->verticalScrollBar()->setValue(scrollPosition);
        });
}

// Updates the three organize parts that live outside the rebuilt page: progress strip, quota panel
// and proposal. The strip and the proposal belong to the plan page, and a proposal outranks a
// running progress, so the two do not show together.
void AuditDockView::refreshOrganize(AuditPage page, bool progress, bool proposal)
{
    const Organize &organizeState = organize(*m_space.coordinator());
    m_progressSlot->setVisible(page == AuditPage::Plan && progress && !proposal);

    // While a run works, a quota refusal offers its way out above whatever page shows.
    const std::optional<BuiltinQuotaRecoveryReason> quota =
        progress && !proposal ? organizeState.organizeQuotaRecoveryReason() : std::nullopt;
    // The panel is rebuilt only when the reason changes, so an open panel keeps its widgets across
    // refreshes. A change to no reason just empties the layout.
    if (quota != m_organizeQuotaReason) {
        m_organizeQuotaReason = quota;
        auto *quotaLayout = static_cast<QVBoxLayout *>(m_organizeQuota->layout());
        clearAuditLayout(quotaLayout);
        if (quota && m_services.makeQuotaPanel)
            quotaLayout->addWidget(m_services.makeQuotaPanel(*quota, true, m_organizeQuota));
    }
    // The count test covers a missing panel factory: without it a quota reason would show an empty
    // box made of nothing but its margins.
    m_organizeQuota->setVisible(quota.has_value() && m_organizeQuota->layout()->count() > 0);

    const bool showsProposal = page == AuditPage::Plan && proposal;
    m_proposal->setVisible(showsProposal);
    const bool hint = showsProposal && !m_services.onboarding->proposalHintSeen();
    // The hint counts as seen once it left the screen, so that it shows for the first proposal only.
    if (m_proposalHintShown && !hint)
        m_services.onboarding->setProposalHintSeen(true);
    // Stored after the comparison above, which needs the previous value. Leaving the plan page
    // while a proposal stands also makes the hint count as seen, since it is no longer on screen.
    m_proposalHintShown = hint;
    m_proposalHint->setVisible(hint);
}

// What closing means depends on the organize state. With a proposal waiting, cancelling it is the
// whole job and the function returns early. With a run in progress, the run is cancelled first and
// then the dock closes; otherwise it just closes.
void AuditDockView::closeDock()
{
    acted();
    Organize &organizeState = organize(*m_space.coordinator());
    if (organizeState.organizeProposal()) {
        // Dropping the proposal closes the dock.
        organizeState.cancelProposal();
        return;
    }
    if (organizeState.organizeProgress())
        organizeState.cancelOrganize();
    m_space.audit().closeAuditDock();
}

// Selects the group behind a clicked row and brings one of its cards into view. The id is checked
// against the current snapshot first, because the row may have been built from an earlier one in
// which the group still existed.
void AuditDockView::revealGroup(const QString &groupId)
{
    const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
    const bool known = std::any_of(snapshot.groups.cbegin(), snapshot.groups.cend(),
                                   [&](const GroupRecord &group) { return group.id == groupId; });
    if (!known)
        return;
    // The canvas view is told too: a card selection it kept would otherwise come back with its next report (a
    // snapshot landing after the click) and take the group's selection away.
    m_space.selection().adoptGroupSelection(groupId);
    // The first card of the group in snapshot order is enough to move the view. A group without
    // cards is selected but nothing is revealed.
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId == groupId) {
            m_space.viewLink().revealCard(card.id);
            break;
        }
    }
}

// Asks for a folder and sets it as the group's destination. Cancelling, or a choice with an empty
// path, leaves the destination as it was, though the previous error has already been put away.
void AuditDockView::pickDestination(const QString &groupId)
{
    acted();
    FolderRequest request;
    request.message = AuditViewsLocalization::text(AuditViewsLocalization::Key::ChooseFolder);
    request.acceptLabel = AuditViewsLocalization::text(AuditViewsLocalization::Key::SetAsDestination);
    const std::optional<FolderChoice> choice = m_services.chooseFolder(window(), request);
    if (!choice || choice->path.isEmpty())
        return;
    m_space.audit().setGroupDestination(groupId, choice->path);
}

// Fills the plan page from top to bottom: the selected card's detail if there is one, the overview
// heading, then either the text for no groups or an optional note and the group list. The detail
// and the list are reused from the last refresh where their input is unchanged.
void AuditDockView::buildPlanPage(QVBoxLayout *page)
{
    QWidget *parent = page->parentWidget();
    const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
    const QHash<QString, QString> defaults = m_space.audit().effectiveGroupDests();

    // The selected card's detail, when exactly one card with a known file is selected.
    const SelectionKind selection = m_space.selection().kind();
    if (const auto *single = std::get_if<SelectionKind::SingleCard>(&selection.value)) {
        const auto card = std::find_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                       [&](const CardRecord &c) { return c.id == single->cardId; });
        // Both lookups must succeed, as a selection can name a card that the snapshot does not
        // hold, or a card whose file record is absent. In those cases the section is left out.
        if (card != snapshot.cards.cend() && snapshot.refsById.contains(card->fileRefId)) {
            const FileRefRecord &ref = snapshot.refsById[card->fileRefId];
            const auto destination = AuditDockPresentation::selectedDestination(
                *card, ref, snapshot.groups, defaults, [](const QString &path) { return FileRefStore::isInTrash(path); });
            // The key holds the data the detail is built from, plus the locale and time zone,
            // because displayed text can depend on them. A new input to AuditSelectedDetail that
            // can change belongs in this key as well, or the section will go on showing the old
            // value.
            SelectedDetailKey key{card->id, ref, destination, AuditDockLocalization::Context::current().locale.bcp47Name(),
                                  QTimeZone::systemTimeZoneId()};
            if (!m_selectedBox || m_planRowsRestyled || m_selectedKey != key) {
                dropSelectedDetail();
                auto *section = new QWidget(parent);
                section->setObjectName(QStringLiteral("auditDock.selected"));
                auto *sectionLayout = new QVBoxLayout(section);
                sectionLayout->setContentsMargins(14, 0, 14, 0);
                sectionLayout->setSpacing(8);
                sectionLayout->addWidget(dockSectionLabel(DockKey::SectionSelectedDetail, section));
                sectionLayout->addWidget(new AuditSelectedDetail(ref, destination, m_services.thumbnails, section));
                m_selectedBox = section;
                m_selectedKey = std::move(key);
            }
            // This takes the box over from m_pageHost, which is how refresh() knows it is in use.
            // The hairline after it belongs to the page and is made anew each time.
            page->addWidget(m_selectedBox);
            m_selectedBox->show();
            page->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), parent));
        }
    }

    QLabel *overview = dockSectionLabel(DockKey::SectionPlanOverview, parent);
    overview->setContentsMargins(14, 0, 14, 0);
    page->addWidget(overview);

    // The reference points into the cached m_planFigures, so it holds until the next planFigures
    // call that recounts.
    const QList<AuditDockPresentation::PlanRow> &rows = planFigures(snapshot, defaults).rows;
    // Returning here leaves a list from an earlier refresh parked on m_pageHost, and refresh()
    // then drops it.
    if (rows.isEmpty()) {
        QLabel *empty = makeAuditLabel(AuditDockLocalization::text(DockKey::NoGroups), DesignTokens::Fonts::body(),
                                       DesignTokens::Colors::textSecondary(), parent, true);
        empty->setObjectName(QStringLiteral("auditDock.noGroups"));
        empty->setContentsMargins(14, 0, 14, 0);
        page->addWidget(empty);
        return;
    }
    if (const auto note = AuditDockPresentation::planNote(rows)) {
        QLabel *label = makeAuditLabel(AuditDockLocalization::text(*note), DesignTokens::Fonts::caption(),
                                       DesignTokens::Colors::textSecondary(), parent, true);
        label->setObjectName(QStringLiteral("auditDock.note"));
        label->setContentsMargins(14, 0, 14, 0);
        page->addWidget(label);
    }
    // The groups: a lazy list, whose rows in view are built as widgets when they come into view. The list of the
    // last refresh serves again when it holds the same rows in the same look.
    if (m_planRowList && !m_planRowsRestyled && m_planRowList->rowModel().rows() == rows) {
        // Reuse keeps the row widgets already built. The show() is needed because parking the box
        // hid it.
        page->addWidget(m_planRowsBox);
        m_planRowsBox->show();
        return;
    }
    // The old list differs in rows or look, so it goes before the members are pointed at its
    // replacement.
    dropPlanRows();
    auto *list = new QWidget(parent);
    list->setObjectName(QStringLiteral("auditDock.rows"));
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(14, 0, 14, 0);
    listLayout->setSpacing(0);
    auto *rowList = new PlanRowList(
        [this](const AuditDockPresentation::PlanRow &row, bool first, QWidget *rowParent) {
            return buildPlanRow(row, first, rowParent);
        },
        list);
    rowList->setObjectName(QStringLiteral("auditDock.planList"));
    listLayout->addWidget(rowList);
    rowList->setRows(rows);
    // The list sits inside the dock's own scroll area, so it has to be told when that area moves;
    // rows scrolled into view would otherwise stay unbuilt. The connection ends with the list, so
    // replaced lists leave none behind.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, rowList, &PlanRowList::realizeVisibleRows);
    page->addWidget(list);
    m_planRowsBox = list;
    m_planRowList = rowList;
}

// Returns the plan's rows and movable group count, counting again only when the destinations or
// the relevant parts of the snapshot changed. The baseline moves forward even when the figures
// stand. Say the figures were counted at serial 7 and serial 8 only shifts cards about: they are
// kept, the baseline becomes 8, and the changes of serial 9 need only reach back to 8.
const AuditDockView::PlanFigures &AuditDockView::planFigures(const CanvasSnapshot &snapshot,
                                                            const QHash<QString, QString> &defaults)
{
    // Evaluated before the baseline is overwritten below; afterwards the snapshot would be
    // compared with itself and would appear unchanged.
    const bool stand = m_planFigures && defaults == m_planFiguresDefaults && planFiguresStand(snapshot);
    // Counted from these lists from now on, so that the next snapshot's changes follow this one.
    m_planFiguresGroups = snapshot.groups;
    m_planFiguresCards = snapshot.cards;
    m_planFiguresSerial = snapshot.serial;
    if (stand)
        return *m_planFigures;
    m_planFiguresDefaults = defaults;
    m_planFigures = PlanFigures{AuditDockPresentation::planRows(snapshot, defaults),
                                AuditDockPresentation::movableGroupCount(snapshot, defaults)};
    return *m_planFigures;
}

// Tells whether the cached figures still fit a snapshot, trying the cheap tests first. Any doubt
// gives false, which costs a recount but cannot leave wrong numbers on screen.
bool AuditDockView::planFiguresStand(const CanvasSnapshot &snapshot) const
{
    // The figures read the groups and, of the cards, only the group each stands in.
    if (!snapshot.groups.isSharedWith(m_planFiguresGroups) && snapshot.groups != m_planFiguresGroups)
        return false;
    // Lists that share their storage are equal without looking at a single card.
    if (snapshot.cards.isSharedWith(m_planFiguresCards))
        return true;
    // Another card list: the snapshot's changes against the one counted from tell which cards to look at.
    const CanvasRecordChanges *changes = snapshot.recordChanges.get();
    // The change record helps only if it covers exactly the step from the counted serial to this
    // snapshot. With a snapshot skipped in between, or no record at all, the figures are counted
    // again.
    if (!changes || !changes->describes(snapshot, m_planFiguresSerial))
        return false;
    // A card that came or went counts where it stands in a group; a kept one where it moved to another.
    return changes->cardsUntouched(m_planFiguresCards, snapshot.cards, [](const CardRecord *now, const CardRecord *was) {
        // A null pointer stands for a card absent on that side and is treated as being in no
        // group. A new card outside any group compares as equal and leaves the figures alone; a
        // new card in a group differs and forces a recount.
        return (now ? now->groupId : std::nullopt) != (was ? was->groupId : std::nullopt);
    });
}

// Removes the kept detail; does nothing when there is none. It is hidden at once because
// deleteLater waits for the event loop and the box would show until then. Clearing the pointer and
// the key right away keeps the rest of this refresh from reusing it.
void AuditDockView::dropSelectedDetail()
{
    if (!m_selectedBox)
        return;
    m_selectedBox->hide();
    m_selectedBox->deleteLater();
    m_selectedBox = nullptr;
    m_selectedKey.reset();
}

// Removes the kept group list in the same manner. The list widget is a child of the box and dies
// with it, so both pointers are cleared together.
void AuditDockView::dropPlanRows()
{
    if (!m_planRowsBox)
        return;
    m_planRowsBox->hide();
    m_planRowsBox->deleteLater();
    m_planRowsBox = nullptr;
    m_planRowList = nullptr;
}

// Builds one group row on demand for PlanRowList: a name button that reveals the group and, if the
// presentation offers one, a destination button. Every row but the first carries its own hairline
// on top, so lines appear between rows and not above the list.
QWidget *AuditDockView::buildPlanRow(const AuditDockPresentation::PlanRow &row, bool first, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("auditDock.row.") + row.id);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!first)
        column->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), box));
    auto *line = new QHBoxLayout;
    // Child groups are indented by 12 to show their level.
    line->setContentsMargins(row.isChild ? 12 : 0, 8, 0, 8);
    line->setSpacing(8);

    auto *name = new PlainRowButton(box);
    name->setObjectName(QStringLiteral("auditDock.row.") + row.id + QStringLiteral(".name"));
    name->setToolTip(AuditDockLocalization::text(DockKey::RevealGroupHelp));
    auto *nameLabel = new ElidedLabel(row.name, Qt::ElideRight, name);
    nameLabel->setFont(DesignTokens::Fonts::body());
    setAuditLabelColor(nameLabel, DesignTokens::Colors::textPrimary());
    // Mouse events pass through the label to the button beneath, so the whole width of the name
    // reacts to a click. The count and destination labels do the same.
    nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    name->row()->addWidget(nameLabel, 1);
    // For a row that counts only direct files the text gets a prefix: a count of 3 becomes the
    // localized label, a middle dot and 3.
    QString count = QString::number(row.count);
    if (row.directOnly)
        count = AuditViewsLocalization::text(AuditViewsLocalization::Key::DirectFiles) + QStringLiteral(" · ") + count;
    QLabel *countLabel = makeAuditLabel(count, DesignTokens::Fonts::captionDigits(), DesignTokens::Colors::textTertiary(),
                                        name);
    countLabel->setObjectName(QStringLiteral("count"));
    countLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    name->row()->addWidget(countLabel);
    // With the Ignored policy a long name does not ask for width. The button takes what the layout
    // gives it and the label elides, so the row stays within the fixed width of the dock.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The id is copied into the handler because the row reference is only good for this call,
    // while the click comes later.
    connect(name, &QAbstractButton::clicked, this, [this, id = row.id] { revealGroup(id); });
    line->addWidget(name, 1);
    line->addSpacing(8);

    if (const auto button = AuditDockPresentation::destinationButton(row)) {
        auto *dest = new PlainRowButton(box);
        dest->setObjectName(QStringLiteral("auditDock.row.") + row.id + QStringLiteral(".dest"));
        dest->setToolTip(button->help);
        auto *label = new ElidedLabel(button->label, Qt::ElideMiddle, dest);
        label->setFont(DesignTokens::Fonts::caption());
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        setAuditLabelColor(label, toneColor(button->tone));
        // A label 90 wide gives a button of 94. One that is 200 wide is held to 130, and its text
        // is elided in the middle, so both ends of the folder text stay readable.
        dest->row()->addWidget(label);
        // The folder keeps its natural width up to a limit; the name gives way first.
        dest->setFixedWidth(std::min(130, label->sizeHint().width() + 4));
        // The action is settled when the row is built. A restore button lifts the group's
        // keep-in-place setting directly, while any other action opens the folder chooser, which
        // calls acted() itself.
        const bool restore = button->action == AuditDockPresentation::DestinationButton::Action::RestoreMove;
        connect(dest, &QAbstractButton::clicked, this, [this, id = row.id, restore] {
            if (restore) {
                acted();
                m_space.audit().setGroupKeepingFilesInPlace(id, false);
            } else {
                pickDestination(id);
            }
        });
        line->addWidget(dest);
    }
    column->addLayout(line);
    return box;
}

} // namespace zelvo
