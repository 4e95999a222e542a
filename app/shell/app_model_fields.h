// The observed fields of the application model: ZELVO_APP_FIELD(C++ type, name, Name, initial value).
// Included with ZELVO_APP_FIELD defined; generates the members, getters, setters and `AppModel::Field`.
// Setters notify only when the value changes. The open coordinator is kept apart: every write of it notifies.

ZELVO_APP_FIELD(std::optional<AppModel::PresentedSheet>, presentedSheet, PresentedSheet, std::nullopt)
ZELVO_APP_FIELD(std::optional<QString>, editingWorkspaceID, EditingWorkspaceID, std::nullopt)
ZELVO_APP_FIELD(bool, shortcutCheatsheetVisible, ShortcutCheatsheetVisible, false)
ZELVO_APP_FIELD(bool, shelfFeatureEnabled, ShelfFeatureEnabled, false)
ZELVO_APP_FIELD(bool, shelfIsVisible, ShelfIsVisible, false)
ZELVO_APP_FIELD(qint64, summariesRevision, SummariesRevision, 0)
// Moves on each time the archived spaces and their undoability were read again on a worker.
ZELVO_APP_FIELD(qint64, archivedSpacesRevision, ArchivedSpacesRevision, 0)
// A failure of a space operation that the window shows until the user dismisses it.
ZELVO_APP_FIELD(std::optional<QString>, workspaceNotice, WorkspaceNotice, std::nullopt)
// The space whose canvas is being read off the GUI thread before it opens (a large space); none otherwise.
ZELVO_APP_FIELD(std::optional<QString>, openingWorkspaceID, OpeningWorkspaceID, std::nullopt)
