// The audit dock's footer: the check button of the plan page, the apply buttons of the preflight, and the finish,
// undo, retry and rollback buttons of the result page.

#include "app/audit/audit_dock_view.h"

#include "app/window/design_button.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/vocabulary/design_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {
namespace {

using FooterKey = AuditDockLocalization::Key;

// The button comes back unconnected and in no layout: its Qt parent owns it, and the caller wires
// clicked and places it in a row.
QPushButton *footerDefaultButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFont(DesignTokens::Fonts::body());
    return button;
}

// Height is left to the caller because the single plan button is taller (34) than the buttons that
// share a row (30). As with the plain button, wiring and placement stay with the caller.
DesignButton *footerDesignButton(const QString &name, DesignButton::Kind kind, const QString &text, qreal height,
                                 QWidget *parent)
{
    auto *button = new DesignButton(kind, text, height, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

// Rebuilds the footer from the audit's present state each time it runs, so nothing in the buttons
// updates by itself: labels, enabled states and tooltips hold what was true at build time. The
// click handlers go back to m_space.audit() when pressed, and each calls acted() before it asks
// the audit for anything.
void AuditDockView::buildFooter()
{
    // Emptying comes before the early return, so a footer that ends up hidden does not keep the
    // previous page's buttons.
    clearAuditLayout(m_footerLayout);
    const Audit &audit = m_space.audit();
    const Organize &organizeState = organize(*m_space.coordinator());
    // Either a running organize pass or a proposal counts as active.
    const bool organizeActive = organizeState.organizeProgress() || organizeState.organizeProposal();
    const AuditDockPresentation::Footer kind = AuditDockPresentation::footer(
        audit.auditPage(), organizeActive, audit.preflightDraft().has_value(), audit.preflightLoading());
    // Set before the return, so this one line both hides the footer and brings it back on a later
    // rebuild.
    m_footer->setVisible(kind != AuditDockPresentation::Footer::None);
    if (kind == AuditDockPresentation::Footer::None)
        return;
    m_footerLayout->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), m_footer));
    auto *content = new QWidget(m_footer);
    // The layout must be constructed on the content widget: the three builders receive only this
    // layout and take column->parentWidget() as the parent of their buttons.
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(8);
    switch (kind) {
    case AuditDockPresentation::Footer::Plan:
        buildPlanFooter(column);
        break;
    case AuditDockPresentation::Footer::Preflight:
        // The draft is dereferenced unchecked, so the Preflight kind may be chosen only while
        // preflightDraft() holds a value; that is why has_value() goes into footer() above.
        buildPreflightFooter(column, *audit.preflightDraft());
        break;
    case AuditDockPresentation::Footer::Result:
        buildResultFooter(column);
        break;
    case AuditDockPresentation::Footer::None:
        break;
    }
    m_footerLayout->addWidget(content);
}

void AuditDockView::buildPlanFooter(QVBoxLayout *footer)
{
    QWidget *parent = footer->parentWidget();
    const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
    // One count drives the button's label, its enabled state and the note. With 3 movable files
    // and an open gate the button names 3 and can be pressed; with 0 it is disabled even though
    // the gate is open.
    const int movable = planFigures(snapshot, m_space.audit().effectiveGroupDests()).movable;
    const ActionAvailability gate = m_space.editGate().orderChangeAvailability();
    DesignButton *check = footerDesignButton(
        QStringLiteral("auditDock.check"), DesignButton::Kind::Primary,
        AuditDockLocalization::format(FooterKey::CheckChanges, {qint64(movable)}), 34, parent);
    check->setFullWidth(true);
    check->setEnabled(movable != 0 && gate.isAvailable());
    // A reason from the gate takes the place of the usual help. A button disabled only because
    // nothing is movable keeps the usual help, and the note below is chosen with that count.
    check->setToolTip(gate.reason().value_or(AuditDockLocalization::text(FooterKey::ReviewBeforeMove)));
    connect(check, &QAbstractButton::clicked, this, [this] {
        acted();
        // The file system probe is made at the click, not when the footer is built.
        m_space.audit().buildPreflight(PlanBuilder::FSProbe::live());
    });
    footer->addWidget(check);
    QLabel *note = makeAuditLabel(
        AuditDockLocalization::text(AuditDockPresentation::planFooterNote(movable, snapshot.groups)),
        DesignTokens::Fonts::caption(), DesignTokens::Colors::textTertiary(), parent, true);
    note->setObjectName(QStringLiteral("auditDock.footerNote"));
    note->setAlignment(Qt::AlignHCenter);
    footer->addWidget(note);
}

// Serves two kinds of review. A direct move gets Cancel and Move; a review reached from the plan
// gets Back and Apply all, plus a button for the selected group when there is one.
void AuditDockView::buildPreflightFooter(QVBoxLayout *footer, const PlanBuilder::Draft &draft)
{
    QWidget *parent = footer->parentWidget();
    Audit &audit = m_space.audit();
    const bool direct = audit.isDirectMoveReview();
    const ActionAvailability gate = m_space.editGate().orderChangeAvailability();
    auto *row = new QHBoxLayout;
    row->setSpacing(8);

    QPushButton *leading = footerDefaultButton(direct ? QStringLiteral("auditDock.cancel")
                                                      : QStringLiteral("auditDock.back"),
                                               AuditDockLocalization::text(direct ? FooterKey::Cancel : FooterKey::Back),
                                               parent);
    // The mode is captured by value, so the button acts as it is labelled: Cancel closes the whole
    // dock, while Back only dismisses the preflight.
    connect(leading, &QAbstractButton::clicked, this, [this, direct] {
        acted();
        if (direct)
            m_space.audit().closeAuditDock();
        else
            m_space.audit().dismissPreflight();
    });
    row->addWidget(leading);
    row->addStretch(1);

    // A reference into the selection, good for this build only; the handler below therefore copies
    // the id instead of capturing the reference.
    const std::optional<QString> &selectedGroup = m_space.selection().selectedGroupId();
    if (!direct && selectedGroup) {
        // A selected group with nothing to execute still gets its button, disabled and with a
        // tooltip of its own, rather than having it vanish from the row.
        const bool enabled = audit.selectedScopeHasExecutableItems(*selectedGroup);
        DesignButton *only = footerDesignButton(QStringLiteral("auditDock.selectedGroupOnly"),
                                                DesignButton::Kind::Secondary,
                                                AuditDockLocalization::text(FooterKey::SelectedGroupOnly), 30, parent);
        only->setEnabled(enabled);
        only->setToolTip(AuditDockLocalization::text(enabled ? FooterKey::SelectedGroupOnlyHelp
                                                             : FooterKey::SelectedGroupOnlyDisabledHelp));
        connect(only, &QAbstractButton::clicked, this, [this, id = *selectedGroup] {
            acted();
            // A set of one id limits the run to that group. The apply button passes nullopt
            // instead, which names no group.
            m_space.audit().applyPreflight(QSet<QString>{id});
        });
        row->addWidget(only);
    }

    DesignButton *apply = footerDesignButton(QStringLiteral("auditDock.apply"), DesignButton::Kind::Primary,
                                             AuditDockLocalization::text(direct ? FooterKey::Move : FooterKey::ApplyAll),
                                             30, parent);
    // Three conditions must hold together: the draft has something to execute, the gate is open,
    // and no run is in flight. The tooltip below explains only the gate.
    apply->setEnabled(AuditDockPresentation::draftHasExecutableItems(draft) && gate.isAvailable()
                      && !audit.auditRunInFlight());
    apply->setToolTip(gate.reason().value_or(AuditDockLocalization::text(FooterKey::ApplyAll)));
    connect(apply, &QAbstractButton::clicked, this, [this] {
        acted();
        m_space.audit().applyPreflight(std::nullopt);
    });
    row->addWidget(apply);
    footer->addLayout(row);

    QLabel *note = makeAuditLabel(AuditDockPresentation::overwriteNote(draft), DesignTokens::Fonts::caption(),
                                  DesignTokens::Colors::textTertiary(), parent, true);
    note->setObjectName(QStringLiteral("auditDock.overwriteNote"));
    footer->addWidget(note);
}

// The two ends of the row are decided separately: choice.left picks the repair or undo actions,
// and choice.keepCurrentState picks the right button. Only the left actions depend on the gate and
// on a run in flight; the right one just closes the dock and stays enabled.
void AuditDockView::buildResultFooter(QVBoxLayout *footer)
{
    using Left = AuditDockPresentation::ResultFooter::Left;
    QWidget *parent = footer->parentWidget();
    Audit &audit = m_space.audit();
    const ActionAvailability gate = m_space.editGate().orderChangeAvailability();
    // A run in flight keeps every left button from starting a second one.
    const bool mayAct = gate.isAvailable() && !audit.auditRunInFlight();
    const AuditDockPresentation::ResultFooter choice = AuditDockPresentation::resultFooter(
        audit.applyResultSummary(), audit.rollbackFailedCount(), audit.undoFailedCount(), audit.canUndoAudit());
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // Captures by reference, which is fine because it is called only while this function runs. A
    // gate reason replaces the help text; a run in flight disables the button but leaves the help
    // as it is.
    auto gated = [&](QAbstractButton *button, FooterKey help) {
        button->setEnabled(mayAct);
        button->setToolTip(gate.reason().value_or(AuditDockLocalization::text(help)));
    };
    switch (choice.left) {
    case Left::RetryRollback: {
        QPushButton *again = footerDefaultButton(QStringLiteral("auditDock.retryRollback"),
                                                 AuditDockLocalization::text(FooterKey::RollbackAgain), parent);
        gated(again, FooterKey::RollbackAgainHelp);
        connect(again, &QAbstractButton::clicked, this, [this] {
            acted();
            m_space.audit().rollbackAudit();
        });
        row->addWidget(again);
        row->addStretch(1);
        break;
    }
    case Left::RetryUndo: {
        // Continues the undo that stopped part-way (the audit retries that undo plan rather than undoing again).
        QPushButton *again = footerDefaultButton(QStringLiteral("auditDock.retryUndo"),
                                                 AuditDockLocalization::text(FooterKey::UndoAgain), parent);
        gated(again, FooterKey::UndoAgainHelp);
        // Must follow gated(), which would otherwise enable the button again. It can only switch
        // off: with an open gate and no run, a false canUndoAudit() still ends in a disabled
        // button.
        if (!audit.canUndoAudit())
            again->setEnabled(false);
        connect(again, &QAbstractButton::clicked, this, [this] {
            acted();
            m_space.audit().undoAuditFromResult();
        });
        row->addWidget(again);
        row->addStretch(1);
        break;
    }
    case Left::RollbackAndRetryFailed: {
        QPushButton *rollback = footerDefaultButton(QStringLiteral("auditDock.rollbackAll"),
                                                    AuditDockLocalization::text(FooterKey::RollbackAll), parent);
        gated(rollback, FooterKey::RollbackAllHelp);
        connect(rollback, &QAbstractButton::clicked, this, [this] {
            acted();
            m_space.audit().rollbackAudit();
        });
        row->addWidget(rollback);
        // The stretch sits between the two actions, so rollback stays at the left edge while the
        // retry moves next to the closing button.
        row->addStretch(1);
        DesignButton *retry = footerDesignButton(QStringLiteral("auditDock.retryFailed"), DesignButton::Kind::Primary,
                                                 AuditDockLocalization::text(FooterKey::RetryFailures), 30, parent);
        gated(retry, FooterKey::RetryFailuresHelp);
        connect(retry, &QAbstractButton::clicked, this, [this] {
            acted();
            m_space.audit().retryAuditFailed();
        });
        row->addWidget(retry);
        break;
    }
    case Left::Undo: {
        QPushButton *undo = footerDefaultButton(QStringLiteral("auditDock.undo"),
                                                AuditDockLocalization::text(FooterKey::UndoMove), parent);
        gated(undo, FooterKey::UndoMove);
        connect(undo, &QAbstractButton::clicked, this, [this] {
            acted();
            // The same call as the retry case above; this handler does not tell a first undo from
            // a continued one.
            m_space.audit().undoAuditFromResult();
        });
        row->addWidget(undo);
        row->addStretch(1);
        break;
    }
    case Left::Nothing:
        // Without a left button the stretch is still needed, or the closing button would not be
        // pushed to the right edge.
        row->addStretch(1);
        break;
    }
    // Held as the common base class because the branches create different button types. Both
    // branches assign it, so the connect below never sees null.
    QAbstractButton *right = nullptr;
    if (choice.keepCurrentState) {
        right = footerDefaultButton(QStringLiteral("auditDock.keepCurrentState"),
                                    AuditDockLocalization::text(FooterKey::KeepCurrentState), parent);
        right->setToolTip(AuditDockLocalization::text(FooterKey::KeepCurrentStateHelp));
    } else {
        right = footerDesignButton(QStringLiteral("auditDock.done"), DesignButton::Kind::Primary,
                                   AuditDockLocalization::text(FooterKey::Done), 30, parent);
    }
    // Both variants close the dock and do nothing else; keeping the current state differs from
    // Done in name, label, look and tooltip, not in effect.
    connect(right, &QAbstractButton::clicked, this, [this] {
        acted();
        m_space.audit().closeAuditDock();
    });
    row->addWidget(right);
    footer->addLayout(row);
}

} // namespace zelvo
