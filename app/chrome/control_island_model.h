#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

class SessionCoordinator;

/// What the control island reads of the application and asks of it beyond the open space's coordinator: the
/// cross-space search session, the refresh of its results, and the window's panels that add files and export. The
/// shell implements it over its application model and emits `changed` whenever something the island reads of it
/// may have changed.
class ControlIslandModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ControlIslandModel() override;

    /// The open space's coordinator; none while no space is open.
    virtual std::shared_ptr<SessionCoordinator> coordinator() const = 0;

    // The search session of the other spaces.
    /// The search is open (the results of the other spaces may show).
    virtual bool searchExpanded() const = 0;
    /// The other spaces' results are unfolded.
    virtual bool otherResultsExpanded() const = 0;
    /// Moves on whenever the search session asks its field for the keyboard focus.
    virtual qint64 searchFocusRequest() const = 0;
    virtual void openSearch(bool expandOtherResults) = 0;
    virtual void closeSearch() = 0;
    /// Moves the keyboard focus to the first result of the other spaces; false when there is none.
    virtual bool focusFirstOtherResult() = 0;
    /// Runs the open space's search text again across the other spaces.
    virtual void refreshSearchResults() = 0;

    // The window's operations.
    /// Asks for files and folders (several at once) and adds them to the open space.
    virtual void addFiles() = 0;
    /// Asks for a folder and exports those cards into it; none: the whole space.
    virtual void exportCards(const std::optional<QSet<QString>> &cardIds) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace zelvo
