#pragma once

#include "app/chrome/scene_target_memo.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace zelvo {

class ControlIslandModel;
class IslandIconButton;
class IslandMenuButton;
class SceneActionSection;
class SessionCoordinator;

/// The floating bar of controls over the open space's canvas, left to right: the search of the space (a magnifier,
/// or the field with its match count, match stepping and close button), the inspector, outline and history
/// toggles, the association toggle, the "more" menu (adding files, export), the busy indicators of relocation and
/// ingest, a hairline and the scene's actions. It reads the space and the application's model on every change and
/// calls exactly one of their operations per control; it keeps no state but its field's focus.
class ControlIsland final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "controlIsland";
    static constexpr const char *searchFieldIdentifier = "search.input";
    static constexpr const char *searchButtonIdentifier = "controlIsland.search";
    static constexpr const char *searchBoxIdentifier = "controlIsland.searchBox";
    static constexpr const char *matchCountIdentifier = "controlIsland.matchCount";
    static constexpr const char *previousMatchIdentifier = "controlIsland.previousMatch";
    static constexpr const char *nextMatchIdentifier = "controlIsland.nextMatch";
    static constexpr const char *closeSearchIdentifier = "controlIsland.closeSearch";
    static constexpr const char *inspectorIdentifier = "controlIsland.inspector";
    static constexpr const char *outlineIdentifier = "controlIsland.outline";
    static constexpr const char *historyIdentifier = "controlIsland.history";
    static constexpr const char *associationsIdentifier = "controlIsland.associations";
    static constexpr const char *moreIdentifier = "controlIsland.more";
    static constexpr const char *relocateProgressIdentifier = "controlIsland.relocate.progress";
    static constexpr const char *ingestProgressIdentifier = "controlIsland.ingest.progress";

    static constexpr int islandHeight = 44;
    static constexpr int expandedMinimumWidth = 656;
    static constexpr int searchFieldWidth = 120;

    /// `model` and `coordinator` must be given; the island follows both for as long as it lives.
    ControlIsland(std::shared_ptr<ControlIslandModel> model, std::shared_ptr<SessionCoordinator> coordinator,
                  QWidget *parent = nullptr);
    ~ControlIsland() override;

    /// Reads the space and the model again.
    void refresh();

    QLineEdit *searchField() const { return m_field; }
    IslandIconButton *searchButton() const { return m_searchButton; }
    QWidget *searchBox() const { return m_searchBox; }
    IslandMenuButton *moreButton() const { return m_more; }
    SceneActionSection *sceneSection() const { return m_scene; }
    /// Whether the search section shows the field (else the magnifier alone).
    bool isSearchOpen() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void refreshSearch(const SessionCoordinator &space);
    void refreshToggles(const SessionCoordinator &space);
    void refreshProgress(const SessionCoordinator &space);
    void refreshScene(const std::shared_ptr<SessionCoordinator> &space);
    void observe(const SessionCoordinator &space);
    void openSearch();
    void closeSearch();
    bool handleFieldKey(int key);
    void focusFieldSoon();

    std::shared_ptr<ControlIslandModel> m_model;
    std::weak_ptr<SessionCoordinator> m_coordinator;
    IslandIconButton *m_searchButton = nullptr;
    QWidget *m_searchBox = nullptr;
    QLabel *m_searchGlyph = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_matchCount = nullptr;
    IslandIconButton *m_previousMatch = nullptr;
    IslandIconButton *m_nextMatch = nullptr;
    IslandIconButton *m_closeSearch = nullptr;
    IslandIconButton *m_inspector = nullptr;
    IslandIconButton *m_outline = nullptr;
    IslandIconButton *m_history = nullptr;
    IslandIconButton *m_associations = nullptr;
    IslandMenuButton *m_more = nullptr;
    QWidget *m_relocateProgress = nullptr;
    QWidget *m_ingestProgress = nullptr;
    SceneActionSection *m_scene = nullptr;
    // What the two observers saw last; neither fires for the first value.
    qint64 m_lastFocusRequest = 0;
    QString m_lastQuery;
    bool m_refreshing = false;
    SceneTargetMemo m_sceneTargets;
};

} // namespace zelvo
