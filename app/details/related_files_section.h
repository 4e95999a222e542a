#pragma once

#include "app/details/related_files_explain_disclosure.h"
#include "app/details/related_files_list_state.h"
#include "kit/relations/relation_store.h"
#include "kit/coordinator/space_parts.h"

#include <QPointer>

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace zelvo {

class Clock;
class SessionCoordinator;

/// The related files of the inspected file: its manual associations, its relation groups with their members and
/// the proposals to confirm or dismiss, with a filter bar once the list is long and an overflow row per long block.
/// Made afresh for each file. Hovering a row pre-highlights its counterparts on the canvas.
class RelatedFilesSection final : public QWidget
{
    Q_OBJECT
public:
    /// Hands a reloaded presentation back to the host with the file it belongs to; the host drops a stranger.
    using Deliver = std::function<void(const QString &refId, const RelatedFilesPresentation &presentation)>;

    RelatedFilesSection(std::shared_ptr<SessionCoordinator> coordinator, QString refId,
                        RelatedFilesPresentation presentation, std::shared_ptr<Clock> clock, Deliver deliver,
                        QWidget *parent = nullptr);
    ~RelatedFilesSection() override;

    const QString &refId() const { return m_refId; }
    const RelatedFilesPresentation &presentation() const { return m_presentation; }
    /// A new presentation for the same file: the filter, disclosures and highlights follow it.
    void setPresentation(const RelatedFilesPresentation &presentation);

    const RelatedFilesListState &listState() const { return m_listState; }
    void setFilter(const RelatedFilesFilter &filter);
    void toggleSegment(RelatedFilesSegment segment);
    bool suggestionsExpanded() const { return m_suggestionsExpanded; }
    void setSuggestionsExpanded(bool expanded);
    RelatedFilesExplainDisclosure &explainDisclosure() { return m_explain; }
    const std::optional<QString> &actionError() const { return m_actionError; }
    bool isResolving(const QString &groupId) const { return m_resolving.contains(groupId); }

    /// Confirms or dismisses a proposal, then reloads the file's related files.
    void resolve(const QString &groupId, RelationStore::ProposalDecision decision);
    /// What the pointer and the keyboard ask the canvas to pre-highlight now.
    void setPointerPreview(QSet<QString> refIds, QSet<QString> relationGroupIds);
    void setFocusTarget(std::optional<RelatedFilesFocusTarget> focus);
    const std::optional<RelatedFilesFocusTarget> &focusTarget() const { return m_focus; }
    /// What the section last asked the canvas to pre-highlight (the pointer's and the keyboard's together).
    const RelatedFilesCanvasPreview &canvasPreview() const { return m_canvasPreview; }

    /// Rebuilds the rows now (normally on the next turn after a change).
    void rebuild();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    static QCoro::Task<void> runResolve(QPointer<RelatedFilesSection> self, std::shared_ptr<SessionCoordinator> coordinator,
                                        Deliver deliver, QString refId, QString groupId,
                                        RelationStore::ProposalDecision decision);
    void finishResolve(const QString &groupId, bool recorded, const RelatedFilesPresentation &presentation);
    void scheduleRebuild();
    void updateCanvasPreview();
    /// Keeps the focus target in step with the row's keyboard focus.
    void watchFocus(QWidget *row, const RelatedFilesFocusTarget &target);
    void clearHighlights();
    void syncPopover();

    QWidget *makeFilterBar();
    QWidget *makeAssociationRow(const RelatedFileAssociation &association);
    QWidget *makeOverflowRow(RelatedFilesSegment segment, qsizetype extra);
    QWidget *makeGroupBlock(const RelatedFileGroup &group, bool previewsCanvas);
    QWidget *makeGroupHeader(const RelatedFileGroup &group, bool previewsCanvas);
    QWidget *makeMemberRow(const RelatedFileMember &member, const QString &groupId, bool previewsCanvas);
    QWidget *makeSuggestionDisclosureRow(qsizetype count);
    QWidget *makeSuggestionCard(const RelatedFileGroup &group);
    QWidget *makeExplanationButton(const RelatedFileGroup &group, bool previewsCanvas, QWidget *parent);

    SpaceParts m_space;
    QString m_refId;
    RelatedFilesPresentation m_presentation;
    Deliver m_deliver;
    RelatedFilesListState m_listState;
    RelatedFilesExplainDisclosure m_explain;
    bool m_suggestionsExpanded = false;
    QSet<QString> m_mouseRefIds;
    QSet<QString> m_mouseGroupIds;
    std::optional<RelatedFilesFocusTarget> m_focus;
    RelatedFilesCanvasPreview m_canvasPreview;
    /// False once the section is being destroyed, while its rows still are.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QSet<QString> m_resolving;
    std::optional<QString> m_actionError;
    QVBoxLayout *m_column = nullptr;
    QPointer<QFrame> m_popover;
    QString m_popoverGroupId;
    bool m_popoverPinned = false;
    bool m_rebuildPending = false;
};

} // namespace zelvo
