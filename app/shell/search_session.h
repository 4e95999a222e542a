#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// The cross-space search state of the space window, as the application model drives it: the results panel may be
/// collapsed or shown, and lists hits of the open space and of other spaces. The window's search owns the one
/// instance; the application model only asks it to open, to search again and for the hit in focus.
class SearchSession
{
public:
    /// One hit as the results list shows it: the space it lives in and the hit's id (the file reference's id).
    struct VisibleHit
    {
        QString spaceId;
        QString hitId;
        friend bool operator==(const VisibleHit &, const VisibleHit &) = default;
    };

    virtual ~SearchSession() = default;

    /// Whether the results panel is shown.
    virtual bool isExpanded() const = 0;
    /// The hit the keyboard focus is on; none when nothing is focused.
    virtual std::optional<QString> focusedResultID() const = 0;
    /// The hits visible in the results panel, in display order.
    virtual QList<VisibleHit> visibleHits() const = 0;
    /// Shows the results panel (other spaces' results folded the first time, unfolded when asked), clears the
    /// focused hit and asks the field for focus.
    virtual void open(bool expandOtherResults) = 0;
    /// Searches again for the query in the space; nothing while the panel is collapsed.
    virtual void refresh(const QString &query, const QString &spaceID, bool fromPolling) = 0;

    // The control island's search field reads and drives these.
    /// The other spaces' results are unfolded.
    virtual bool isOtherResultsExpanded() const { return false; }
    /// Moves on whenever the session gives the keyboard focus back to the search field.
    virtual qint64 focusRequest() const { return 0; }
    /// Hides the results panel and forgets the focused hit.
    virtual void close() {}
    /// Puts the keyboard focus on the first visible hit of the other spaces; false when there is none.
    virtual bool focusFirstOtherResult() { return false; }
};

} // namespace zelvo
