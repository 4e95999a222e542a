/*
 * Shows the details of one group and keeps them in step with the space's snapshot. Changes in the
 * space or the group AI schedule a shared refresh, which reads the group anew and passes it to the
 * header, the blocks, the calendar, the stages and the members. Edits run the other way: note and
 * summary text go through the drafts object, which calls back to write them, and a picked colour
 * goes to the space directly. When the group changes, the drafts must be switched before the
 * refresh, so that text typed for one group does not end up in the next. A flag marks text the
 * view sets itself, so that it is not taken for typing.
 */
#include "app/details/group_details_view.h"

#include "app/audit/audit_widgets.h"
#include "app/details/details_localization.h"
#include "app/details/details_summary.h"
#include "app/details/group_details_calendar.h"
#include "app/details/group_details_members.h"
#include "app/details/group_details_stages.h"
#include "app/details/hover_fade.h"
#include "app/details/progress_spinner.h"
#include "app/details/detail_rows.h"
#include "app/details/type_distribution_label.h"
#include "app/workspace/color_palette_row.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/group_notes/group_notes.h"
#include "kit/coordinator/session_coordinator_group_ai.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/database/source.h"
#include "kit/outline/group_members_presentation.h"
#include "kit/vocabulary/design_tokens.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvo {

namespace {

namespace Colors = DesignTokens::Colors;
namespace Fonts = DesignTokens::Fonts;

QString groupDetailsPhrase(const char *source)
{
    return InspectorLocalization::phrase(source);
}

QString groupNotePlaceholder()
{
    return groupDetailsPhrase(QT_TRANSLATE_NOOP("Kit", "说说这组是什么，AI 整理时会参考"));
}

// The pointer leads into the snapshot passed in and is null when the group is not there. Use it at
// once and do not keep it past a change of the snapshot.
const GroupRecord *groupDetailsRecord(const CanvasSnapshot &snapshot, const QString &groupId)
{
    const auto found = std::find_if(snapshot.groups.cbegin(), snapshot.groups.cend(),
                                    [&](const GroupRecord &record) { return record.id == groupId; });
    return found == snapshot.groups.cend() ? nullptr : &*found;
}

/// Writes one field through the space while it lives; a write after it went counts as refused.
QCoro::Task<bool> writeGroupDetailsField(std::weak_ptr<SessionCoordinator> weak, GroupDetailsDrafts::Kind kind,
                                         QString groupId, std::optional<QString> value)
{
    // The weak pointer lets a write be asked for after the space has gone; it then reports false
    // without touching anything.
    std::shared_ptr<SessionCoordinator> coordinator = weak.lock();
    if (!coordinator)
        co_return false;
    // A QCoro task starts when it is called, so the write is already under way when the local
    // pointer is dropped below. The group id and value are this coroutine's own copies and stay
    // alive while it waits.
    QCoro::Task<bool> writing = kind == GroupDetailsDrafts::Kind::Note
                                    ? SpaceParts(coordinator).groupNotes().setGroupNote(groupId, value)
                                    : SpaceParts(coordinator).groupNotes().setGroupSummary(groupId, value);
    // The write holds only what it needs; the space may close meanwhile.
    coordinator.reset();
    const bool stored = co_await writing;
    co_return stored;
}

QCoro::Task<void> pickGroupDetailsColor(std::weak_ptr<SessionCoordinator> weak, QString groupId,
                                        std::optional<QString> color)
{
    std::shared_ptr<SessionCoordinator> coordinator = weak.lock();
    if (!coordinator)
        co_return;
    // A refused or failed pick changes nothing: the row keeps showing the stored colour (the space logs a failure).
    QCoro::Task<bool> writing = SpaceParts(coordinator).groupNotes().setGroupColor(groupId, color);
    coordinator.reset();
    co_await writing;
}

QLabel *groupDetailsTitle(const char *source, QWidget *parent)
{
    return makeAuditLabel(groupDetailsPhrase(source), Fonts::caption(), Colors::textTertiary(), parent);
}

} // namespace

// The drafts object is made before the blocks because their editors report typing to it. The
// sections are filled later, by the refresh that setGroupId runs.
GroupDetailsView::GroupDetailsView(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator))
{
    Q_ASSERT(m_space);
    setObjectName(QStringLiteral("inspector.group"));
    // The write callback holds the space weakly, so the callback itself does not prolong the
    // space's life.
    const std::weak_ptr<SessionCoordinator> weak = m_space.coordinator();
    m_drafts = new GroupDetailsDrafts(
        [weak](GroupDetailsDrafts::Kind kind, QString groupId, std::optional<QString> value) {
            return writeGroupDetailsField(weak, kind, std::move(groupId), std::move(value));
        },
        m_space.context().services().clock, this);
    connect(m_drafts, &GroupDetailsDrafts::draftsReplaced, this, &GroupDetailsView::showDrafts);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto *headerRow = new QHBoxLayout();
    headerRow->setSpacing(6);
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("inspector.group.header"));
    m_header->setFont(Fonts::body());
    QPalette headerColours = m_header->palette();
    headerColours.setColor(QPalette::WindowText, Colors::textSecondary().resolved());
    m_header->setPalette(headerColours);
    headerRow->addWidget(m_header);
    m_types = new TypeDistributionLabel(QStringLiteral("inspector.group.types"), this);
    m_types->setFont(Fonts::caption());
    setAuditLabelColor(m_types, Colors::textTertiary());
    headerRow->addWidget(m_types, 1);
    column->addLayout(headerRow);
    column->addWidget(buildSummaryBlock());
    column->addWidget(buildNoteBlock());
    column->addWidget(buildColorBlock());
    m_calendar = new CalendarConfigurationEditor(m_space.coordinator(), this);
    column->addWidget(m_calendar);
    // The parts the sections use, each sharing the coordinator's ownership as the view's own pointer does.
    m_stages = new FlowStagesBlock(std::shared_ptr<BlockEditing>(m_space.coordinator(), &m_space.blockEditing()), this);
    column->addWidget(m_stages);
    m_members = new GroupMembersSection(std::shared_ptr<Navigation>(m_space.coordinator(), &m_space.navigation()), this);
    column->addWidget(m_members);
    column->addStretch(1);
    // A change only schedules a refresh, so a burst of them does not redraw the details again and
    // again.
    m_space.onChanged(this, [this] { scheduleRefresh(); });
    // The summary's generation and failure are the group AI's.
    connect(&groupAI(*m_space.coordinator()), &GroupAI::changed, this, [this] { scheduleRefresh(); });
}

// Deleted by hand because Qt would delete this child in the base class destructor, after m_space
// has been released. The callback's weak pointer could be dead by then and the last writes
// refused.
GroupDetailsView::~GroupDetailsView()
{
    // The drafts write what waits as they go.
    delete m_drafts;
    m_drafts = nullptr;
}

// Gives the summary and note editors one look. The editor has no parent until the caller adds it
// to a layout. The event filter installed here delivers the focus events that eventFilter acts on.
QPlainTextEdit *GroupDetailsView::buildEditor(const QString &identifier)
{
    auto *editor = new QPlainTextEdit();
    editor->setObjectName(identifier);
    editor->setFont(Fonts::body());
    editor->setFrameShape(QFrame::NoFrame);
    editor->setMinimumHeight(44);
    editor->setMaximumHeight(88);
    // Tab moves on to the next control instead of putting a tab character into the text.
    editor->setTabChangesFocus(true);
    editor->document()->setDocumentMargin(4);
    // The ARGB form keeps the fill's transparency, which the default colour name would drop.
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border-radius: 6px; padding: 2px 4px; }")
                              .arg(Colors::regionFill().resolved().name(QColor::HexArgb)));
    editor->installEventFilter(this);
    return editor;
}

// Builds the parts for all states of the summary at once, with the badge, spinners and failure row
// hidden. Refreshing then only switches their visibility and never rebuilds them.
QWidget *GroupDetailsView::buildSummaryBlock()
{
    m_summaryBlock = new QWidget(this);
    m_summaryBlock->setObjectName(QStringLiteral("inspector.group.summaryBlock"));
    auto *column = new QVBoxLayout(m_summaryBlock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *titleRow = new QHBoxLayout();
    titleRow->setSpacing(5);
    titleRow->addWidget(groupDetailsTitle(QT_TRANSLATE_NOOP("Kit", "简介"), m_summaryBlock));

    // The AI badge: a sparkle, and while the pointer rests on it, what editing the summary does.
    m_summaryBadge = new QWidget(m_summaryBlock);
    m_summaryBadge->setObjectName(QStringLiteral("inspector.group.summaryBadge"));
    m_summaryBadge->setToolTip(groupDetailsPhrase(QT_TRANSLATE_NOOP("Kit", "AI 生成 · 改过就不再自动更新")));
    // Makes Qt send hover events for this plain widget; eventFilter turns them into the fade of
    // the text beside the sparkle.
    m_summaryBadge->setAttribute(Qt::WA_Hover);
    m_summaryBadge->installEventFilter(this);
    auto *badgeRow = new QHBoxLayout(m_summaryBadge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(3);
    badgeRow->addWidget(makeAuditLabel(QStringLiteral("✦"), Fonts::caption(), Colors::textTertiary(), m_summaryBadge));
    m_summaryBadgeText = groupDetailsTitle(QT_TRANSLATE_NOOP("Kit", "改过就不再自动更新"), m_summaryBadge);
    m_summaryBadgeText->setObjectName(QStringLiteral("inspector.group.summaryBadgeText"));
    m_summaryBadgeFade = HoverFade::forWidget(m_summaryBadgeText, summaryBadgeFadeSeconds);
    badgeRow->addWidget(m_summaryBadgeText);
    m_summaryBadge->hide();
    titleRow->addWidget(m_summaryBadge);

    // While the AI writes a summary over a draft, a mini spinner beside the title says so.
    m_summaryMiniSpinner = new InspectorSpinner(QStringLiteral("inspector.group.summarySpinner"), m_summaryBlock,
                                                InspectorSpinner::Size::Mini);
    m_summaryMiniSpinner->hide();
    titleRow->addWidget(m_summaryMiniSpinner);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    // While the AI writes the first summary: a spinner and what is happening, in place of the editor.
    m_summaryGenerating = new QWidget(m_summaryBlock);
    m_summaryGenerating->setObjectName(QStringLiteral("inspector.group.summaryGenerating"));
    m_summaryGenerating->setMinimumHeight(44);
    auto *generatingRow = new QHBoxLayout(m_summaryGenerating);
    generatingRow->setContentsMargins(0, 0, 0, 0);
    generatingRow->setSpacing(6);
    generatingRow->addWidget(new InspectorSpinner(QStringLiteral("inspector.group.summaryGeneratingSpinner"),
                                                  m_summaryGenerating));
    generatingRow->addWidget(makeAuditLabel(groupDetailsPhrase(QT_TRANSLATE_NOOP("Kit", "AI 正在生成简介…")),
                                            Fonts::body(), Colors::textTertiary(), m_summaryGenerating));
    generatingRow->addStretch(1);
    m_summaryGenerating->hide();
    column->addWidget(m_summaryGenerating);

    m_summaryEditor = buildEditor(QStringLiteral("inspector.group.summaryEditor"));
    // Setting the text from showDrafts emits textChanged as well. Without the flag, a draft just
    // loaded would come back as an edit by the user.
    connect(m_summaryEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showingDrafts)
            m_drafts->editSummary(m_summaryEditor->toPlainText(), stored());
    });
    column->addWidget(m_summaryEditor);

    // The last attempt failed: a retry, and the reason when there is one.
    m_summaryFailure = new QWidget(m_summaryBlock);
    m_summaryFailure->setObjectName(QStringLiteral("inspector.group.summaryFailure"));
    auto *failureColumn = new QVBoxLayout(m_summaryFailure);
    failureColumn->setContentsMargins(0, 0, 0, 0);
    failureColumn->setSpacing(2);
    auto *failureRow = new QHBoxLayout();
    failureRow->setSpacing(6);
    failureRow->addWidget(groupDetailsTitle(QT_TRANSLATE_NOOP("Kit", "生成失败"), m_summaryFailure));
    m_summaryRetry = makeTextButton(groupDetailsPhrase(QT_TRANSLATE_NOOP("Kit", "重试")), Fonts::caption(),
                                    Colors::accent(), m_summaryFailure);
    m_summaryRetry->setObjectName(QStringLiteral("inspector.group.summaryRetry"));
    // Retrying makes the same request as showing the group does.
    connect(m_summaryRetry, &QAbstractButton::clicked, this, [this] { ensureSummary(); });
    failureRow->addWidget(m_summaryRetry);
    failureRow->addStretch(1);
    failureColumn->addLayout(failureRow);
    m_summaryFailureReason = makeAuditLabel(QString(), Fonts::caption(), Colors::textTertiary(), m_summaryFailure, true);
    m_summaryFailureReason->setObjectName(QStringLiteral("inspector.group.summaryFailureReason"));
    m_summaryFailureReason->setWordWrap(true);
    failureColumn->addWidget(m_summaryFailureReason);
    m_summaryFailure->hide();
    column->addWidget(m_summaryFailure);
    return m_summaryBlock;
}

QWidget *GroupDetailsView::buildNoteBlock()
{
    m_noteBlock = new QWidget(this);
    m_noteBlock->setObjectName(QStringLiteral("inspector.group.noteBlock"));
    auto *column = new QVBoxLayout(m_noteBlock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(groupDetailsTitle(QT_TRANSLATE_NOOP("Kit", "说明"), m_noteBlock));
    m_noteEditor = buildEditor(QStringLiteral("inspector.group.noteEditor"));
    m_noteEditor->setPlaceholderText(groupNotePlaceholder());
    // Guarded by the same flag as the summary editor, since showDrafts fills both.
    connect(m_noteEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showingDrafts)
            m_drafts->editNote(m_noteEditor->toPlainText(), stored());
    });
    column->addWidget(m_noteEditor);
    return m_noteBlock;
}

QWidget *GroupDetailsView::buildColorBlock()
{
    m_colorBlock = new QWidget(this);
    m_colorBlock->setObjectName(QStringLiteral("inspector.group.colorBlock"));
    auto *column = new QVBoxLayout(m_colorBlock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(groupDetailsTitle(QT_TRANSLATE_NOOP("Kit", "颜色"), m_colorBlock));
    // Starts with nothing selected; refresh sets the stored colour. A pick goes through pickColor,
    // which checks that edits are allowed.
    m_palette = new ColorPaletteRow(std::nullopt, [this](const std::optional<QString> &color) { pickColor(color); },
                                    m_colorBlock);
    column->addWidget(m_palette);
    return m_colorBlock;
}

// The followed summary is set to the new group's own before refreshing, so refresh does not take
// the change of group for a change of summary. Giving the same id again does nothing, which leaves
// drafts and expanded sections alone.
void GroupDetailsView::setGroupId(const QString &groupId)
{
    if (groupId == m_groupId)
        return;
    // Read before the id is overwritten. For the first group there are no expanded sections to
    // collapse.
    const bool switching = !m_groupId.isEmpty();
    // Must come before the calls to stored() below, which look the group up by this member.
    m_groupId = groupId;
    // What was typed for the previous group goes to it now; the new group's drafts load from what it stores.
    m_followedSummary = stored() ? stored()->summary : std::nullopt;
    m_drafts->switchTo(m_groupId, stored());
    if (switching)
        m_members->collapseSections();
    // Run directly instead of scheduled, so the new group's details are in place when this
    // returns.
    refresh();
    // A group without a summary of the user's gets one written by the AI when it has none or a stale one.
    if (isVisible())
        ensureSummary();
}

// Reached when a visible view changes group, when the view is shown and on a retry. Whether a
// summary is really due is left to the group AI; with no group there is nothing to ask for.
void GroupDetailsView::ensureSummary()
{
    if (!m_groupId.isEmpty())
        groupAI(*m_space.coordinator()).ensureGroupSummary(m_groupId);
}

// The retry needs all of these: the last attempt failed, none is running for this group, the
// summary is not the user's own, edits are allowed and a text model is available. A group missing
// from the snapshot passes the ownership test.
bool GroupDetailsView::showsSummaryRetry() const
{
    const GroupAI &ai = groupAI(*m_space.coordinator());
    // The second test hides the retry while a new attempt runs, even if the group is still listed
    // as failed.
    if (!ai.groupSummaryFailedIds().contains(m_groupId) || ai.groupSummaryGeneratingId() == m_groupId)
        return false;
    const GroupRecord *group = groupDetailsRecord(m_space.publisher().snapshot(), m_groupId);
    if (group && group->summarySource == Source::User)
        return false;
    if (!m_space.editGate().orderChangeAvailability().isAvailable())
        return false;
    const std::function<bool()> &textModelAvailable = m_space.context().services().textModelAvailable;
    // An empty std::function throws when called, so it is tested first and counts as no model.
    return textModelAvailable && textModelAvailable();
}

// setGroupId asks for no summary while the view is hidden, so the request is made up for here.
void GroupDetailsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ensureSummary();
}

// Looked up afresh on each call. An empty result means the group is not in the snapshot, which is
// different from a group whose note or summary is unset.
std::optional<GroupDetailsDrafts::Stored> GroupDetailsView::stored() const
{
    const GroupRecord *group = groupDetailsRecord(m_space.publisher().snapshot(), m_groupId);
    if (!group)
        return std::nullopt;
    return GroupDetailsDrafts::Stored{group->note, group->summary};
}

void GroupDetailsView::showDrafts()
{
    // textChanged is delivered during setPlainText, so raising the flag around these calls is
    // enough to cover it.
    m_showingDrafts = true;
    // Compared first because setPlainText moves the cursor to the start and clears the undo
    // history even when the text is the same.
    if (m_noteEditor->toPlainText() != m_drafts->noteDraft())
        m_noteEditor->setPlainText(m_drafts->noteDraft());
    if (m_summaryEditor->toPlainText() != m_drafts->summaryDraft())
        m_summaryEditor->setPlainText(m_drafts->summaryDraft());
    m_showingDrafts = false;
}

// Checks the gate again because the block's enabled state dates from the last refresh and may be
// out of date.
void GroupDetailsView::pickColor(const std::optional<QString> &color)
{
    if (m_groupId.isEmpty() || !m_space.editGate().orderChangeAvailability().isAvailable())
        return;
    // The returned task is dropped on purpose: a QCoro coroutine runs on to its end without anyone
    // awaiting it.
    pickGroupDetailsColor(m_space.coordinator(), m_groupId, color);
}

void GroupDetailsView::hideEvent(QHideEvent *event)
{
    // Gone from the screen: what waits is written now.
    m_drafts->flushAll();
    QWidget::hideEvent(event);
}

// Watches the badge and the two editors without consuming anything; every event goes on to its
// widget.
bool GroupDetailsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_summaryBadge) {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::Enter)
            m_summaryBadgeFade->setShown(true);
        else if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave)
            m_summaryBadgeFade->setShown(false);
    } else if (watched == m_noteEditor) {
        // The placeholder shows only while the note is empty and the editor has no focus.
        if (event->type() == QEvent::FocusIn)
            m_noteEditor->setPlaceholderText(QString());
        else if (event->type() == QEvent::FocusOut)
            m_noteEditor->setPlaceholderText(groupNotePlaceholder());
    } else if (watched == m_summaryEditor && event->type() == QEvent::FocusOut) {
        // A summary generated while the user was in the editor shows once they leave it.
        const std::optional<GroupDetailsDrafts::Stored> group = stored();
        // The second argument says whether the user is in the editor, as in refresh. It is false
        // here because the focus is just leaving, so a summary held back until now can be shown.
        m_drafts->followStoredSummary(group ? group->summary : std::nullopt, false);
    }
    return QWidget::eventFilter(watched, event);
}

// There are three cases. Generating with an empty draft puts the waiting row in place of the
// editor; generating over existing text keeps the editor and adds the mini spinner; otherwise the
// editor stands alone. The failure row is decided separately, by showsSummaryRetry.
void GroupDetailsView::refreshSummaryState()
{
    const GroupAI &ai = groupAI(*m_space.coordinator());
    // The empty id is ruled out first, so that having no group cannot match a generating id that
    // is not set.
    const bool generating = !m_groupId.isEmpty() && ai.groupSummaryGeneratingId() == m_groupId;
    // Tests the draft, not the stored summary, so text typed but not yet written keeps its editor
    // on screen.
    const bool firstSummary = generating && m_drafts->summaryDraft().isEmpty();
    m_summaryGenerating->setVisible(firstSummary);
    m_summaryEditor->setVisible(!firstSummary);
    m_summaryMiniSpinner->setVisible(generating && !firstSummary);
    const bool retry = showsSummaryRetry();
    m_summaryFailure->setVisible(retry);
    const auto reason = ai.groupSummaryFailureReasons().constFind(m_groupId);
    // A failure may come without a recorded reason, in which case the retry is shown alone. The
    // iterator is read only when this holds.
    const bool hasReason = retry && reason != ai.groupSummaryFailureReasons().cend();
    m_summaryFailureReason->setVisible(hasReason);
    if (hasReason) {
        // The model's or the service's words, shown as text; at most three lines.
        const QString text = DetailRows::reasonText(
            ReportingProvider::describe(reason->error, AIStatusLocalization::Context::current()));
        // The text is cut as one line three label widths long, which the wrapping label then
        // breaks up: at 240 wide it is cut at 720. The floor of 1 covers a label that has no width
        // yet. The tooltip keeps the whole text.
        m_summaryFailureReason->setText(
            m_summaryFailureReason->fontMetrics().elidedText(text, Qt::ElideRight, std::max(1, 3 * m_summaryFailureReason->width())));
        m_summaryFailureReason->setToolTip(text.toHtmlEscaped());
    }
}

// m_refreshPending marks a refresh as already waiting, so that further changes join it; refresh
// clears the mark.
void GroupDetailsView::scheduleRefresh()
{
    scheduleCoalescedRefresh(this, m_refreshPending, [this] { refresh(); });
}

// Also works when the group is no longer in the snapshot: the record is null, the colour and badge
// are cleared, and the calendar and stages are hidden.
void GroupDetailsView::refresh()
{
    // Cleared at the start, so a change that arrives while this runs can schedule another refresh.
    m_refreshPending = false;
    const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
    const QStringList memberIds = GroupHierarchy::memberCardIds(m_groupId, snapshot.groups, snapshot.cards);
    m_header->setText(InspectorLocalization::text(InspectorLocalization::Key::Files, {qint64(memberIds.size())}));
    m_types->setDistribution(
        InspectorSummary::typeDistribution(QSet<QString>(memberIds.cbegin(), memberIds.cend()), snapshot));
    // With nothing to list, for instance in an empty group, the label is hidden instead of left
    // blank.
    m_types->setVisible(!m_types->distribution().full.isEmpty());

    const GroupRecord *group = groupDetailsRecord(snapshot, m_groupId);
    // The stored summary changed (a generation finished, an undo, a write of ours landed): the draft follows it
    // unless the user is typing in it or a write of it waits.
    const std::optional<QString> storedSummary = group ? group->summary : std::nullopt;
    // Compared with the summary last followed, not with the draft, so a refresh for some other
    // reason leaves unsaved typing alone. When the stored text goes from none to a first summary,
    // the draft is told once; later refreshes with the same text skip this.
    if (storedSummary != m_followedSummary) {
        m_followedSummary = storedSummary;
        m_drafts->followStoredSummary(storedSummary, m_summaryEditor->hasFocus());
    }
    m_summaryBadge->setVisible(group && group->summarySource == Source::Ai);
    // Has to follow the step above, because it chooses between the waiting row and the editor by
    // whether the draft is empty.
    refreshSummaryState();

    const ActionAvailability availability = m_space.editGate().orderChangeAvailability();
    const std::optional<QString> refusal = availability.reason();
    const QString tooltip = refusal.value_or(QString());
    // These blocks are also disabled while the drafts load, and then carry no reason. The stages
    // get the refusal below, and the members stay usable because revealing a card edits nothing.
    for (QWidget *block : {m_summaryBlock, m_noteBlock, m_colorBlock}) {
        block->setEnabled(!refusal && !m_drafts->isLoading());
        block->setToolTip(tooltip);
    }
    m_palette->setSelected(group ? group->color : std::nullopt);

    const bool calendar = group && group->kind == GroupRecord::Kind::Calendar;
    if (calendar)
        m_calendar->show(m_groupId);
    else
        m_calendar->hide();
    // The config is optional and is dereferenced below, so a flow group without one shows no
    // stages.
    const bool flow = group && group->kind == GroupRecord::Kind::Flow && group->blockConfig;
    // The stages block's own show() only fills in its rows, so its visibility is set here.
    m_stages->setVisible(flow);
    if (flow) {
        m_stages->show(m_groupId, *group->blockConfig);
        m_stages->setRefusal(refusal);
    }
    // Built anew on each refresh; the members section remembers which of its sections are expanded
    // and applies that to the new rows.
    m_members->showPresentation(
        GroupMembersPresentation::build(m_groupId, snapshot.groups, snapshot.cards, snapshot.refsById));
}

} // namespace zelvo
