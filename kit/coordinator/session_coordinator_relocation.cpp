// The relocation suggestions' window onto the space: the published snapshot, the canvas editing that moves cards
// into groups, and adding files.

#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/session_coordinator_relocation.h"

#include "kit/coordinator/session_coordinator_part_host.h"

#include <QUrl>

namespace zelvo {

namespace {

/// Each answer delegates to the coordinator, which owns the suggestions and so outlives this host.
class RelocationSpaceHost final : public CoordinatorPartHost<RelocationSuggestions::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    void placeCardsInGroups(const QList<CardGroupChange> &changes, const std::optional<QString> &label,
                            CanvasOperationKind kind) override
    {
        m_c.cardEditing().applyCardMoves({}, changes, std::nullopt, label, kind, false);
    }
    void addFiles(const QStringList &paths) override
    {
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        m_c.addFilesByURLs(urls);
    }
};

} // namespace

RelocationSuggestions &relocationSuggestions(SessionCoordinator &coordinator)
{
    if (auto *existing = coordinator.findChild<RelocationSuggestions *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new RelocationSuggestions(coordinator.editGate(), std::make_unique<RelocationSpaceHost>(coordinator),
                                      &coordinator);
}

} // namespace zelvo
