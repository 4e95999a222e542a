/*
 * Shows a proposed batch of renames for review, with an editable new name for each file, and
 * applies or cancels the whole. setState either rebuilds the page or, when the same rows remain,
 * refreshes them in place so that the user's cursor and composition survive. Building makes the
 * widgets and records them in m_rows by file id; refreshRows then fills in what can change without
 * a rebuild. Edits go out through updateEntry and return as a new state, which showPublished
 * writes only where it differs.
 */
#include "app/rename/rename_proposal_view.h"

#include "app/details/details_localization.h"
#include "app/rename/rename_page_widgets.h"
#include "app/widgets/panel_widgets.h"
#include "app/window/design_button.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {

namespace {

namespace ProposalColors = DesignTokens::Colors;
namespace ProposalFonts = DesignTokens::Fonts;
using ProposalKey = InspectorLocalization::Key;

/// What makes the rows: the files in order with their current names. A change of a new name alone keeps them.
bool renameProposalSameRows(const std::optional<RenameProposal> &a, const std::optional<RenameProposal> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Two absent proposals count as the same, so an empty page is not built again.
    if (!a)
        return true;
    // The skipped count matters too, because its line is written in addCounts, which runs only
    // during a rebuild.
    if (a->entries.size() != b->entries.size() || a->skipped.size() != b->skipped.size())
        return false;
    // Order counts: files A, B arriving as B, A force a rebuild, while a new target name for A
    // does not.
    for (qsizetype i = 0; i < a->entries.size(); ++i) {
        if (a->entries.at(i).fileRefId != b->entries.at(i).fileRefId || a->entries.at(i).oldName != b->entries.at(i).oldName)
            return false;
    }
    return true;
}

} // namespace

RenameProposalView::RenameProposalView(RenameViewActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QString::fromLatin1(identifier));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The rebuild makes the page again from m_state, so the glyphs, labels and fields are created
    // under the new appearance.
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, [this] { rebuild(); });
    // Creates m_body before any state arrives; refreshRows relies on it being there.
    rebuild();
}

RenameProposalView::~RenameProposalView() = default;

void RenameProposalView::setState(const RenameProposalViewState &state)
{
    // Compared before m_state is replaced. The failure line exists only above zero, so going from
    // 0 to 2 failures rebuilds the page, while 2 to 3 just rewrites the text.
    const bool sameRows = m_built && renameProposalSameRows(m_state.proposal, state.proposal)
                          && (m_state.applyFailedCount > 0) == (state.applyFailedCount > 0);
    m_state = state;
    if (sameRows)
        refreshRows();
    else
        rebuild();
}

QAbstractButton *RenameProposalView::applyButton() const
{
    return m_apply;
}

QAbstractButton *RenameProposalView::cancelButton() const
{
    return m_cancel;
}

RenameNameField *RenameProposalView::fieldFor(const QString &fileRefId) const
{
    // An unknown file id yields an empty Row, so the result is null; the same holds for noteFor.
    return m_rows.value(fileRefId).field;
}

QLabel *RenameProposalView::noteFor(const QString &fileRefId) const
{
    return m_rows.value(fileRefId).note;
}

void RenameProposalView::rebuild()
{
    m_built = true;
    // Must be empty before addEntries runs, which takes an id already present for a duplicate and
    // makes no row for it.
    m_rows.clear();
    if (m_body) {
        m_body->hide();
        // A rebuild can be set off from a signal of one of these widgets, such as a click on
        // apply. Deleting later lets that signal finish, and hiding takes the old page off the
        // screen until then.
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    // Without a proposal the page has no buttons, so the accessors return null rather than buttons
    // of the old body.
    m_apply = nullptr;
    m_cancel = nullptr;
    if (!m_state.proposal) {
        // Nothing under review: the page is empty.
        m_body->hide();
        return;
    }
    QVBoxLayout *column = makeRenamePageColumn(m_body);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SymbolGlyph(QStringLiteral("pencil"), 12, ProposalColors::textPrimary(), QSize(14, 14), m_body));
    header->addWidget(makeAuditLabel(
        InspectorLocalization::text(ProposalKey::RenameProposalCount, {qint64(m_state.proposal->entries.size())}),
        ProposalFonts::bodyEmphasis(), ProposalColors::textPrimary(), m_body));
    header->addStretch(1);
    column->addLayout(header);

    addEntries(column);
    addCounts(column);

    auto *cancel = makeRenamePlainButton(QStringLiteral("inspector.renameProposal.cancel"),
                                         InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "取消")), m_body);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (m_actions.cancelProposal)
            m_actions.cancelProposal();
    });
    DesignButton *apply = makeRenamePrimaryButton(QStringLiteral("inspector.renameProposal.apply"),
                                                  InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "全部应用")),
                                                  m_body);
    connect(apply, &QAbstractButton::clicked, this, [this] { accept(); });
    m_cancel = cancel;
    m_apply = apply;
    column->addLayout(makeRenameButtonRow(cancel, apply));
    // Comes last because the notes, the failure text and the state of the apply button are left
    // blank until now.
    refreshRows();
}

void RenameProposalView::addEntries(QVBoxLayout *column)
{
    auto *list = new QWidget(m_body);
    list->setObjectName(QStringLiteral("inspector.renameProposal.entries"));
    auto *entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(6);
    for (const RenameProposal::RenameEntry &entry : m_state.proposal->entries) {
        // A file named twice keeps its first entry's row.
        if (m_rows.contains(entry.fileRefId))
            continue;
        auto *box = new QVBoxLayout;
        box->setSpacing(2);
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        QLabel *old = makeRenameLineLabel(entry.oldName, ProposalFonts::caption(), ProposalColors::textTertiary(),
                                          Qt::ElideRight, list);
        old->setObjectName(QStringLiteral("inspector.renameProposal.old.") + entry.fileRefId);
        // Caps a long old name so that it cannot squeeze the field, which takes the remaining
        // width.
        old->setMaximumWidth(110);
        row->addWidget(old);
        row->addWidget(new SymbolGlyph(QStringLiteral("arrow.right"), 10, ProposalColors::textTertiary(),
                                       QSize(12, 12), list));
        auto *field = new RenameNameField(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "新名字")), list);
        field->setObjectName(QStringLiteral("inspector.renameProposal.name.") + entry.fileRefId);
        field->setText(entry.newName);
        // textEdited fires for the user's edits but not for setText, so a name written by
        // showPublished is not sent back as an edit. The id is copied because the entry belongs to
        // m_state, which the next setState replaces.
        connect(field, &QLineEdit::textEdited, this, [this, id = entry.fileRefId](const QString &text) {
            if (m_actions.updateEntry)
                m_actions.updateEntry(id, text);
        });
        row->addWidget(field, 1);
        box->addLayout(row);
        QLabel *note = makeRenameLineLabel(QString(), ProposalFonts::caption(), ProposalColors::warn(), Qt::ElideRight,
                                           list);
        note->setObjectName(QStringLiteral("inspector.renameProposal.note.") + entry.fileRefId);
        note->setContentsMargins(2, 0, 0, 0);
        // Takes no room until refreshRows finds something to say about this file.
        note->hide();
        box->addWidget(note);
        entries->addLayout(box);
        entries->addWidget(makeHairline(ProposalColors::hairlineSoft(), list));
        // From here on refreshRows reaches the field and the note through the file id, without
        // searching the widgets.
        m_rows.insert(entry.fileRefId, Row{field, note});
    }
    column->addWidget(list);
}

// Each line is built only when its count is above zero, so a proposal with nothing skipped and no
// failures adds nothing here.
void RenameProposalView::addCounts(QVBoxLayout *column)
{
    if (!m_state.proposal->skipped.isEmpty()) {
        QLabel *skipped = makeAuditLabel(
            InspectorLocalization::text(ProposalKey::RenameSkippedCount, {qint64(m_state.proposal->skipped.size())}),
            ProposalFonts::caption(), ProposalColors::textTertiary(), m_body);
        skipped->setObjectName(QStringLiteral("inspector.renameProposal.skipped"));
        column->addWidget(skipped);
    }
    if (m_state.applyFailedCount > 0) {
        auto *failed = new QWidget(m_body);
        failed->setObjectName(QStringLiteral("inspector.renameProposal.failed"));
        auto *row = new QHBoxLayout(failed);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new SymbolGlyph(QStringLiteral("exclamationmark.triangle"), 11, ProposalColors::warn(),
                                       QSize(13, 13), failed),
                       0, Qt::AlignTop);
        // Left empty here; refreshRows finds the label by its object name and writes the count, so
        // the two names must match.
        QLabel *text = makeAuditLabel(QString(), ProposalFonts::caption(), ProposalColors::warn(), failed, true);
        text->setObjectName(QStringLiteral("inspector.renameProposal.failedText"));
        row->addWidget(text, 1);
        column->addWidget(failed);
    }
}

void RenameProposalView::refreshRows()
{
    if (!m_state.proposal)
        return;
    // Repeats the first-entry rule of addEntries. If a file is listed with new names X and then Y,
    // its single row shows X; without this set, Y would overwrite it.
    QSet<QString> shown;
    for (const RenameProposal::RenameEntry &entry : m_state.proposal->entries) {
        if (shown.contains(entry.fileRefId))
            continue;
        shown.insert(entry.fileRefId);
        const Row row = m_rows.value(entry.fileRefId);
        // A field with an open composition keeps its text; the other fields take the published
        // name if it differs.
        if (row.field)
            row.field->showPublished(entry.newName);
        if (!row.note)
            continue;
        const std::optional<QString> note = RenameViewRules::landingNote(entry, m_state.resolved);
        // The cast holds because makeRenameLineLabel creates an ElidedLabel. A file without a note
        // gets an empty text and its label is hidden, so an old note does not linger.
        static_cast<ElidedLabel *>(row.note.data())->setFullText(note.value_or(QString()));
        row.note->setVisible(note.has_value());
    }
    // Searched in the current body, so a label of an old body still waiting for deletion is not
    // picked up. It is null when there are no failures.
    if (auto *failed = m_body->findChild<QLabel *>(QStringLiteral("inspector.renameProposal.failedText")))
        failed->setText(InspectorLocalization::text(ProposalKey::RenameFailureCount, {m_state.applyFailedCount}));
    if (m_apply) {
        m_apply->setEnabled(RenameViewRules::applyEnabled(m_state));
        // Qt shows tool tips that look like markup as rich text, so the help is escaped to keep
        // angle brackets from being read as tags.
        m_apply->setToolTip(RenameViewRules::applyHelp(m_state).toHtmlEscaped());
    }
}

void RenameProposalView::accept()
{
    // Tested again because Return reaches this without going through the button and its enabled
    // state.
    if (RenameViewRules::applyEnabled(m_state) && m_actions.acceptProposal)
        m_actions.acceptProposal();
}

void RenameProposalView::keyPressEvent(QKeyEvent *event)
{
    // Return applies, as the default button; the fields let it through.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        accept();
        // Accepted even when nothing could be applied, so that Return does not travel on to the
        // parent widgets.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zelvo
