/*
 * Shows the related files of one inspected file and keeps the canvas pre-highlight and the
 * explanation popover in step with the rows. Changes to the presentation, the filter or the
 * folding update fields and request a rebuild, which makes the whole column anew from those
 * fields. Watchers on the rows report pointer and focus, and updateCanvasPreview() merges both
 * into one request to the canvas. Explanation buttons act on the disclosure object, whose change
 * callback runs syncPopover(). A decision on a proposal runs in a coroutine that may outlive the
 * section and returns through finishResolve().
 */
#include "app/details/related_files_section.h"

#include "app/audit/audit_widgets.h"
#include "app/details/details_localization.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/related_files/related_files.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/vocabulary/design_tokens.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvo {
namespace {

namespace Colors = DesignTokens::Colors;
namespace Fonts = DesignTokens::Fonts;
using Key = InspectorLocalization::Key;

QString relatedPhrase(const char *source)
{
    return InspectorLocalization::phrase(source);
}

/// The small connector at the head of an association row or a group header: solid for a link, dashed for a
/// relation, with an arrow head toward the file it points to.
class RelatedConnectorGlyph final : public QWidget
{
public:
    RelatedConnectorGlyph(bool dashed, RelatedFileAssociation::Direction direction, QWidget *parent)
        : QWidget(parent), m_dashed(dashed), m_direction(direction)
    {
        setFixedSize(18, 8);
        // Pointer events pass through the glyph to the row beneath it, so it behaves as part of
        // that row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal w = width();
        const qreal y = height() / 2.0;
        const bool incoming = m_direction == RelatedFileAssociation::Direction::Incoming;
        const bool outgoing = m_direction == RelatedFileAssociation::Direction::Outgoing;
        QPen pen((m_dashed ? Colors::textSecondary() : Colors::accent()).resolved(), 1.5, Qt::SolidLine, Qt::RoundCap,
                 Qt::MiterJoin);
        // At a pen width of 1.5 these ratios come out as a dash of 2.5 and a gap of 3, before the
        // round caps lengthen the dash.
        if (m_dashed)
            pen.setDashPattern({2.5 / 1.5, 3.0 / 1.5}); // dash lengths are in pen-width units
        painter.setPen(pen);
        // The line stops short of an arrow tip so that its round end does not show through: at a
        // width of 18 an outgoing line ends at x = 14, while the tip is at x = 17.
        painter.drawLine(QPointF(incoming ? 4 : 0, y), QPointF(outgoing ? w - 4 : w, y));
        // A fresh solid pen, because the dash pattern would otherwise carry over and break up the
        // arrow head.
        painter.setPen(QPen(pen.color(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (outgoing)
            painter.drawPolyline(QPolygonF({QPointF(w - 7, y - 3), QPointF(w - 1, y), QPointF(w - 7, y + 3)}));
        if (incoming)
            painter.drawPolyline(QPolygonF({QPointF(7, y - 3), QPointF(1, y), QPointF(7, y + 3)}));
    }

private:
    bool m_dashed;
    RelatedFileAssociation::Direction m_direction;
};

/// Calls back when the pointer enters or leaves a widget.
class RelatedHoverWatcher final : public QObject
{
public:
    // The target becomes the watcher's parent, so the watcher is deleted with it and callers need
    // not keep the pointer.
    RelatedHoverWatcher(QWidget *target, std::function<void(bool)> onHover)
        : QObject(target), m_onHover(std::move(onHover))
    {
        target->setAttribute(Qt::WA_Hover);
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Enter)
            m_onHover(true);
        else if (event->type() == QEvent::Leave)
            m_onHover(false);
        // The event is only observed; returning true would keep it from the target.
        return false;
    }

private:
    std::function<void(bool)> m_onHover;
};

/// Calls back when a widget gains or loses keyboard focus.
class RelatedFocusWatcher final : public QObject
{
public:
    RelatedFocusWatcher(QWidget *target, std::function<void(bool)> onFocus)
        : QObject(target), m_onFocus(std::move(onFocus))
    {
        // Plain widgets such as a group header take no focus by default and would never report
        // any. They become tab stops here, while a widget with a policy of its own keeps it.
        if (target->focusPolicy() == Qt::NoFocus)
            target->setFocusPolicy(Qt::TabFocus);
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_onFocus(true);
        else if (event->type() == QEvent::FocusOut)
            m_onFocus(false);
        return false;
    }

private:
    std::function<void(bool)> m_onFocus;
};

/// The explanation of a relation group: a frameless window while hovered, a popup while pinned.
class RelatedExplainPopover final : public QFrame
{
public:
    // The window type is fixed at construction, so going from hovered to pinned takes a new
    // popover. A popup is closed by Qt on a click outside it; the tooltip window stays until the
    // section hides it.
    RelatedExplainPopover(bool pinned, QWidget *parent)
        : QFrame(parent, pinned ? Qt::Popup : Qt::ToolTip | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("inspector.related.explanation"));
        // While merely hovered, the popover must not take activation away from the window the user
        // is working in.
        setAttribute(Qt::WA_ShowWithoutActivating, !pinned);
    }
    // Reports a hide that the section did not ask for. The section empties it before hiding or
    // deleting the popover itself.
    std::function<void()> onDismissed;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset of half a unit keeps the outline, which is centred on the path, inside the
        // widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(path, Colors::panelBackground().resolved());
        painter.setPen(QPen(Colors::hairline().resolved(), 0.5));
        painter.drawPath(path);
    }
    void hideEvent(QHideEvent *event) override
    {
        QFrame::hideEvent(event);
        // The member is emptied before the call, so the callback runs at most once. That matters
        // because it leads through dismiss() and the change callback to syncPopover(), which
        // handles this same popover while its hide event is still running.
        if (onDismissed)
            std::exchange(onDismissed, nullptr)();
    }
};

QLabel *relatedLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent,
                     bool wrap = false)
{
    return makeAuditLabel(text, font, color, parent, wrap);
}

} // namespace

RelatedFilesSection::RelatedFilesSection(std::shared_ptr<SessionCoordinator> coordinator, QString refId,
                                         RelatedFilesPresentation presentation, std::shared_ptr<Clock> clock,
                                         Deliver deliver, QWidget *parent)
    : QWidget(parent)
    , m_space(std::move(coordinator))
    , m_refId(std::move(refId))
    , m_presentation(std::move(presentation))
    , m_deliver(std::move(deliver))
    , m_explain(std::move(clock))
{
    Q_ASSERT(m_space);
    setObjectName(QStringLiteral("inspector.related"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
    m_explain.setOnChange([this] { syncPopover(); });
    // Any change reported by the coordinator requests a rebuild, since the rows hold answers read
    // while they were made, such as whether a member can be opened or a proposal decided.
    m_space.onChanged(this, [this] { scheduleRebuild(); });
    // Called directly, so the rows already exist when the constructor returns.
    rebuild();
}

RelatedFilesSection::~RelatedFilesSection()
{
    // The rows go after this body: their focus watchers must not call back into a section being torn down.
    *m_alive = false;
    m_explain.cancelPendingClose();
    // The popover is a child window and could also be deleted by the base class, but by then this
    // object's members are gone. Removing it here, with its callback emptied first, keeps it from
    // reaching m_explain too late.
    if (m_popover) {
        static_cast<RelatedExplainPopover *>(m_popover.data())->onDismissed = nullptr;
        delete m_popover.data();
    }
    // A section with neither a hovered row nor a focus target leaves the canvas preview alone.
    if (!m_mouseRefIds.isEmpty() || !m_mouseGroupIds.isEmpty() || m_focus)
        m_space.related().clearCanvasPreview();
}

void RelatedFilesSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for example when the window is minimised.
    // The section is still the current one then, so its state is kept.
    if (event->spontaneous())
        return;
    // Leaving the section clears the canvas pre-highlight at once.
    m_explain.cancelPendingClose();
    clearHighlights();
    m_space.related().clearCanvasPreview();
}

void RelatedFilesSection::setPresentation(const RelatedFilesPresentation &presentation)
{
    // A rebuild throws the rows away and with them the keyboard focus, so an equal presentation
    // must not cause one.
    if (presentation == m_presentation)
        return;
    m_presentation = presentation;
    // A filter whose chip is gone would leave an empty list. If the last association labelled
    // "draft" disappears while that label is chosen, the list returns to showing everything.
    if (!RelatedFilesListState::availableFilters(m_presentation).contains(m_listState.filter))
        m_listState.filter = RelatedFilesFilter::all();
    // Once the last suggestion is gone the block folds, so suggestions that arrive later start out
    // folded.
    if (m_presentation.suggestions.isEmpty())
        m_suggestionsExpanded = false;
    QSet<QString> groupIds;
    for (const QList<RelatedFileGroup> *groups : {&m_presentation.relationships, &m_presentation.suggestions}) {
        for (const RelatedFileGroup &group : *groups)
            groupIds.insert(group.id);
    }
    // This can run syncPopover() at once through the change callback, so m_presentation has to
    // hold the new groups by now. The popover of a group that no longer exists closes here.
    m_explain.retainGroups(groupIds);
    // The recorded targets belong to rows that are about to be replaced and may name files that
    // have left the presentation.
    clearHighlights();
    updateCanvasPreview();
    scheduleRebuild();
}

void RelatedFilesSection::setFilter(const RelatedFilesFilter &filter)
{
    if (filter == m_listState.filter)
        return;
    m_listState.filter = filter;
    // The hovered or focused row may not pass the new filter, and its highlight must not stay
    // behind on the canvas.
    clearHighlights();
    updateCanvasPreview();
    scheduleRebuild();
}

void RelatedFilesSection::toggleSegment(RelatedFilesSegment segment)
{
    m_listState.toggleExpanded(segment);
    scheduleRebuild();
}

void RelatedFilesSection::setSuggestionsExpanded(bool expanded)
{
    m_suggestionsExpanded = expanded;
    scheduleRebuild();
}

void RelatedFilesSection::clearHighlights()
{
    // Only the fields are reset here. Each caller then updates or clears the canvas itself.
    m_mouseRefIds.clear();
    m_mouseGroupIds.clear();
    m_focus.reset();
}

void RelatedFilesSection::setPointerPreview(QSet<QString> refIds, QSet<QString> relationGroupIds)
{
    // The pointer's share is replaced as a whole, so a row being left passes two empty sets. The
    // focus target is untouched, and its highlight remains when the pointer goes away.
    m_mouseRefIds = std::move(refIds);
    m_mouseGroupIds = std::move(relationGroupIds);
    updateCanvasPreview();
}

void RelatedFilesSection::setFocusTarget(std::optional<RelatedFilesFocusTarget> focus)
{
    if (focus == m_focus)
        return;
    m_focus = std::move(focus);
    updateCanvasPreview();
}

void RelatedFilesSection::watchFocus(QWidget *row, const RelatedFilesFocusTarget &target)
{
    // The flag is captured by copy and checked before any use of this section. Rows are destroyed
    // after the destructor body has run, and a focus-out sent at that time finds the flag false
    // and does nothing.
    new RelatedFocusWatcher(row, [this, alive = m_alive, target](bool focused) {
        if (!*alive)
            return;
        // A focus-out clears the target only while it is still this row's own, so it cannot erase
        // a target that another row has set in the meantime.
        if (focused)
            setFocusTarget(target);
        else if (m_focus == target)
            setFocusTarget(std::nullopt);
    });
}

void RelatedFilesSection::updateCanvasPreview()
{
    // The result is the union of pointer and keyboard. With the pointer on file A and the focus on
    // group G, whose other members are B and C, the canvas receives the files A, B and C and the
    // group G.
    const RelatedFilesCanvasPreview keyboard = RelatedFilesKeyboardPreview::preview(m_focus, m_presentation, m_refId);
    const QSet<QString> refIds = m_mouseRefIds + keyboard.refIds;
    const QSet<QString> groupIds = m_mouseGroupIds + keyboard.relationGroupIds;
    m_canvasPreview = RelatedFilesCanvasPreview{refIds, groupIds};
    // The clearing call is kept for the case where both sets are empty; a group id alone, without
    // any file, still counts as a preview.
    if (refIds.isEmpty() && groupIds.isEmpty())
        m_space.related().clearCanvasPreview();
    else
        m_space.related().previewOnCanvas(refIds, groupIds);
}

// Proposals ------------------------------------------------------------------------------------------------------

void RelatedFilesSection::resolve(const QString &groupId, RelationStore::ProposalDecision decision)
{
    // The gate is asked again at the press, because the buttons show its answer from the last
    // rebuild.
    if (!m_space.editGate().orderChangeAvailability().isAvailable())
        return;
    // A second press for the same group is dropped while the first is under way. Other groups can
    // be decided in parallel, as the set holds one id per running decision.
    if (m_resolving.contains(groupId))
        return;
    // Recorded before the rebuild is requested, so that the new card comes up with its buttons
    // disabled.
    m_resolving.insert(groupId);
    m_actionError.reset();
    scheduleRebuild();
    // Nothing waits for the returned task: the coroutine carries on by itself and reports through
    // deliver and finishResolve().
    runResolve(QPointer<RelatedFilesSection>(this), m_space.coordinator(), m_deliver, m_refId, groupId, decision);
}

// The parameters are taken by value so that they live in the coroutine's own frame. References to
// the caller's strings could dangle after the first suspension, when resolve() has returned.
QCoro::Task<void> RelatedFilesSection::runResolve(QPointer<RelatedFilesSection> self,
                                                  std::shared_ptr<SessionCoordinator> coordinator, Deliver deliver,
                                                  QString refId, QString groupId,
                                                  RelationStore::ProposalDecision decision)
{
    // The coordinator is held for the two awaits; the section and its host only weakly, since either may be
    // gone when the answers arrive.
    const SpaceParts space(coordinator);
    const bool recorded = co_await space.related().resolveProposal(groupId, decision);
    // Read after the decision so that it reflects the outcome, and read even when nothing was
    // recorded, since finishResolve() needs the current suggestions to tell whether an error still
    // matters.
    const RelatedFilesPresentation presentation = co_await space.related().presentation(refId);
    // The reload belongs to the file inspected when the button was pressed: it goes back with that file's id.
    if (deliver)
        deliver(refId, presentation);
    // Tested after deliver(), because the host may remove the section in response, and the guarded
    // pointer is then null.
    if (self)
        self->finishResolve(groupId, recorded, presentation);
}

void RelatedFilesSection::finishResolve(const QString &groupId, bool recorded,
                                        const RelatedFilesPresentation &presentation)
{
    // Comes first so that the search below looks through the reloaded suggestions. If the host has
    // already passed on the same presentation, this call returns early.
    setPresentation(presentation);
    m_resolving.remove(groupId);
    // The message appears only while the proposal is still listed. If it has gone from the
    // suggestions there is nothing left to retry, and the failure is passed over.
    if (!recorded) {
        for (const RelatedFileGroup &group : m_presentation.suggestions) {
            if (group.id == groupId) {
                m_actionError = relatedPhrase(QT_TRANSLATE_NOOP("Kit", "建议未能更新，请重试"));
                break;
            }
        }
    }
    // Needed even though setPresentation() requests a rebuild: with an unchanged presentation it
    // does not, and the card would stay disabled and the message unseen.
    scheduleRebuild();
}

// Building the rows -----------------------------------------------------------------------------------------------

void RelatedFilesSection::scheduleRebuild()
{
    // Many requests come from a click on one of the rows that rebuild() removes, so the work goes
    // through a pending refresh instead of a direct call from the click handler.
    scheduleCoalescedRefresh(this, m_rebuildPending, [this] { rebuild(); });
}

void RelatedFilesSection::rebuild()
{
    // Reset before the rows are built, so the flag does not stay set whichever way the rebuild was
    // started.
    m_rebuildPending = false;
    clearAuditLayout(m_column);
    const RelatedFilesPresentation &p = m_presentation;

    // The count is taken before filtering. With 8 rows the bar shows, and it stays when the chosen
    // filter leaves only two; with 7 it does not appear.
    if (RelatedFilesListState::rowCount(p) >= RelatedFilesListState::filterBarThreshold)
        m_column->addWidget(makeFilterBar());

    const QList<RelatedFileAssociation> associations = m_listState.filteredAssociations(p);
    for (const RelatedFileAssociation &association :
         m_listState.visible(associations, RelatedFilesSegment::Associations))
        m_column->addWidget(makeAssociationRow(association));
    // Seven filtered associations give five rows and an extra of 2. The extra does not depend on
    // the folding, so after unfolding the same row remains as the way to fold the block again.
    if (const qsizetype extra = RelatedFilesListState::overflowExtra(associations.size()))
        m_column->addWidget(makeOverflowRow(RelatedFilesSegment::Associations, extra));

    const QList<RelatedFileGroup> relationships = m_listState.filteredRelationships(p);
    for (const RelatedFileGroup &group : m_listState.visible(relationships, RelatedFilesSegment::Relationships))
        m_column->addWidget(makeGroupBlock(group, true));
    if (const qsizetype extra = RelatedFilesListState::overflowExtra(relationships.size()))
        m_column->addWidget(makeOverflowRow(RelatedFilesSegment::Relationships, extra));

    const QList<RelatedFileGroup> suggestions = m_listState.filteredSuggestions(p);
    // A filter that leaves no suggestion removes the disclosure row too. Otherwise that row is
    // always there, and the cards follow only when it is open.
    if (!suggestions.isEmpty()) {
        m_column->addWidget(makeSuggestionDisclosureRow(suggestions.size()));
        if (m_suggestionsExpanded) {
            for (const RelatedFileGroup &group : m_listState.visible(suggestions, RelatedFilesSegment::Suggestions))
                m_column->addWidget(makeSuggestionCard(group));
            if (const qsizetype extra = RelatedFilesListState::overflowExtra(suggestions.size()))
                m_column->addWidget(makeOverflowRow(RelatedFilesSegment::Suggestions, extra));
        }
    }

    if (m_actionError) {
        QLabel *error = relatedLabel(*m_actionError, Fonts::caption(), Colors::danger(), this, true);
        error->setObjectName(QStringLiteral("inspector.related.error"));
        m_column->addWidget(error);
    }
    // Comes last because it looks for the explanation buttons among the rows. A popover already
    // open for the right group is kept: it is a window of its own and not part of the column.
    syncPopover();
}

QWidget *RelatedFilesSection::makeFilterBar()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("inspector.related.filters"));
    scroll->setAccessibleName(relatedPhrase(QT_TRANSLATE_NOOP("Kit", "筛选")));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *strip = new QWidget(scroll);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The chips are derived from the whole presentation and not from the filtered rows, so the
    // other choices stay within reach while a filter is active.
    for (const RelatedFilesFilter &filter : RelatedFilesListState::availableFilters(m_presentation)) {
        const bool selected = filter == m_listState.filter;
        auto *chip = new PlainRowButton(strip);
        chip->setObjectName(QStringLiteral("inspector.related.filter.") + filter.id());
        chip->row()->setContentsMargins(8, 2, 8, 2);
        chip->setFill(selected ? Colors::accentSoft() : Colors::regionFill(), 6);
        QLabel *title = relatedLabel(filter.title(), Fonts::caption(),
                                     selected ? Colors::accent() : Colors::textSecondary(), chip);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        chip->row()->addWidget(title);
        chip->setAccessibleName(filter.title());
        chip->setAccessibleDescription(selected ? relatedPhrase(QT_TRANSLATE_NOOP("Kit", "已选")) : QString());
        // The filter is captured by copy, since the loop's reference ends long before a click.
        connect(chip, &QAbstractButton::clicked, this, [this, filter] { setFilter(filter); });
        row->addWidget(chip);
    }
    // Takes up the spare width so that the chips keep their own size at the leading edge.
    row->addStretch(1);
    scroll->setWidget(strip);
    // Measured once all chips are in place. Without a fixed height the scroll area would claim its
    // own, usually taller, preferred size.
    scroll->setFixedHeight(strip->sizeHint().height());
    return scroll;
}

QWidget *RelatedFilesSection::makeAssociationRow(const RelatedFileAssociation &association)
{
    auto *button = new PlainRowButton(this);
    button->setObjectName(QStringLiteral("inspector.related.association.") + association.id);
    button->setMinimumHeight(26);
    button->row()->addWidget(new RelatedConnectorGlyph(false, association.direction, button));
    auto *name = new ElidedLabel(association.other.name, Qt::ElideMiddle, button);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(Fonts::body());
    setAuditLabelColor(name, Colors::textPrimary());
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The stretch gives the name all width left over by the glyph and the label. Eliding in the
    // middle keeps the end of a file name, and so its extension, readable.
    button->row()->addWidget(name, 1);
    if (association.label) {
        QLabel *label = relatedLabel(QStringLiteral("·") + *association.label + QStringLiteral("·"), Fonts::caption(),
                                     Colors::textTertiary(), button);
        label->setObjectName(QStringLiteral("label"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->row()->addWidget(label);
    }
    // The arrow shows the direction to the eye only, so it is also put into words for the
    // accessible description.
    const QString direction = association.direction == RelatedFileAssociation::Direction::Outgoing
        ? InspectorLocalization::text(Key::OutgoingDirection)
        : association.direction == RelatedFileAssociation::Direction::Incoming
        ? InspectorLocalization::text(Key::IncomingDirection)
        : InspectorLocalization::text(Key::NoDirection);
    button->setAccessibleName(InspectorLocalization::text(Key::AssociationAccessibilityLabel, {association.other.name}));
    button->setAccessibleDescription(InspectorLocalization::associationAccessibilityValue(direction, association.label));
    button->setToolTip(
        relatedPhrase(QT_TRANSLATE_NOOP("Kit", "点击选中这条关联（画布点亮，可改标签、方向或删除）")).toHtmlEscaped());
    const QString id = association.id;
    const QString otherRefId = association.other.refId;
    connect(button, &QAbstractButton::clicked, this, [this, id] { m_space.selection().selectAssociation(id); });
    // Only the file at the other end is lit. An association is no relation group, so the group set
    // stays empty.
    new RelatedHoverWatcher(button, [this, otherRefId](bool inside) {
        setPointerPreview(inside ? QSet<QString>{otherRefId} : QSet<QString>{}, {});
    });
    watchFocus(button, RelatedFilesFocusTarget::association(id));
    return button;
}

QWidget *RelatedFilesSection::makeOverflowRow(RelatedFilesSegment segment, qsizetype extra)
{
    const bool expanded = m_listState.expandedSegments.contains(segment);
    const auto kind = segment == RelatedFilesSegment::Associations ? InspectorLocalization::RelatedOverflowKind::Association
        : segment == RelatedFilesSegment::Relationships            ? InspectorLocalization::RelatedOverflowKind::Relationship
                                                                   : InspectorLocalization::RelatedOverflowKind::Suggestion;
    auto *button = new PlainRowButton(this);
    // The number is the position in the enum: 0 for associations, 1 for relationships, 2 for
    // suggestions. Reordering the enum would change these object names.
    button->setObjectName(QStringLiteral("inspector.related.overflow.%1").arg(int(segment)));
    button->setMinimumHeight(26);
    button->row()->setSpacing(4);
    // The extra count is worded only while the block is folded; once it is open, the row offers to
    // fold it.
    QLabel *title = relatedLabel(expanded ? relatedPhrase(QT_TRANSLATE_NOOP("Kit", "相关文件·收起"))
                                          : InspectorLocalization::relatedOverflow(kind, extra),
                                 Fonts::captionDigits(), Colors::textTertiary(), button);
    title->setObjectName(QStringLiteral("title"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->row()->addWidget(title);
    auto *chevron = new SymbolGlyph(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.right"), 9,
                                    Colors::textTertiary(), QSize(10, 14), button);
    chevron->setObjectName(QStringLiteral("chevron"));
    button->row()->addWidget(chevron);
    button->row()->addStretch(1);
    connect(button, &QAbstractButton::clicked, this, [this, segment] { toggleSegment(segment); });
    return button;
}

QWidget *RelatedFilesSection::makeGroupBlock(const RelatedFileGroup &group, bool previewsCanvas)
{
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("inspector.related.group.") + group.id);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeGroupHeader(group, previewsCanvas));
    auto *tree = new QWidget(block);
    auto *members = new QVBoxLayout(tree);
    // The indent lines the members up with the group title: 18 for the connector glyph plus 8 for
    // the header's spacing makes 26.
    members->setContentsMargins(26, 0, 0, 0);
    members->setSpacing(0);
    // Every member gets a row, the inspected file included. The row limit applies to groups, so a
    // large group is not cut.
    for (const RelatedFileMember &member : group.members)
        members->addWidget(makeMemberRow(member, group.id, previewsCanvas));
    column->addWidget(tree);
    return block;
}

QWidget *RelatedFilesSection::makeGroupHeader(const RelatedFileGroup &group, bool previewsCanvas)
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    header->setMinimumHeight(26);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // A relation has no direction, so its dashed connector is drawn without an arrow head.
    row->addWidget(new RelatedConnectorGlyph(true, RelatedFileAssociation::Direction::Undirected, header));
    const QString title = relatedFilesGroupTitle(group, m_refId);
    auto *titleLabel = new ElidedLabel(title, Qt::ElideMiddle, header);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setFont(Fonts::digits());
    setAuditLabelColor(titleLabel, Colors::textPrimary());
    const bool confirmed = group.status == RelationGroupRecord::Status::Confirmed;
    titleLabel->setAccessibleName(confirmed
                                      ? InspectorLocalization::text(Key::ConfirmedRelationshipAccessibilityLabel, {title})
                                      : InspectorLocalization::text(Key::RelationshipAccessibilityLabel, {title}));
    row->addWidget(titleLabel, 1);
    if (confirmed) {
        QLabel *mark = relatedLabel(relatedPhrase(QT_TRANSLATE_NOOP("Kit", "已确认")), Fonts::caption(),
                                    Colors::textTertiary(), header);
        mark->setObjectName(QStringLiteral("confirmed"));
        row->addWidget(mark);
    }
    row->addWidget(makeExplanationButton(group, previewsCanvas, header));
    if (previewsCanvas) {
        // The same selection as in the keyboard preview: all members but the inspected file.
        // Pointer and focus on a header therefore light the same files.
        QSet<QString> others;
        for (const RelatedFileMember &member : group.members) {
            if (member.refId != m_refId)
                others.insert(member.refId);
        }
        const QString groupId = group.id;
        // The group id is passed along even when there are no other members, so such a header
        // still produces a preview.
        new RelatedHoverWatcher(header, [this, others, groupId](bool inside) {
            if (inside)
                setPointerPreview(others, {groupId});
            else
                setPointerPreview({}, {});
        });
        watchFocus(header, RelatedFilesFocusTarget::relationship(groupId));
    }
    return header;
}

QWidget *RelatedFilesSection::makeExplanationButton(const RelatedFileGroup &group, bool previewsCanvas,
                                                    QWidget *parent)
{
    auto *button = new PlainRowButton(parent);
    // syncPopover() looks for its anchor by this name and then compares the object name of the
    // widget two levels up, which ends in the group id for both a group block and a suggestion
    // card. A change to the name or the nesting has to be matched there.
    button->setObjectName(QStringLiteral("explain"));
    button->setFixedSize(28, 28);
    button->row()->addWidget(new SymbolGlyph(QStringLiteral("info.circle"), 11, Colors::textTertiary(), QSize(28, 28),
                                             button));
    const QString groupId = group.id;
    const bool pinned = m_explain.isPinned(groupId);
    button->setAccessibleName(relatedPhrase(QT_TRANSLATE_NOOP("Kit", "为什么相关")));
    button->setAccessibleDescription(pinned ? relatedPhrase(QT_TRANSLATE_NOOP("Kit", "已固定")) : QString());
    button->setToolTip((pinned ? relatedPhrase(QT_TRANSLATE_NOOP("Kit", "取消固定"))
                               : relatedPhrase(QT_TRANSLATE_NOOP("Kit", "固定说明")))
                           .toHtmlEscaped());
    // On a relation group, the keyboard on the button lights the group's other files on the canvas.
    if (previewsCanvas)
        watchFocus(button, RelatedFilesFocusTarget::relationship(groupId));
    // A click while the explanation is hovered pins the group, and syncPopover() then replaces the
    // tooltip window with a popup. A click on a pinned group removes the pin.
    connect(button, &QAbstractButton::clicked, this, [this, groupId] { m_explain.togglePinned(groupId); });
    // The popover reports the same group id. Leaving the button starts the delayed close, and
    // reaching the popover within 160 milliseconds cancels it.
    new RelatedHoverWatcher(button, [this, groupId](bool inside) { m_explain.setHovered(groupId, inside); });
    return button;
}

QWidget *RelatedFilesSection::makeMemberRow(const RelatedFileMember &member, const QString &groupId,
                                            bool previewsCanvas)
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("member.") + member.refId);
    row->setMinimumHeight(26);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const bool isCurrent = member.refId == m_refId;

    auto *texts = new QWidget(row);
    auto *textRow = new QHBoxLayout(texts);
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->setSpacing(4);
    if (member.role == RelationMemberRecord::Role::Latest)
        textRow->addWidget(relatedLabel(relatedPhrase(QT_TRANSLATE_NOOP("Kit", "最近修改")), Fonts::caption(),
                                        Colors::accent(), texts));
    auto *name = new ElidedLabel(member.name, Qt::ElideMiddle, texts);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(Fonts::caption());
    setAuditLabelColor(name, isCurrent ? Colors::textPrimary() : Colors::textSecondary());
    textRow->addWidget(name, 1);
    if (member.status == FileRefRecord::Status::Missing || member.status == FileRefRecord::Status::Trashed) {
        QLabel *status = relatedLabel(member.status == FileRefRecord::Status::Missing
                                          ? relatedPhrase(QT_TRANSLATE_NOOP("Kit", "找不到"))
                                          : relatedPhrase(QT_TRANSLATE_NOOP("Kit", "已在废纸篓")),
                                      Fonts::caption(), Colors::textTertiary(), texts);
        status->setObjectName(QStringLiteral("status"));
        textRow->addWidget(status);
    }
    // The search covers nested children and must follow the last label, as a label added later
    // would not be included. The pointer then acts on the row or button that holds the texts.
    for (QWidget *child : texts->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The inspected file gets plain text only: it has no buttons, lights nothing on the canvas and
    // is no focus target.
    if (isCurrent) {
        layout->addWidget(texts, 1);
        return row;
    }

    auto *main = new PlainRowButton(row);
    main->setObjectName(QStringLiteral("open"));
    // Adding the texts to the button's layout also makes them children of the button, away from
    // the row they were created in.
    main->row()->addWidget(texts, 1);
    // The answer is fixed in the row when it is made; a change reported by the coordinator leads
    // to a new row with a new answer.
    const RelatedFileActivation activation = m_space.related().activation(member);
    main->setEnabled(activation != RelatedFileActivation::Unavailable);
    const QString help = activation == RelatedFileActivation::LocateOnCanvas
        ? relatedPhrase(QT_TRANSLATE_NOOP("Kit", "在画布上找到"))
        : activation == RelatedFileActivation::Preview ? relatedPhrase(QT_TRANSLATE_NOOP("Kit", "预览"))
                                                       : relatedPhrase(QT_TRANSLATE_NOOP("Kit", "现在无法打开"));
    main->setToolTip(help.toHtmlEscaped());
    layout->addWidget(main, 1);

    auto *eye = new PlainRowButton(row);
    eye->setObjectName(QStringLiteral("preview"));
    eye->setFixedSize(28, 28);
    eye->row()->addWidget(new SymbolGlyph(QStringLiteral("eye"), 11,
                                          member.canPreview() ? Colors::textSecondary() : Colors::textTertiary(),
                                          QSize(28, 28), eye));
    // This button follows canPreview() and the main one follows the activation, so one of them may
    // be disabled while the other works.
    eye->setEnabled(member.canPreview());
    eye->setToolTip((member.canPreview() ? relatedPhrase(QT_TRANSLATE_NOOP("Kit", "预览"))
                                         : relatedPhrase(QT_TRANSLATE_NOOP("Kit", "现在无法预览")))
                        .toHtmlEscaped());
    layout->addWidget(eye);

    // Both handlers hold their own copy of the member, because the presentation it came from can
    // be replaced while the row is still shown.
    connect(main, &QAbstractButton::clicked, this, [this, member] { m_space.related().activate(member); });
    connect(eye, &QAbstractButton::clicked, this, [this, member] { m_space.related().preview(member); });
    if (previewsCanvas) {
        const QString refId = member.refId;
        // Watches the whole row and not just the name: moving on to the eye button stays inside
        // the row, so the highlight does not flicker.
        new RelatedHoverWatcher(row, [this, refId, groupId](bool inside) {
            if (inside)
                setPointerPreview({refId}, {groupId});
            else
                setPointerPreview({}, {});
        });
        // The eye button of the row names the same file: focusing either lights it on the canvas.
        watchFocus(main, RelatedFilesFocusTarget::member(groupId, refId));
        watchFocus(eye, RelatedFilesFocusTarget::member(groupId, refId));
    }
    return row;
}

QWidget *RelatedFilesSection::makeSuggestionDisclosureRow(qsizetype count)
{
    auto *button = new PlainRowButton(this);
    button->setObjectName(QStringLiteral("inspector.related.suggestions"));
    button->setMinimumHeight(26);
    button->row()->setSpacing(4);
    button->row()->addWidget(new SymbolGlyph(QStringLiteral("sparkles"), 10, Colors::textTertiary(), QSize(12, 14),
                                             button));
    // The number is the count after filtering, so it matches the cards that unfolding brings up,
    // overflow included.
    QLabel *title = relatedLabel(InspectorLocalization::text(Key::DiscoveredSuggestions, {qint64(count)}),
                                 Fonts::captionDigits(), Colors::textTertiary(), button);
    title->setObjectName(QStringLiteral("title"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->row()->addWidget(title);
    button->row()->addStretch(1);
    auto *chevron = new SymbolGlyph(m_suggestionsExpanded ? QStringLiteral("chevron.down")
                                                          : QStringLiteral("chevron.right"),
                                    9, Colors::textTertiary(), QSize(10, 14), button);
    chevron->setObjectName(QStringLiteral("chevron"));
    button->row()->addWidget(chevron);
    button->setToolTip((m_suggestionsExpanded ? relatedPhrase(QT_TRANSLATE_NOOP("Kit", "收起 AI 发现"))
                                              : relatedPhrase(QT_TRANSLATE_NOOP("Kit", "展开 AI 发现")))
                           .toHtmlEscaped());
    // The field is read at the click and not when the row is made.
    connect(button, &QAbstractButton::clicked, this, [this] { setSuggestionsExpanded(!m_suggestionsExpanded); });
    return button;
}

QWidget *RelatedFilesSection::makeSuggestionCard(const RelatedFileGroup &group)
{
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("inspector.related.suggestion.") + group.id);
    // The object name holds dots, which a style-sheet selector cannot name: the card is picked by a property.
    card->setProperty("suggestionCard", true);
    // The colours go into the style sheet as fixed text, as they resolve when the card is made.
    // The ARGB form is needed because the usual short name of a colour leaves out its alpha.
    card->setStyleSheet(QStringLiteral("QFrame[suggestionCard=\"true\"] { background: %1; border: 0.5px solid %2; "
                                       "border-radius: 6px; }")
                            .arg(Colors::accentSoft().resolved().name(QColor::HexArgb),
                                 Colors::hairlineSoft().resolved().name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    auto *header = new QWidget(card);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(4);
    headerRow->addWidget(new SymbolGlyph(QStringLiteral("sparkles"), 10, Colors::accent(), QSize(12, 14), header));
    auto *title = new ElidedLabel(relatedFilesGroupTitle(group, m_refId), Qt::ElideRight, header);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(Fonts::bodyEmphasis());
    setAuditLabelColor(title, Colors::textPrimary());
    headerRow->addWidget(title, 1);
    // A proposal never lights the canvas, so the explanation button and the member rows of a card
    // are made without previews.
    headerRow->addWidget(makeExplanationButton(group, false, header));
    column->addWidget(header);

    auto *explain = new ElidedLabel(group.explain, Qt::ElideRight, card);
    explain->setObjectName(QStringLiteral("explain"));
    explain->setFont(Fonts::caption());
    setAuditLabelColor(explain, Colors::textSecondary());
    column->addWidget(explain);

    auto *tree = new QWidget(card);
    auto *members = new QVBoxLayout(tree);
    members->setContentsMargins(26, 0, 0, 0);
    members->setSpacing(0);
    for (const RelatedFileMember &member : group.members)
        members->addWidget(makeMemberRow(member, group.id, false));
    column->addWidget(tree);

    auto *actions = new QWidget(card);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    actionRow->addStretch(1);
    auto *dismiss = new QPushButton(relatedPhrase(QT_TRANSLATE_NOOP("Kit", "忽略")), actions);
    dismiss->setObjectName(QStringLiteral("dismiss"));
    auto *confirm = new QPushButton(relatedPhrase(QT_TRANSLATE_NOOP("Kit", "确认")), actions);
    confirm->setObjectName(QStringLiteral("confirm"));
    confirm->setDefault(true);
    actionRow->addWidget(dismiss);
    actionRow->addWidget(confirm);
    const ActionAvailability availability = m_space.editGate().orderChangeAvailability();
    // Two things disable the buttons: a closed gate, and a decision on this group that is still
    // running. The id is taken out of the set in finishResolve(), and the rebuild that follows
    // enables them again.
    actions->setEnabled(availability.isAvailable() && !m_resolving.contains(group.id));
    // The reason comes from the gate alone, so a card that only waits for its own decision has
    // none to show.
    actions->setToolTip(availability.reason().value_or(QString()).toHtmlEscaped());
    const QString groupId = group.id;
    connect(dismiss, &QAbstractButton::clicked, this,
            [this, groupId] { resolve(groupId, RelationStore::ProposalDecision::Dismiss); });
    connect(confirm, &QAbstractButton::clicked, this,
            [this, groupId] { resolve(groupId, RelationStore::ProposalDecision::Confirm); });
    column->addWidget(actions);
    return card;
}

// The explanation popover ----------------------------------------------------------------------------------------

void RelatedFilesSection::syncPopover()
{
    // The pinned explanation wins over a hovered one of another group.
    const std::optional<QString> &shown = m_explain.pinnedGroupId() ? m_explain.pinnedGroupId()
                                                                     : m_explain.hoveredGroupId();
    const bool pinned = shown && m_explain.isPinned(*shown);
    // The open popover is dropped when nothing is to be shown, when another group is, or when the
    // same group has changed between hovered and pinned.
    if (m_popover && (!shown || *shown != m_popoverGroupId || pinned != m_popoverPinned)) {
        auto *old = static_cast<RelatedExplainPopover *>(m_popover.data());
        // Emptied before the hide, which would otherwise look like a dismissal from outside and
        // make the group forget the pin just set.
        old->onDismissed = nullptr;
        old->hide();
        // Deletion is deferred because this can run from inside the popover's own hide event.
        old->deleteLater();
        // The guarded pointer would stay set until the deferred deletion, and the check below
        // would take the old popover for the current one.
        m_popover = nullptr;
    }
    // A popover that passed the test above is already right and stays where it is. A section that
    // is not visible, as during construction, opens none.
    if (!shown || m_popover || !isVisible())
        return;
    const RelatedFileGroup *group = nullptr;
    for (const QList<RelatedFileGroup> *groups : {&m_presentation.relationships, &m_presentation.suggestions}) {
        for (const RelatedFileGroup &candidate : *groups) {
            if (candidate.id == *shown)
                group = &candidate;
        }
    }
    if (!group)
        return;

    auto *popover = new RelatedExplainPopover(pinned, this);
    auto *column = new QVBoxLayout(popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // With the width fixed, the wrapped labels can work out their height when adjustSize() runs
    // below.
    popover->setFixedWidth(178);
    column->addWidget(relatedLabel(relatedPhrase(QT_TRANSLATE_NOOP("Kit", "为什么相关")), Fonts::bodyEmphasis(),
                                   Colors::textPrimary(), popover));
    column->addWidget(relatedLabel(group->explain, Fonts::caption(), Colors::textSecondary(), popover, true));
    if (group->evidenceSummary) {
        column->addWidget(makeHairline(Colors::hairlineSoft(), popover));
        column->addWidget(relatedLabel(*group->evidenceSummary, Fonts::captionDigits(), Colors::textTertiary(),
                                       popover, true));
    }
    if (group->confirmedAt)
        column->addWidget(relatedLabel(
            InspectorLocalization::text(Key::ConfirmedDiscovery,
                                        {InspectorLocalization::confirmationDate(*group->confirmedAt)}),
            Fonts::captionDigits(), Colors::textTertiary(), popover, true));
    const QString groupId = group->id;
    // Entering the popover cancels the close begun by leaving the button, and leaving it starts a
    // new one.
    new RelatedHoverWatcher(popover, [this, groupId](bool inside) { m_explain.setHovered(groupId, inside); });
    // A pinned popover closed from outside (a click elsewhere) forgets its group.
    popover->onDismissed = [self = QPointer<RelatedFilesSection>(this), groupId] {
        // The hide may come after the section has gone, hence the guarded pointer. Dismissing
        // clears the hovered id as well as the pinned one, so the explanation does not come
        // straight back as a hovered one.
        if (self)
            self->m_explain.dismiss(groupId);
    };
    popover->adjustSize();
    // Beside the group's explanation button, else beside the section.
    QWidget *anchor = this;
    // The explanation text on a suggestion card has the same object name as the button. It sits
    // one level higher, so its grandparent is the section, whose name does not carry the group id.
    for (QWidget *candidate : findChildren<QWidget *>(QStringLiteral("explain"))) {
        QWidget *owner = candidate->parentWidget() ? candidate->parentWidget()->parentWidget() : nullptr;
        if (owner && (owner->objectName().endsWith(groupId)))
            anchor = candidate;
    }
    // The popover is a window of its own, so it needs screen coordinates; this point is the
    // anchor's top right corner.
    const QPoint at = anchor->mapToGlobal(QPoint(anchor->width(), 0));
    popover->move(at);
    // Recorded before show(), so that a syncPopover() call set off by showing it finds the popover
    // in place and does not build a second one.
    m_popover = popover;
    m_popoverGroupId = groupId;
    m_popoverPinned = pinned;
    popover->show();
}

} // namespace zelvo
