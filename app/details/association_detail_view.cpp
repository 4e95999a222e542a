/*
 * Shows one association for editing, and writes changes to it back through the coordinator's
 * association editing. The view keeps just the id: each handler looks the record up again in the
 * published snapshot, so a record that has gone turns the handler into a no-op. Edits go out
 * through commitLabel() and the two lambdas in the constructor; changes come back through
 * onChanged() into refresh(), which fills the widgets. m_storedLabel remembers the label last seen
 * in the snapshot, which lets refresh() tell a change in the store from a draft in the field.
 */
#include "app/details/association_detail_view.h"

#include "app/audit/audit_widgets.h"
#include "app/details/details_localization.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/editing/association_editing.h"
#include "kit/vocabulary/design_tokens.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace zelvo {
namespace {

namespace Colors = DesignTokens::Colors;
namespace Fonts = DesignTokens::Fonts;

// The call sites wrap their literals in QT_TRANSLATE_NOOP, which marks them for extraction and
// yields the source text unchanged; the lookup itself happens here.
QString associationPhrase(const char *source)
{
    return InspectorLocalization::phrase(source);
}

// The first `count` user-perceived characters of a text, and how many it has.
std::pair<QString, int> associationGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    // Stays at the full length when the text has fewer than `count` graphemes, so a short text
    // comes back whole. The loop runs on past the cut because the caller also needs the total.
    qsizetype cut = text.size();
    while (finder.toNextBoundary() != -1) {
        ++seen;
        if (seen == count)
            cut = finder.position();
    }
    return {text.left(cut), seen};
}

QString associationShortName(const QString &name)
{
    // A name of 14 characters stays whole, since 13 plus the ellipsis would be just as long. One
    // of 15 becomes 13 plus "…", which makes 14.
    const auto [head, length] = associationGraphemes(name, 13);
    return length >= 15 ? head + u'…' : name;
}

} // namespace

AssociationDetailView::AssociationDetailView(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator))
{
    Q_ASSERT(m_space);
    setObjectName(QStringLiteral("inspector.association"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Everything visible sits in this inner widget, so refresh() can hide it in one call while the
    // view itself stays in place.
    m_body = new QWidget(this);
    outer->addWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    column->addWidget(makeAuditLabel(associationPhrase(QT_TRANSLATE_NOOP("Kit", "关联的文件")), Fonts::caption(),
                                     Colors::textTertiary(), m_body));
    auto *ends = new QWidget(m_body);
    auto *endsRow = new QHBoxLayout(ends);
    endsRow->setContentsMargins(0, 0, 0, 0);
    endsRow->setSpacing(6);
    endsRow->addWidget(new SymbolGlyph(QStringLiteral("link"), 11, Colors::textSecondary(), QSize(14, 14), ends),
                       0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout();
    names->setSpacing(2);
    // Eliding in the middle keeps both the start of a file name and its extension readable. The
    // text stays empty until refresh() sets it.
    m_from = new ElidedLabel(QString(), Qt::ElideMiddle, ends);
    m_from->setObjectName(QStringLiteral("inspector.association.from"));
    m_to = new ElidedLabel(QString(), Qt::ElideMiddle, ends);
    m_to->setObjectName(QStringLiteral("inspector.association.to"));
    for (ElidedLabel *label : {m_from, m_to}) {
        label->setFont(Fonts::body());
        setAuditLabelColor(label, Colors::textPrimary());
        names->addWidget(label);
    }
    endsRow->addLayout(names, 1);
    column->addWidget(ends);

    column->addWidget(makeAuditLabel(associationPhrase(QT_TRANSLATE_NOOP("Kit", "标签")), Fonts::caption(),
                                     Colors::textTertiary(), m_body));
    m_label = new QLineEdit(m_body);
    m_label->setObjectName(QStringLiteral("inspector.association.label"));
    m_label->setPlaceholderText(associationPhrase(QT_TRANSLATE_NOOP("Kit", "写一句这是什么关系（可不填）")));
    m_label->setFont(Fonts::body());
    m_label->installEventFilter(this);
    connect(m_label, &QLineEdit::returnPressed, this, &AssociationDetailView::commitLabel);
    column->addWidget(m_label);

    column->addWidget(makeAuditLabel(associationPhrase(QT_TRANSLATE_NOOP("Kit", "方向")), Fonts::caption(),
                                     Colors::textTertiary(), m_body));
    m_direction = new QComboBox(m_body);
    m_direction->setObjectName(QStringLiteral("inspector.association.direction"));
    m_direction->setFont(Fonts::body());
    // `activated` fires for a choice by the user, not for setCurrentIndex(), so refresh() can
    // select the stored direction without writing it back. The index is cast straight to the enum,
    // which ties the order of the items to its values.
    connect(m_direction, &QComboBox::activated, this, [this](int index) {
        if (const auto shown = association())
            m_space.associationEditing().setAssociationDirection(shown->id, AssociationRecord::Direction(index));
    });
    column->addWidget(m_direction);
    column->addWidget(makeHairline(Colors::hairlineSoft(), m_body));
    auto *remove = new QPushButton(associationPhrase(QT_TRANSLATE_NOOP("Kit", "删除关联")), m_body);
    remove->setObjectName(QStringLiteral("inspector.association.delete"));
    connect(remove, &QAbstractButton::clicked, this, [this] {
        if (const auto shown = association())
            m_space.associationEditing().deleteAssociation(shown->id);
    });
    m_delete = remove;
    column->addWidget(remove, 0, Qt::AlignLeft);
    column->addStretch(1);

    // Registered last, when all the widgets that refresh() touches exist.
    m_space.onChanged(this, [this] { refresh(); });
}

// The destructor body runs before the members and child widgets are destroyed, so m_label and
// m_space can still be used here.
AssociationDetailView::~AssociationDetailView()
{
    // Leaving the screen commits the draft of the association shown last.
    commitLabel();
}

QString AssociationDetailView::directionText(const QString &fromName, const QString &toName)
{
    return associationShortName(fromName) + QStringLiteral(" → ") + associationShortName(toName);
}

// Returns a copy, so callers don't depend on the snapshot staying as it is. None when no record
// has the current id.
std::optional<AssociationRecord> AssociationDetailView::association() const
{
    for (const AssociationRecord &record : m_space.publisher().snapshot().associations) {
        if (record.id == m_associationId)
            return record;
    }
    return std::nullopt;
}

QString AssociationDetailView::nameOf(const QString &refId) const
{
    const auto &refs = m_space.publisher().snapshot().refsById;
    const auto ref = refs.constFind(refId);
    if (ref == refs.constEnd())
        return associationPhrase(QT_TRANSLATE_NOOP("Kit", "文件"));
    // Takes what follows the last slash: "docs/plans/a.md" gives "a.md", and a path without a
    // slash is returned whole.
    return ref->currentPath.section(u'/', -1);
}

void AssociationDetailView::setAssociationId(const QString &associationId)
{
    if (associationId == m_associationId)
        return;
    // Must run before the id changes: commitLabel() writes to the association m_associationId
    // names, so a later call would put the old draft on the new association.
    commitLabel();
    m_associationId = associationId;
    const auto shown = association();
    // Set before refresh(), which then finds no difference and leaves the text just filled in
    // alone.
    m_storedLabel = shown ? shown->label : std::nullopt;
    m_label->setText(m_storedLabel.value_or(QString()));
    refresh();
}

void AssociationDetailView::commitLabel()
{
    const auto shown = association();
    if (!shown || !m_space.editGate().orderChangeAvailability().isAvailable())
        return;
    // The coordinator trims the draft, clears the label for an empty one and records nothing for an unchanged one,
    // so Return followed by the loss of focus is one step.
    m_space.associationEditing().setAssociationLabel(shown->id, m_label->text());
}

// Only watches: the event is passed on, so the field still handles its own loss of focus.
bool AssociationDetailView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::FocusOut)
        commitLabel();
    return QWidget::eventFilter(watched, event);
}

void AssociationDetailView::refresh()
{
    const auto shown = association();
    m_body->setVisible(shown.has_value());
    if (!shown)
        return;
    const QString from = nameOf(shown->fromRefId);
    const QString to = nameOf(shown->toRefId);
    m_from->setFullText(from);
    m_to->setFullText(to);
    // A stored label that changed replaces the draft unless the user is typing.
    if (shown->label != m_storedLabel) {
        // Recorded even while the field has focus, so the same change is not applied later over
        // the draft. If "a" becomes "b" in the store while the user has typed "c", the field keeps
        // "c" and the next commit sends "c".
        m_storedLabel = shown->label;
        if (!m_label->hasFocus())
            m_label->setText(m_storedLabel.value_or(QString()));
    }
    // The order must match the values of AssociationRecord::Direction: index 0 is no direction, 1
    // runs from the first file to the second, 2 the other way.
    const QStringList options{InspectorLocalization::text(InspectorLocalization::Key::NoDirection),
                              directionText(from, to), directionText(to, from)};
    // The first pass adds the items; later ones rename them in place, which leaves the selection
    // and an open list undisturbed.
    for (int i = 0; i < options.size(); ++i) {
        if (m_direction->count() <= i)
            m_direction->addItem(options[i]);
        else
            m_direction->setItemText(i, options[i]);
    }
    m_direction->setCurrentIndex(int(shown->direction));
    const ActionAvailability gate = m_space.editGate().orderChangeAvailability();
    // Escaped because Qt shows a tooltip that looks like rich text as markup. An available gate
    // without a reason gives an empty text, which removes the earlier tooltip.
    const QString reason = gate.reason().value_or(QString()).toHtmlEscaped();
    for (QWidget *control : {static_cast<QWidget *>(m_label), static_cast<QWidget *>(m_direction),
                             static_cast<QWidget *>(m_delete)}) {
        control->setEnabled(gate.isAvailable());
        control->setToolTip(reason);
    }
}

} // namespace zelvo
