// The selection move dialog's confirm step, result step and footer.

#include "app/audit/selection_move_view.h"

#include "app/window/design_button.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/vocabulary/design_tokens.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvo {
namespace {

using ReviewKey = AuditViewsLocalization::Key;
using ReviewDockKey = AuditDockLocalization::Key;

QLabel *reviewCaption(const QString &text, QWidget *parent)
{
    return makeAuditLabel(text, DesignTokens::Fonts::caption(), DesignTokens::Colors::textSecondary(), parent, true);
}

// Puts a small label above a path. Every block names its path label "path", so a lookup has to
// start from the block or row it wants.
QWidget *reviewPathBlock(const QString &path, ReviewKey label, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(makeAuditLabel(AuditViewsLocalization::text(label), DesignTokens::Fonts::caption(),
                                     DesignTokens::Colors::textTertiary(), block));
    QLabel *text = makeAuditLabel(path, DesignTokens::Fonts::caption(), DesignTokens::Colors::textPrimary(), block, true);
    text->setObjectName(QStringLiteral("path"));
    // Lets the user select the path with the mouse and copy it.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    return block;
}

QPushButton *reviewPlainButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFont(DesignTokens::Fonts::caption());
    // The button never grows past its size hint, so spare width goes to the stretch beside it.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

DesignButton *reviewDesignButton(const QString &name, DesignButton::Kind kind, const QString &text, QWidget *parent)
{
    auto *button = new DesignButton(kind, text, 30, parent);
    button->setObjectName(name);
    // Keeps a narrow footer from squeezing the button below the width its text asks for.
    button->setMinimumWidth(button->sizeHint().width());
    return button;
}

} // namespace

// Fills the confirm step in one of three ways: a busy bar while the check runs, nothing when there
// is no draft, or the title, the list of files and their notes. It only adds widgets, so the
// caller must hand it an empty body.
void SelectionMoveView::buildReview(QVBoxLayout *body)
{
    // The body must already be installed on a widget; that widget becomes the parent of what is
    // built here and owns it.
    QWidget *parent = body->parentWidget();
    const Audit &audit = m_space.audit();
    if (audit.preflightLoading()) {
        auto *busy = new QProgressBar(parent);
        busy->setObjectName(QStringLiteral("inspector.move.loading"));
        // A range of 0 to 0 makes Qt show a moving busy bar instead of a percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        body->addWidget(busy);
        body->addWidget(reviewCaption(AuditViewsLocalization::text(ReviewKey::Checking), parent));
        // Loading is handled before the draft is looked at, so a draft still held during a new
        // check is not shown.
        return;
    }
    const std::optional<PlanBuilder::Draft> &draft = audit.preflightDraft();
    if (!draft)
        return;
    // Counts what would really move. The title shows it, and a count of 0 adds the closing note
    // below; the footer works out the same number for its button.
    const int executable = SelectionMovePresentation::executableCount(draft);
    QLabel *title = makeAuditLabel(AuditViewsLocalization::format(ReviewKey::FileCount, {qint64(executable)}),
                                   DesignTokens::Fonts::panelTitle(), DesignTokens::Colors::textPrimary(), parent);
    title->setObjectName(QStringLiteral("inspector.move.reviewTitle"));
    body->addWidget(title);
    body->addWidget(reviewCaption(AuditViewsLocalization::text(ReviewKey::ConfirmPaths), parent));
    // The notices may be absent or present but empty; the hint needs at least one.
    if (const auto &notices = audit.preflightRelationNotices(); notices && !notices->isEmpty()) {
        QLabel *related = reviewCaption(AuditViewsLocalization::text(ReviewKey::RelatedFilesHint), parent);
        related->setObjectName(QStringLiteral("inspector.move.relatedHint"));
        body->addWidget(related);
    }

    // Files left out of the move are worked out from the move, the pending one and the draft, with
    // the snapshot supplying their records. They are listed too, so the user sees why each stays.
    const QList<FileRefRecord> skipped = SelectionMovePresentation::skippedRefs(
        audit.selectionMove(), audit.pendingSelectionMove(), *draft, m_space.publisher().snapshot().refsById);
    auto *list = new QWidget(parent);
    list->setObjectName(QStringLiteral("inspector.move.review"));
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(16);
    for (const SelectionMovePresentation::ReviewEntry &entry :
         SelectionMovePresentation::reviewEntries(*draft, skipped, audit.pendingSelectionMove())) {
        // The entry carries a text key; it is turned into words here once, for both kinds of entry
        // below. No key means no reason line in a draft item's row.
        const std::optional<QString> reason =
            entry.reason ? std::optional<QString>(AuditViewsLocalization::text(*entry.reason)) : std::nullopt;
        // An entry is either a draft item, drawn in full by reviewRow, or a skipped file, drawn
        // below without a conflict picker.
        if (entry.item) {
            listColumn->addWidget(reviewRow(*entry.item, reason, list));
            continue;
        }
        // An entry without an item must carry both a skipped record and a reason, as both are used
        // from here on without a check.
        const FileRefRecord &ref = *entry.skippedRef;
        auto *file = new QWidget(list);
        file->setObjectName(QStringLiteral("inspector.move.skipped.") + ref.id);
        auto *fileColumn = new QVBoxLayout(file);
        fileColumn->setContentsMargins(0, 0, 0, 0);
        fileColumn->setSpacing(8);
        fileColumn->addWidget(makeAuditLabel(QFileInfo(ref.currentPath).fileName(), DesignTokens::Fonts::bodyEmphasis(),
                                             DesignTokens::Colors::textPrimary(), file, true));
        QLabel *why = reviewCaption(*reason, file);
        why->setObjectName(QStringLiteral("reason"));
        fileColumn->addWidget(why);
        fileColumn->addWidget(reviewPathBlock(ref.currentPath, ReviewKey::From, file));
        // A skipped file may still have a known destination. If it has none, a line saying that no
        // folder was chosen takes the place of the second path.
        if (const auto destination =
                SelectionMovePresentation::skippedDestination(*audit.selectionMove(), audit.pendingSelectionMove(), ref))
            fileColumn->addWidget(reviewPathBlock(*destination, ReviewKey::To, file));
        else
            fileColumn->addWidget(reviewCaption(AuditViewsLocalization::text(ReviewKey::NoFolderChosen), file));
        listColumn->addWidget(file);
        // reviewRow ends with its own hairline inside the row; a skipped file gets its line here,
        // as a separate entry of the list.
        listColumn->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), list));
    }
    body->addWidget(list);
    // The list stays above this note, so the reasons remain readable. With a count of 0 the
    // footer's move button is disabled as well.
    if (executable == 0) {
        QLabel *nothing = reviewCaption(AuditViewsLocalization::text(ReviewKey::NothingToMove), parent);
        nothing->setObjectName(QStringLiteral("inspector.move.nothingToMove"));
        body->addWidget(nothing);
    }
}

// Builds one draft item from top to bottom: name, context, reason, both paths, the conflict picker
// if needed, then notes. The parts in between are optional, while the name, the paths and the
// closing hairline are in each row.
QWidget *SelectionMoveView::reviewRow(const PlanBuilder::DraftItem &item, const std::optional<QString> &reason,
                                      QWidget *parent)
{
    const Audit &audit = m_space.audit();
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("inspector.move.item.") + item.fileRefId);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(8);
    QLabel *name = makeAuditLabel(QFileInfo(item.fromPath).fileName(), DesignTokens::Fonts::bodyEmphasis(),
                                  DesignTokens::Colors::textPrimary(), row, true);
    name->setObjectName(QStringLiteral("name"));
    column->addWidget(name);
    // Without a selection move, or when the context comes back empty, no line is added and the
    // spacing closes up.
    if (const std::optional<QString> context =
            audit.selectionMove() ? SelectionMovePresentation::fileContext(*audit.selectionMove(), item.fileRefId)
                                  : std::nullopt;
        context && !context->isEmpty()) {
        QLabel *line = reviewCaption(*context, row);
        line->setObjectName(QStringLiteral("context"));
        column->addWidget(line);
    }
    if (reason) {
        QLabel *why = reviewCaption(*reason, row);
        why->setObjectName(QStringLiteral("reason"));
        column->addWidget(why);
    }
    column->addWidget(reviewPathBlock(item.fromPath, ReviewKey::From, row));
    column->addWidget(reviewPathBlock(item.toPath, ReviewKey::To, row));
    // The stored policies are passed along with the item, so the choice already made takes part in
    // deciding whether the picker is shown.
    if (SelectionMovePresentation::isConflict(item, audit.conflictPolicies())) {
        auto *pickerRow = new QHBoxLayout;
        pickerRow->addWidget(makeAuditLabel(AuditViewsLocalization::text(ReviewKey::OnCollision),
                                            DesignTokens::Fonts::caption(), DesignTokens::Colors::textPrimary(), row));
        auto *picker = new QComboBox(row);
        picker->setObjectName(QStringLiteral("inspector.move.conflict.") + item.fileRefId);
        picker->setFont(DesignTokens::Fonts::caption());
        // Each choice carries its policy as data, so the order shown here is free to differ from
        // the order of the enum.
        picker->addItem(AuditDockLocalization::text(ReviewDockKey::AppendIndex),
                        int(PlanBuilder::ConflictPolicy::AppendIndex));
        picker->addItem(AuditDockLocalization::text(ReviewDockKey::Skip), int(PlanBuilder::ConflictPolicy::Skip));
        picker->addItem(AuditDockLocalization::text(ReviewDockKey::Overwrite),
                        int(PlanBuilder::ConflictPolicy::Overwrite));
        // A file with no stored choice shows AppendIndex, the same policy that heads the list.
        const PlanBuilder::ConflictPolicy stored =
            audit.conflictPolicies().value(item.fileRefId, PlanBuilder::ConflictPolicy::AppendIndex);
        // findData gives -1 for a policy that was not added above, which leaves the picker blank;
        // a new policy therefore needs its own entry here.
        picker->setCurrentIndex(picker->findData(int(stored)));
        // The picker stays visible while edits are blocked, so the current choice can still be
        // read.
        picker->setEnabled(m_space.editGate().orderChangeAvailability().isAvailable());
        // activated fires only on the user's choice, not on the setCurrentIndex above, so building
        // the row writes nothing back. The file's id is copied because the item belongs to a draft
        // that may be replaced before the click.
        connect(picker, &QComboBox::activated, this, [this, picker, refId = item.fileRefId](int index) {
            acted();
            // The policy is read from the chosen entry's data and stored for this one file; other
            // conflicts keep theirs.
            m_space.audit().setConflictPolicy(PlanBuilder::ConflictPolicy(picker->itemData(index).toInt()),
                                                     refId);
        });
        pickerRow->addWidget(picker, 1);
        // The picker's layout was made without a parent; adding it here hands it to the column.
        column->addLayout(pickerRow);
    }
    // The three notes are independent of each other: an item that overwrites a file and has an
    // issue recorded shows both lines.
    if (item.has(PlanBuilder::Issue::Kind::ConflictingReferenceDestinations))
        column->addWidget(reviewCaption(AuditDockLocalization::text(ReviewDockKey::ConflictingReferenceDestinations), row));
    if (item.overwrite)
        column->addWidget(reviewCaption(AuditViewsLocalization::text(ReviewKey::OverwriteToTrash), row));
    if (item.has(PlanBuilder::Issue::Kind::WillCreateDirectory))
        column->addWidget(reviewCaption(AuditViewsLocalization::text(ReviewKey::WillCreateThisFolder), row));
    column->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), row));
    return row;
}

// Lists what happened after the move ran: the counts first, then each failure with its reason,
// then the moved files on request. The counts come from the summary, the names from the
// coordinator.
void SelectionMoveView::buildResult(QVBoxLayout *body, const ApplyResultSummary &summary)
{
    QWidget *parent = body->parentWidget();
    const Audit &audit = m_space.audit();
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(new SymbolGlyph(QStringLiteral("folder"), 14, DesignTokens::Colors::textPrimary(), QSize(16, 16),
                                       parent));
    heading->addWidget(makeAuditLabel(AuditViewsLocalization::text(ReviewKey::ResultTitle),
                                      DesignTokens::Fonts::panelTitle(), DesignTokens::Colors::textPrimary(), parent),
                       1);
    body->addLayout(heading);
    QLabel *moved = makeAuditLabel(AuditViewsLocalization::format(ReviewKey::MovedFiles, {qint64(summary.done)}),
                                   DesignTokens::Fonts::body(), DesignTokens::Colors::textPrimary(), parent);
    moved->setObjectName(QStringLiteral("inspector.move.moved"));
    body->addWidget(moved);
    // Failed files and those never tried are added up: 2 failed and 3 not executed read as 5.
    // Widening the first number makes the sum 64 bits wide.
    QLabel *notMoved = reviewCaption(
        AuditViewsLocalization::format(ReviewKey::FilesNotMoved, {qint64(summary.failed) + summary.notExecuted}),
        parent);
    notMoved->setObjectName(QStringLiteral("inspector.move.notMoved"));
    body->addWidget(notMoved);
    body->addWidget(reviewCaption(AuditViewsLocalization::text(ReviewKey::CanvasUnchanged), parent));
    // Either kind of leftover, from an undo or from a rollback, is enough for the note, and it
    // appears once even when both have some.
    if (audit.undoFailedCount() > 0 || audit.rollbackFailedCount() > 0) {
        QLabel *partial = reviewCaption(AuditViewsLocalization::text(ReviewKey::PartialUndo), parent);
        partial->setObjectName(QStringLiteral("inspector.move.partialUndo"));
        body->addWidget(partial);
    }
    // The failures are all shown, without a switch, unlike the moved files below.
    for (const ApplyFailure &failure : audit.applyFailures()) {
        QLabel *name = makeAuditLabel(failure.name, DesignTokens::Fonts::bodyEmphasis(),
                                      DesignTokens::Colors::textPrimary(), parent, true);
        name->setObjectName(QStringLiteral("inspector.move.failure"));
        body->addWidget(name);
        body->addWidget(reviewCaption(failure.reason, parent));
    }
    auto *disclosure = new QToolButton(parent);
    disclosure->setObjectName(QStringLiteral("inspector.move.showCompleted"));
    disclosure->setText(AuditViewsLocalization::text(ReviewKey::ShowMovedFiles));
    disclosure->setFont(DesignTokens::Fonts::caption());
    disclosure->setAutoRaise(true);
    disclosure->setCheckable(true);
    // Set before the signal is connected, so restoring the open state does not count as a toggle
    // and start another refresh.
    disclosure->setChecked(m_showsCompleted);
    disclosure->setArrowType(m_showsCompleted ? Qt::DownArrow : Qt::RightArrow);
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(disclosure, &QToolButton::toggled, this, [this](bool on) {
        // The flag lives in the view, not in the button, so it survives a rebuild. The list is not
        // shown or hidden here; it follows when the result is next built.
        m_showsCompleted = on;
        scheduleRefresh();
    });
    body->addWidget(disclosure);
    // While closed, no widgets are made for the moved files, so a large move costs nothing extra
    // until the user asks.
    if (m_showsCompleted) {
        auto *completed = new QWidget(parent);
        completed->setObjectName(QStringLiteral("inspector.move.completed"));
        auto *column = new QVBoxLayout(completed);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        for (const ApplyCompletion &completion : audit.applyCompletions()) {
            column->addWidget(makeAuditLabel(completion.name, DesignTokens::Fonts::bodyEmphasis(),
                                             DesignTokens::Colors::textPrimary(), completed, true));
            column->addWidget(reviewPathBlock(completion.toPath, ReviewKey::To, completed));
        }
        body->addWidget(completed);
    }
}

// Builds one of three footers: for a result, for the setup step, or for the review. A result is
// tested first, so it wins even when a draft is still held. Each footer ends by adding the shared
// row of buttons.
void SelectionMoveView::buildFooter(QVBoxLayout *footer)
{
    QWidget *parent = footer->parentWidget();
    Audit &audit = m_space.audit();
    // Read once while building. The buttons keep the state they get here until the footer is built
    // again.
    const bool editsAllowed = m_space.editGate().orderChangeAvailability().isAvailable();
    const bool idle = !audit.auditRunInFlight();
    // Made without a parent, so each way out of this method must add it to the footer; an early
    // return that did not would leak it and leave its buttons unplaced.
    auto *row = new QHBoxLayout;

    if (const std::optional<ApplyResultSummary> &summary = audit.applyResultSummary()) {
        // The outcome selects one recovery offer, or none. It goes straight into the footer, above
        // the row that holds Done.
        switch (SelectionMovePresentation::recovery(*summary, audit.rollbackFailedCount(), audit.undoFailedCount())) {
        case SelectionMovePresentation::Recovery::RetryRollback: {
            DesignButton *again = reviewDesignButton(QStringLiteral("inspector.move.retryRollback"),
                                                     DesignButton::Kind::Secondary,
                                                     AuditDockLocalization::text(ReviewDockKey::RollbackAgain), parent);
            // Rolling back needs edits to be allowed and no run in progress.
            again->setEnabled(editsAllowed && idle);
            connect(again, &QAbstractButton::clicked, this, [this] {
                acted();
                m_space.audit().rollbackAudit();
            });
            footer->addWidget(again, 0, Qt::AlignLeft);
            break;
        }
        case SelectionMovePresentation::Recovery::RetryUndo: {
            // Continues the undo that stopped part-way.
            DesignButton *again = reviewDesignButton(QStringLiteral("inspector.move.undoRecovery"),
                                                     DesignButton::Kind::Secondary,
                                                     AuditDockLocalization::text(ReviewDockKey::UndoMove), parent);
            // The undo follows canUndoAudit instead of the edit gate read above, and waits for a
            // run in progress to end.
            again->setEnabled(audit.canUndoAudit() && idle);
            connect(again, &QAbstractButton::clicked, this, [this] {
                acted();
                m_space.audit().undoAuditFromResult();
            });
            footer->addWidget(again, 0, Qt::AlignLeft);
            break;
        }
        // Two ways on from the same result: take everything back, on the left, or try the failed
        // files again, on the right. The stretch keeps them apart.
        case SelectionMovePresentation::Recovery::RollbackOrRetry: {
            auto *recoveryRow = new QHBoxLayout;
            DesignButton *rollback = reviewDesignButton(QStringLiteral("inspector.move.rollbackAll"),
                                                        DesignButton::Kind::Secondary,
                                                        AuditDockLocalization::text(ReviewDockKey::RollbackAll), parent);
            rollback->setToolTip(AuditDockLocalization::text(ReviewDockKey::RollbackAllHelp));
            rollback->setEnabled(editsAllowed && idle);
            connect(rollback, &QAbstractButton::clicked, this, [this] {
                acted();
                m_space.audit().rollbackAudit();
            });
            recoveryRow->addWidget(rollback);
            recoveryRow->addStretch(1);
            DesignButton *retry = reviewDesignButton(QStringLiteral("inspector.move.retryFailed"),
                                                     DesignButton::Kind::Secondary,
                                                     AuditDockLocalization::text(ReviewDockKey::RetryFailures), parent);
            retry->setToolTip(AuditDockLocalization::text(ReviewDockKey::RetryFailuresHelp));
            // Enabled on the same terms as the rollback beside it, so the two are available or
            // greyed out together.
            retry->setEnabled(editsAllowed && idle);
            connect(retry, &QAbstractButton::clicked, this, [this] {
                acted();
                m_space.audit().retryAuditFailed();
            });
            recoveryRow->addWidget(retry);
            footer->addLayout(recoveryRow);
            break;
        }
        // Nothing to recover adds no button; the ordinary undo below may still appear.
        case SelectionMovePresentation::Recovery::Nothing:
            break;
        }
        // The ordinary undo is offered only while no file has failed to undo. After such a
        // failure, continuing is left to the recovery button above, which makes the same call.
        if (audit.canUndoAudit() && audit.undoFailedCount() == 0) {
            DesignButton *undo = reviewDesignButton(QStringLiteral("inspector.move.undo"), DesignButton::Kind::Secondary,
                                                    AuditDockLocalization::text(ReviewDockKey::UndoMove), parent);
            undo->setEnabled(idle);
            connect(undo, &QAbstractButton::clicked, this, [this] {
                acted();
                m_space.audit().undoAuditFromResult();
            });
            row->addWidget(undo);
        }
        // The stretch is added with or without the undo button, so Done sits at the right edge in
        // both cases.
        row->addStretch(1);
        DesignButton *done = reviewDesignButton(QStringLiteral("inspector.move.done"), DesignButton::Kind::Primary,
                                                AuditViewsLocalization::text(ReviewKey::Done), parent);
        // Done stays enabled whatever the gate or a run says, so the dialog can be closed from a
        // result.
        connect(done, &QAbstractButton::clicked, this, [this] { close(); });
        row->addWidget(done);
        footer->addLayout(row);
        return;
    }

    // Loading counts as reviewing: as soon as a check starts, the footer offers the way back and a
    // disabled move button, without waiting for the draft.
    const bool reviewing = audit.preflightDraft().has_value() || audit.preflightLoading();
    if (!reviewing) {
        footer->addWidget(reviewCaption(AuditViewsLocalization::text(ReviewKey::PreviewOnly), parent));
        QPushButton *cancel = reviewPlainButton(QStringLiteral("inspector.move.cancel"),
                                                AuditViewsLocalization::text(ReviewKey::Cancel), parent);
        connect(cancel, &QAbstractButton::clicked, this, [this] { close(); });
        row->addWidget(cancel);
        row->addStretch(1);
        DesignButton *preview = reviewDesignButton(QStringLiteral("inspector.move.preview"), DesignButton::Kind::Primary,
                                                   AuditViewsLocalization::text(ReviewKey::Preview), parent);
        const std::optional<SelectionMove> &move = audit.selectionMove();
        // A preview needs an open move with at least one card in scope, and edits allowed. The
        // move is tested first because the cards are read through it.
        preview->setEnabled(move && !move->scopedCards().empty() && editsAllowed);
        // When the gate gives a reason, it becomes the tooltip; a button disabled for lack of
        // cards gets no explanation here.
        if (const auto reason = m_space.editGate().orderChangeAvailability().reason())
            preview->setToolTip(*reason);
        connect(preview, &QAbstractButton::clicked, this, [this] {
            acted();
            // The probe is created on the click, not when the footer is built.
            m_space.audit().previewSelectionMove(PlanBuilder::FSProbe::live());
        });
        row->addWidget(preview);
        footer->addLayout(row);
        return;
    }

    footer->addWidget(reviewCaption(AuditViewsLocalization::text(ReviewKey::UndoableAfter), parent));
    QPushButton *back = reviewPlainButton(QStringLiteral("inspector.move.back"),
                                          AuditViewsLocalization::text(ReviewKey::PreviousStep), parent);
    // Goes back to the setup step through the coordinator; the dialog is not closed, unlike with
    // Cancel.
    connect(back, &QAbstractButton::clicked, this, [this] {
        acted();
        m_space.audit().returnToSelectionMoveSetup();
    });
    row->addWidget(back);
    row->addStretch(1);
    // The draft is passed as an optional because it may be absent while the check is loading.
    const int executable = SelectionMovePresentation::executableCount(audit.preflightDraft());
    DesignButton *execute = reviewDesignButton(QStringLiteral("inspector.move.execute"), DesignButton::Kind::Primary,
                                               AuditViewsLocalization::format(ReviewKey::MoveFiles, {qint64(executable)}),
                                               parent);
    // All four must hold: with 3 files ready, the button is still off during a check, a run or an
    // edit block, and with 0 ready it is off regardless.
    execute->setEnabled(!audit.preflightLoading() && executable > 0 && editsAllowed && idle);
    // Explains an edit block only; the other causes of a disabled button set no tooltip.
    if (const auto reason = m_space.editGate().orderChangeAvailability().reason())
        execute->setToolTip(*reason);
    connect(execute, &QAbstractButton::clicked, this, [this] {
        acted();
        m_space.audit().applyPreflight(std::nullopt);
    });
    row->addWidget(execute);
    footer->addLayout(row);
}

} // namespace zelvo
