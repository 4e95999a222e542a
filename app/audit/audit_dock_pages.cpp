// The audit dock's preflight and result pages.

#include "app/audit/audit_dock_view.h"
#include "app/audit/flow_move_review_summary.h"

#include "app/audit/preflight_row_list.h"

#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/relations/related_files_localization.h"
#include "kit/vocabulary/design_tokens.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelvo {
namespace {

using PagesKey = AuditDockLocalization::Key;
using ViewsKey = AuditViewsLocalization::Key;

/// One cell of the summary grid: the count above its title, on a rounded fill; in danger colours when asked.
class SummaryCell final : public QWidget
{
public:
    // The danger flag is used twice: here once, to colour the count and title, and later in
    // paintEvent through m_danger, for the fill and outline. A cell cannot change its state
    // afterwards; a new count means a new cell.
    SummaryCell(const QString &title, int count, bool danger, QWidget *parent) : QWidget(parent), m_danger(danger)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(4);
        QFont countFont = DesignTokens::Fonts::panelTitle();
        QLabel *number = makeAuditLabel(QString::number(count), countFont,
                                        danger ? DesignTokens::Colors::danger() : DesignTokens::Colors::textPrimary(),
                                        this);
        number->setObjectName(QStringLiteral("count"));
        column->addWidget(number);
        column->addWidget(makeAuditLabel(title, DesignTokens::Fonts::caption(),
                                         danger ? DesignTokens::Colors::danger() : DesignTokens::Colors::textTertiary(),
                                         this));
    }
    bool isDanger() const { return m_danger; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset is half the 0.5 pen width, so the outline is not cut off at the widget's edge.
        // In a cell 100 wide the path runs from 0.25 to 99.75, and the stroke's outer edge falls
        // on 0 and 100.
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 9, 9);
        painter.fillPath(path, (m_danger ? DesignTokens::Colors::dangerSoft() : DesignTokens::Colors::regionFill())
                                   .resolved());
        // Only danger cells are outlined. The painter has no brush set, so drawPath adds the line
        // without painting over the fill.
        if (m_danger) {
            painter.setPen(QPen(DesignTokens::Colors::danger().resolved(), 0.5));
            painter.drawPath(path);
        }
    }

private:
    // Kept for paintEvent, which runs long after the constructor's argument is gone.
    bool m_danger;
};

/// A file-set banner's soft accent fill.
class SoftPanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // No inset here, unlike the summary cell, because this panel is filled but never stroked.
        path.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(path, DesignTokens::Colors::accentSoft().resolved());
    }
};

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// operation. The return after it covers a value outside the listed ones and falls back to the move
// arrow.
QString preflightOpSymbol(PlanItemRecord::Op op)
{
    switch (op) {
    case PlanItemRecord::Op::Move:
        return QStringLiteral("arrow.right");
    case PlanItemRecord::Op::Rename:
        return QStringLiteral("pencil");
    case PlanItemRecord::Op::MoveRename:
        return QStringLiteral("pencil.line");
    case PlanItemRecord::Op::Skip:
        return QStringLiteral("minus");
    case PlanItemRecord::Op::Trash:
        return QStringLiteral("trash");
    }
    return QStringLiteral("arrow.right");
}

QWidget *infoLine(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Aligned to the top so that the glyph stays beside the first line when the text takes
    // several.
    row->addWidget(new SymbolGlyph(symbol, 11, DesignTokens::Colors::textTertiary(), QSize(14, 14), line), 0,
                   Qt::AlignTop);
    row->addWidget(makeAuditLabel(text, DesignTokens::Fonts::caption(), DesignTokens::Colors::textSecondary(), line,
                                  true),
                   1);
    return line;
}

// Turns a file's stored policy into the index of the segment to highlight. A file with no entry
// reads as AppendIndex, so an untouched collision shows segment 0. The numbers must stay the
// inverse of policyAt and match the order of the collision segments.
int policyIndex(const QHash<QString, PlanBuilder::ConflictPolicy> &policies, const QString &refId)
{
    switch (policies.value(refId, PlanBuilder::ConflictPolicy::AppendIndex)) {
    case PlanBuilder::ConflictPolicy::AppendIndex:
        return 0;
    case PlanBuilder::ConflictPolicy::Skip:
        return 1;
    case PlanBuilder::ConflictPolicy::Overwrite:
        return 2;
    }
    return 0;
}

// The way back from a clicked segment: index 2 gives Overwrite, which policyIndex turns into 2
// again. Any index other than 1 or 2 becomes AppendIndex, so an unexpected value never selects
// overwriting or skipping.
PlanBuilder::ConflictPolicy policyAt(int index)
{
    switch (index) {
    case 1:
        return PlanBuilder::ConflictPolicy::Skip;
    case 2:
        return PlanBuilder::ConflictPolicy::Overwrite;
    default:
        return PlanBuilder::ConflictPolicy::AppendIndex;
    }
}

/// What decides a preflight row's height besides the width: rows of one shape are measured once. A flow move's
/// rows carry wrapping paths, so each is its own shape.
QString preflightRowShape(const AuditDockPresentation::PreflightRowModel &row, bool first, bool flowMove)
{
    const PlanBuilder::DraftItem &item = row.item;
    QString key;
    key.reserve(12);
    // One digit per condition, in this order. A first row whose only other trait is a changed name
    // yields 1001000. A condition that adds or removes a line in buildPreflightRow belongs in this
    // list; without it, rows of different heights would share one measurement.
    for (const bool flag : {first, row.isSkipped, row.isAlreadyAtDestination, row.nameChanges(),
                            row.offersCollisionChoice(),
                            item.has(PlanBuilder::Issue::Kind::ConflictingReferenceDestinations),
                            item.has(PlanBuilder::Issue::Kind::WillCreateDirectory)})
        key.append(flag ? QLatin1Char('1') : QLatin1Char('0'));
    // The id and both paths make the key distinct per file, since long paths take a varying number
    // of lines. The id also covers the context line, which buildPreflightRow looks up by
    // fileRefId.
    if (flowMove)
        key += QLatin1Char(':') + item.fileRefId + QLatin1Char(':') + item.fromPath + QLatin1Char(':') + item.toPath;
    return key;
}

} // namespace

// Stacks the page from top to bottom: flow-move summary, relation notices, the grid of counts, the
// list of moves, and the note on ungrouped files. The grid and the list are always added; the
// others appear only when they have something to show. The draft supplies the rows and most
// counts, the audit the rest.
void AuditDockView::buildPreflightPage(QVBoxLayout *page, const PlanBuilder::Draft &draft)
{
    QWidget *parent = page->parentWidget();
    const Audit &audit = m_space.audit();
    // Computed once and shared, so the flow-move summary's idea of having rows agrees with the
    // list built further down.
    const QList<AuditDockPresentation::PreflightRowModel> rows = AuditDockPresentation::preflightRows(draft);

    // The flow-move summary: what is moved and the columns that stay for want of a destination.
    if (audit.pendingFlowMove()) {
        auto *slot = new QWidget(parent);
        slot->setObjectName(QStringLiteral("auditDock.flowMoveSummary"));
        slot->setProperty("hasRows", !rows.isEmpty());
        auto *slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(14, 0, 14, 0);
        slotLayout->addWidget(new FlowMoveReviewSummary(*audit.pendingFlowMove(), !rows.isEmpty(), slot));
        page->addWidget(slot);
    }
    // The optional is tested before it is dereferenced, so neither a missing value nor an empty
    // set of notices adds a block.
    if (const auto &notices = audit.preflightRelationNotices(); notices && !notices->isEmpty())
        page->addWidget(buildRelationNotices(*notices, parent));

    auto *grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("auditDock.summary"));
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(14, 0, 14, 0);
    gridLayout->setVerticalSpacing(8);
    // The conflict cell is the only one that can turn to danger colours, and does so from the
    // first conflict on: 0 stays plain, 1 is marked. The skipped count comes from the audit, while
    // the other three come from the draft.
    const struct
    {
        PagesKey title;
        int count;
        bool danger;
        const char *name;
    } cells[] = {
        {PagesKey::SummaryMove, draft.moveCount(), false, "move"},
        {PagesKey::SummaryRename, draft.renameCount(), false, "rename"},
        {PagesKey::SummaryConflict, draft.conflictCount(), draft.conflictCount() > 0, "conflict"},
        {PagesKey::SummarySkip, audit.preflightSkippedCount(), false, "skip"},
    };
    // The bound must match the number of table entries. Division and remainder by 2 fill two
    // columns row by row: entries 0 and 1 (move, rename) land in row 0, entries 2 and 3 (conflict,
    // skip) in row 1.
    for (int i = 0; i < 4; ++i) {
        auto *cell = new SummaryCell(AuditDockLocalization::text(cells[i].title), cells[i].count, cells[i].danger, grid);
        cell->setObjectName(QStringLiteral("auditDock.summary.") + QString::fromLatin1(cells[i].name));
        gridLayout->addWidget(cell, i / 2, i % 2);
    }
    page->addWidget(grid);

    // The moves: a lazy list, whose rows in view are built as widgets when they come into view.
    auto *list = new QWidget(parent);
    list->setObjectName(QStringLiteral("auditDock.preflightRows"));
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(14, 0, 14, 0);
    listLayout->setSpacing(0);
    // Copied into the shape callback below because rows are built lazily, after this function has
    // returned. buildPreflightRow asks the audit again instead, so a change of the pending flow
    // move calls for a fresh page; otherwise shape and row would disagree.
    const bool flowMove = audit.pendingFlowMove().has_value();
    // The list gets two callbacks: one builds a row's widget, the other names its shape for
    // measuring. The first captures this, so the list must not outlive the view.
    auto *rowList = new PreflightRowList(
        [this](const AuditDockPresentation::PreflightRowModel &row, bool first, QWidget *rowParent) {
            return buildPreflightRow(row, first, rowParent);
        },
        [flowMove](const AuditDockPresentation::PreflightRowModel &row, bool first) {
            return preflightRowShape(row, first, flowMove);
        },
        list);
    rowList->setObjectName(QStringLiteral("auditDock.preflightList"));
    // A screenful of rows with their elided and struck-through names is more than a turn: the rows in view come first,
    // a few per turn.
    rowList->setRowsPerTurn(preflightRowsPerTurn);
    listLayout->addWidget(rowList);
    // The rows are handed over after the per-turn limit has been set.
    rowList->setRows(rows);
    // Each scroll step lets the list build the rows that came into view. The list is the receiver,
    // so Qt drops the connection when the list is destroyed, although the scroll area's bar can
    // live on across page rebuilds.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, rowList, &PreflightRowList::realizeVisibleRows);
    page->addWidget(list);

    if (draft.ungroupedCount >= 1) {
        QLabel *ungrouped = makeAuditLabel(
            AuditDockLocalization::format(PagesKey::UngroupedKept, {qint64(draft.ungroupedCount)}),
            DesignTokens::Fonts::captionDigits(), DesignTokens::Colors::textTertiary(), parent);
        ungrouped->setObjectName(QStringLiteral("auditDock.ungrouped"));
        ungrouped->setContentsMargins(14, 0, 14, 0);
        page->addWidget(ungrouped);
    }
}

// Called by the row list when a row is needed, so it takes the flow move, the policies and the
// gate from their present state. The headline takes one of three forms: a skipped row shows its
// name and the not-executed mark, a renamed one shows old and new name, and any other shows its
// name and the target folder.
QWidget *AuditDockView::buildPreflightRow(const AuditDockPresentation::PreflightRowModel &row, bool first,
                                          QWidget *parent)
{
    const Audit &audit = m_space.audit();
    const PlanBuilder::DraftItem &item = row.item;
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("auditDock.preflightRow.") + item.fileRefId);
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The line goes above a row instead of below it, so a list of n rows has n - 1 lines and none
    // at the end. It also adds height, which is why the shape key starts with this flag.
    if (!first)
        outer->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), box));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(4);
    outer->addLayout(column);

    // The headline: operation icon, name, folder hint or "不执行".
    const bool collision = row.isCollision();
    auto *headline = new QHBoxLayout;
    headline->setSpacing(8);
    // Already being at the destination wins over the other two tests: such a row keeps the quiet
    // colour even when it is skipped. A row skipped for another reason, or one that collides, gets
    // the danger colour.
    const DynamicColor iconColor = !row.isAlreadyAtDestination && (row.isSkipped || collision)
        ? DesignTokens::Colors::danger()
        : DesignTokens::Colors::textTertiary();
    headline->addWidget(new SymbolGlyph(preflightOpSymbol(item.op), 11, iconColor, QSize(14, 14), box));
    QLabel *name = nullptr;
    if (row.nameChanges() && !row.isSkipped) {
        // The struck-through source name, two spaces, then the target name: one rich text.
        const QString target = collision ? DesignTokens::Colors::danger().resolved().name()
                                         : DesignTokens::Colors::textPrimary().resolved().name();
        name = new QLabel(box);
        name->setTextFormat(Qt::RichText);
        // Rich text is not elided, so the width hint is ignored and a long pair of names cannot
        // force the dock wider. The tooltip carries both names in full.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Names are escaped because a file called a<b>.txt would otherwise be read as markup. All
        // four values go into a single arg() call, which replaces the markers in one pass; with
        // chained calls, a name containing %3 would itself be filled in.
        name->setText(QStringLiteral("<s style=\"color:%1\">%2</s>&nbsp;&nbsp;<span style=\"color:%3\">%4</span>")
                          .arg(DesignTokens::Colors::textTertiary().resolved().name(), row.sourceName().toHtmlEscaped(),
                               target, row.targetName().toHtmlEscaped()));
        name->setToolTip(row.sourceName() + QStringLiteral("  ") + row.targetName());
    } else {
        // Cutting in the middle keeps both the start of the name and its extension visible.
        name = new ElidedLabel(row.sourceName(), Qt::ElideMiddle, box);
        setAuditLabelColor(name, row.isSkipped ? DesignTokens::Colors::textTertiary()
                                               : DesignTokens::Colors::textPrimary());
    }
    name->setObjectName(QStringLiteral("name"));
    name->setFont(DesignTokens::Fonts::body());
    headline->addWidget(name, 1);
    if (!row.nameChanges() && !row.isSkipped) {
        // The inner QFileInfo yields the parent directory and the outer one its last component:
        // for /a/b/c.txt that is /a/b and then b.
        QLabel *folder = makeAuditLabel(
            QStringLiteral("→ ") + QFileInfo(QFileInfo(item.toPath).path()).fileName(),
            DesignTokens::Fonts::caption(), DesignTokens::Colors::textSecondary(), box);
        folder->setObjectName(QStringLiteral("folder"));
        headline->addWidget(folder);
    }
    if (row.isSkipped) {
        QLabel *skipped = makeAuditLabel(AuditDockLocalization::text(PagesKey::NotExecuted),
                                         DesignTokens::Fonts::caption(), DesignTokens::Colors::textTertiary(), box);
        skipped->setObjectName(QStringLiteral("notExecuted"));
        headline->addWidget(skipped);
    }
    column->addLayout(headline);

    // The detail.
    const bool conflicting = item.has(PlanBuilder::Issue::Kind::ConflictingReferenceDestinations);
    const bool createsDirectory = item.has(PlanBuilder::Issue::Kind::WillCreateDirectory);
    // A flow move spells everything out on separate lines, with full paths, and does so for
    // skipped rows too. An ordinary review uses one elided line of shortened paths and leaves it
    // out for skipped rows, whose headline already says they are not executed.
    if (const auto &flow = audit.pendingFlowMove()) {
        auto addLine = [&](const QString &text, const DynamicColor &color) {
            QLabel *line = makeAuditLabel(text, DesignTokens::Fonts::caption(), color, box, true);
            // Lets the reader select a path with the mouse and copy it.
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(line);
        };
        // A file without a context entry simply gets no such line. An entry of two parts, A and B,
        // reads A / B.
        if (const auto context = flow->contextByRefId.constFind(item.fileRefId); context != flow->contextByRefId.constEnd())
            addLine(context->join(QStringLiteral(" / ")), DesignTokens::Colors::textSecondary());
        if (row.isAlreadyAtDestination)
            addLine(AuditViewsLocalization::text(ViewsKey::AlreadyThere), DesignTokens::Colors::textSecondary());
        addLine(AuditViewsLocalization::text(ViewsKey::From) + QLatin1Char(' ') + item.fromPath,
                DesignTokens::Colors::textSecondary());
        addLine(AuditViewsLocalization::text(ViewsKey::To) + QLatin1Char(' ') + item.toPath,
                DesignTokens::Colors::textPrimary());
        if (conflicting)
            addLine(AuditDockLocalization::text(PagesKey::ConflictingReferenceDestinations),
                    DesignTokens::Colors::textSecondary());
        if (createsDirectory)
            addLine(AuditDockLocalization::text(PagesKey::WillCreateDirectory), DesignTokens::Colors::accent());
    } else if (!row.isSkipped) {
        auto *detail = new QHBoxLayout;
        detail->setSpacing(4);
        auto *paths = new ElidedLabel(AuditDockPresentation::abbreviatedPath(item.fromPath) + QStringLiteral(" → ")
                                          + AuditDockPresentation::abbreviatedPath(item.toPath),
                                      Qt::ElideMiddle, box);
        paths->setObjectName(QStringLiteral("paths"));
        paths->setFont(DesignTokens::Fonts::caption());
        // The label shows shortened paths and may elide them further, so the full ones are kept
        // here.
        paths->setToolTip(item.fromPath + QStringLiteral(" → ") + item.toPath);
        setAuditLabelColor(paths, DesignTokens::Colors::textTertiary());
        detail->addWidget(paths, 1);
        if (conflicting) {
            detail->addWidget(makeAuditLabel(AuditDockLocalization::text(PagesKey::ConflictingReferenceDestinations),
                                             DesignTokens::Fonts::body(), DesignTokens::Colors::textSecondary(), box,
                                             true));
        }
        if (createsDirectory) {
            QLabel *creates = makeAuditLabel(AuditDockLocalization::text(PagesKey::WillCreateDirectory),
                                             DesignTokens::Fonts::caption(), DesignTokens::Colors::accent(), box);
            // Fixed at its own width, so that when space runs out the path label, which can elide,
            // is the one to shrink.
            creates->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            detail->addWidget(creates);
        }
        column->addLayout(detail);
    }

    // The collision choice.
    if (row.offersCollisionChoice()) {
        const ActionAvailability gate = m_space.editGate().orderChangeAvailability();
        QWidget *segments = makeCollisionSegments(
            policyIndex(audit.conflictPolicies(), item.fileRefId), gate.isAvailable(), gate.reason().value_or(QString()),
            [this, refId = item.fileRefId](int index) {
                acted();
                m_space.audit().setConflictPolicy(policyAt(index), refId);
            },
            box);
        segments->setObjectName(QStringLiteral("auditDock.collision.") + item.fileRefId);
        column->addWidget(segments);
    }
    return box;
}

// Lists the relations the moves touch: a banner per file set, then a line per version notice, then
// one line for all duplicate groups together. Only the banners can be acted on, through their
// split toggle. The caller has already ruled out empty notices, so the block is not built for
// nothing.
QWidget *AuditDockView::buildRelationNotices(const RelationPrecheck::Notices &notices, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("auditDock.relationNotices"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(14, 0, 14, 0);
    column->setSpacing(8);
    // Read once, so all the toggles of one build agree on whether they can be used.
    const ActionAvailability gate = m_space.editGate().orderChangeAvailability();
    for (const RelationPrecheck::FileSetNotice &notice : notices.fileSets) {
        auto *banner = new SoftPanel(block);
        banner->setObjectName(QStringLiteral("auditDock.fileSet.") + notice.setId);
        auto *bannerColumn = new QVBoxLayout(banner);
        bannerColumn->setContentsMargins(8, 8, 8, 8);
        bannerColumn->setSpacing(4);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(new SymbolGlyph(QStringLiteral("link"), 11, DesignTokens::Colors::accent(), QSize(14, 14), banner),
                       0, Qt::AlignTop);
        const QString explanation = RelationExplainPresentation::fileSet(notice.explain, notice.evidence, notice.createdBy);
        top->addWidget(makeAuditLabel(AuditDockLocalization::format(PagesKey::FileSetDescription,
                                                                    {notice.primaryName, explanation}),
                                      DesignTokens::Fonts::body(), DesignTokens::Colors::textPrimary(), banner, true),
                       1);
        // A set constrained by the scope gets no toggle at all; its disposition line below gives
        // the constraint as the reason instead.
        if (!notice.scopeConstrained) {
            QAbstractButton *toggle = makeTextButton(
                AuditDockLocalization::text(notice.isSplit ? PagesKey::RestoreFileSet : PagesKey::SplitFileSet),
                DesignTokens::Fonts::caption(), DesignTokens::Colors::accent(), banner);
            toggle->setObjectName(QStringLiteral("toggle"));
            toggle->setEnabled(gate.isAvailable());
            toggle->setToolTip(gate.isAvailable()
                                   ? AuditDockLocalization::text(notice.isSplit ? PagesKey::RestoreFileSetHelp
                                                                                : PagesKey::SplitFileSetHelp)
                                   : gate.reason().value_or(QString()));
            // The set id is copied because notice is a reference into the caller's data, and the
            // click comes after this loop has ended.
            connect(toggle, &QAbstractButton::clicked, this, [this, setId = notice.setId] {
                acted();
                m_space.audit().toggleFileSetSplit(setId);
            });
            top->addWidget(toggle, 0, Qt::AlignTop);
        }
        bannerColumn->addLayout(top);
        QLabel *disposition = makeAuditLabel(notice.scopeConstrained
                                                 ? AuditViewsLocalization::text(ViewsKey::ScopeConstrained)
                                                 : AuditDockPresentation::fileSetDisposition(notice),
                                             DesignTokens::Fonts::caption(), DesignTokens::Colors::textSecondary(),
                                             banner, true);
        disposition->setObjectName(QStringLiteral("disposition"));
        // The indent is the glyph's width plus the spacing of the row above, 14 + 8 = 22, so this
        // line starts under the description text. Change the three numbers together.
        disposition->setContentsMargins(22, 0, 0, 0);
        bannerColumn->addWidget(disposition);
        column->addWidget(banner);
    }
    for (const RelationPrecheck::VersionNotice &version : notices.versions) {
        const QString names = AuditDockLocalization::list(version.movingNames);
        // The latest name is optional, and the two message keys differ in their arguments: the
        // first needs three, the second only the names and the total. The dereference happens only
        // in the branch that has a value.
        const QString text = version.latestName
            ? AuditDockLocalization::format(PagesKey::VersionNoticeWithLatest,
                                            {names, qint64(version.totalCount), *version.latestName})
            : AuditDockLocalization::format(PagesKey::VersionNotice, {names, qint64(version.totalCount)});
        column->addWidget(infoLine(QStringLiteral("clock.arrow.circlepath"), text, block));
    }
    // A single line gives the number of groups; with none the line is left out.
    if (notices.duplicateGroupsInScope >= 1) {
        column->addWidget(infoLine(QStringLiteral("doc.on.doc"),
                                   AuditDockLocalization::format(PagesKey::DuplicateGroups,
                                                                 {qint64(notices.duplicateGroupsInScope)}),
                                   block));
    }
    return block;
}

// Shows the outcome under one body widget: the headline, a hint until it has been seen, failures
// before completions, and last the count of files not executed. Empty sections are left out with
// their containers, so the spacing of 12 leaves no gaps.
void AuditDockView::buildResultPage(QVBoxLayout *page, const ApplyResultSummary &summary)
{
    QWidget *parent = page->parentWidget();
    const Audit &audit = m_space.audit();
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("auditDock.result"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(14, 0, 14, 0);
    column->setSpacing(12);
    // Both failure counts go in with the summary, so the headline can speak of a rollback or undo
    // that failed in part as well as of the run itself.
    QLabel *headline = makeAuditLabel(
        AuditDockPresentation::resultHint(summary, audit.rollbackFailedCount(), audit.undoFailedCount()),
        DesignTokens::Fonts::body(), DesignTokens::Colors::textSecondary(), body, true);
    headline->setObjectName(QStringLiteral("auditDock.headline"));
    column->addWidget(headline);

    // The hint is not marked as seen here. The page only records in m_applyHintShown that it has
    // put the hint up, so a rebuild before applyHintSeen() turns true shows it again.
    if (!m_services.onboarding->applyHintSeen()) {
        QLabel *hint = makeAuditLabel(AuditViewsLocalization::text(ViewsKey::ApplyHint), DesignTokens::Fonts::caption(),
                                      DesignTokens::Colors::textSecondary(), body, true);
        hint->setObjectName(QStringLiteral("auditDock.applyHint"));
        column->addWidget(hint);
        m_applyHintShown = true;
    }

    if (!audit.applyFailures().isEmpty()) {
        auto *failures = new QWidget(body);
        failures->setObjectName(QStringLiteral("auditDock.failures"));
        auto *list = new QVBoxLayout(failures);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        // Cleared after the first row, so lines appear only between rows: three failures get two
        // lines.
        bool first = true;
        for (const ApplyFailure &failure : audit.applyFailures()) {
            if (!first)
                list->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), failures));
            first = false;
            auto *row = new QWidget(failures);
            row->setObjectName(QStringLiteral("auditDock.failure"));
            auto *rowColumn = new QVBoxLayout(row);
            rowColumn->setContentsMargins(0, 8, 0, 8);
            rowColumn->setSpacing(4);
            auto *top = new QHBoxLayout;
            top->setSpacing(8);
            top->addWidget(new SymbolGlyph(QStringLiteral("exclamationmark.circle"), 11, DesignTokens::Colors::danger(),
                                           QSize(14, 14), row));
            auto *name = new ElidedLabel(failure.name, Qt::ElideMiddle, row);
            name->setObjectName(QStringLiteral("name"));
            name->setFont(DesignTokens::Fonts::body());
            setAuditLabelColor(name, DesignTokens::Colors::textPrimary());
            top->addWidget(name, 1);
            rowColumn->addLayout(top);
            QLabel *reason = makeAuditLabel(failure.reason, DesignTokens::Fonts::caption(),
                                            DesignTokens::Colors::danger(), row, true);
            reason->setObjectName(QStringLiteral("reason"));
            // Limits the reason to two lines of its own font plus 2 pixels of slack: a line
            // spacing of 15 gives 32. A longer reason is cut off there, so that one failure cannot
            // fill the page.
            reason->setMaximumHeight(QFontMetrics(reason->font()).lineSpacing() * 2 + 2);
            rowColumn->addWidget(reason);
            list->addWidget(row);
        }
        column->addWidget(failures);
    }

    if (!audit.applyCompletions().isEmpty()) {
        auto *section = new QWidget(body);
        section->setObjectName(QStringLiteral("auditDock.completions"));
        auto *sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 0, 0, 0);
        sectionColumn->setSpacing(8);
        // A copy of the shared font, so the extra letter spacing affects this label alone.
        QFont label = DesignTokens::Fonts::sectionLabel();
        label.setLetterSpacing(QFont::AbsoluteSpacing, DesignTokens::Fonts::sectionLabelTracking);
        sectionColumn->addWidget(makeAuditLabel(
            AuditDockLocalization::format(PagesKey::ResultCompletedSection, {qint64(audit.applyCompletions().size())}),
            label, DesignTokens::Colors::textTertiary(), section));
        // A nested layout of its own, because the section's spacing of 8 should separate the title
        // from the rows but not the rows from each other. The rows are created with section as
        // their parent, so they are owned before this layout is attached.
        auto *rows = new QVBoxLayout;
        rows->setSpacing(0);
        bool first = true;
        for (const ApplyCompletion &completion : audit.applyCompletions()) {
            if (!first)
                rows->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), section));
            first = false;
            auto *row = new QWidget(section);
            row->setObjectName(QStringLiteral("auditDock.completion"));
            auto *rowColumn = new QVBoxLayout(row);
            rowColumn->setContentsMargins(0, 8, 0, 8);
            rowColumn->setSpacing(4);
            auto *top = new QHBoxLayout;
            top->setSpacing(8);
            top->addWidget(new SymbolGlyph(QStringLiteral("checkmark.circle"), 11,
                                           DesignTokens::Colors::statusSuccess(), QSize(14, 14), row));
            auto *name = new ElidedLabel(completion.name, Qt::ElideMiddle, row);
            name->setFont(DesignTokens::Fonts::body());
            setAuditLabelColor(name, DesignTokens::Colors::textPrimary());
            top->addWidget(name, 1);
            rowColumn->addLayout(top);
            // Elided like the name above it, with the full paths in the tooltip. The completion
            // carries its own from and to paths, so this does not depend on the draft.
            auto *move = new ElidedLabel(AuditDockPresentation::abbreviatedPath(completion.fromPath)
                                             + QStringLiteral(" → ")
                                             + AuditDockPresentation::abbreviatedPath(completion.toPath),
                                         Qt::ElideMiddle, row);
            move->setObjectName(QStringLiteral("move"));
            move->setFont(DesignTokens::Fonts::caption());
            move->setToolTip(completion.fromPath + QStringLiteral(" → ") + completion.toPath);
            setAuditLabelColor(move, DesignTokens::Colors::textTertiary());
            rowColumn->addWidget(move);
            rows->addWidget(row);
        }
        sectionColumn->addLayout(rows);
        column->addWidget(section);
    }

    // Shown only when no rollback or undo has left failures behind. With 3 files not executed and
    // 1 failed rollback the line is omitted, and the headline, which receives those counts, is
    // left to describe the state.
    if (summary.notExecuted >= 1 && audit.rollbackFailedCount() == 0 && audit.undoFailedCount() == 0) {
        QLabel *notExecuted = makeAuditLabel(
            AuditDockLocalization::format(PagesKey::ResultNotExecuted, {qint64(summary.notExecuted)}),
            DesignTokens::Fonts::captionDigits(), DesignTokens::Colors::textTertiary(), body);
        notExecuted->setObjectName(QStringLiteral("auditDock.notExecuted"));
        column->addWidget(notExecuted);
    }
    page->addWidget(body);
}

} // namespace zelvo
