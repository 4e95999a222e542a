#pragma once

#include "app/audit/audit_dock_view.h"
#include "app/audit/selection_move_view.h"
#include "app/details/detail_understanding_services.h"
#include "app/details/details_file_info_model.h"
#include "app/details/details_panel_rules.h"
#include "kit/coordinator/space_parts.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace zelvo {

class AssociationDetailView;
class Clock;
class FileDetailView;
class MultiSelectionBar;
class SessionCoordinator;

/// What the inspector panel needs from the application around it.
struct InspectorServices
{
    AuditViewServices audit;
    /// The clock of delayed closes and writes; the system clock when empty.
    std::shared_ptr<Clock> clock;
    /// Reactivates the archived space (the archived strip's button); the button is hidden when empty.
    std::function<void()> onUnarchive;
    /// Reads a file's dates; `FileInfoTimestamps::read` when empty.
    InspectorFileInfoModel::Read readDates;
    /// Understanding the shown file on the user's word; not offered while empty.
    DetailUnderstandingServices understanding;
    /// The idle page shown while nothing is selected: the overview of the space. An empty area while unset.
    std::function<QWidget *(std::shared_ptr<SessionCoordinator> space)> overview;
    /// The review scene's content; `onDone` returns the panel to its organize scene. An empty area while unset.
    std::function<QWidget *(std::shared_ptr<SessionCoordinator> space, std::function<void()> onDone)> review;
    /// The rename pages, shown in place of what is selected: the name field of one card, the template of several
    /// (none: every file of the space) and the review of a proposal. An empty area while unset.
    std::function<QWidget *(std::shared_ptr<SessionCoordinator> space, QString cardId)> renameManual;
    std::function<QWidget *(std::shared_ptr<SessionCoordinator> space, std::optional<QSet<QString>> cardIds)>
        renameTemplate;
    std::function<QWidget *(std::shared_ptr<SessionCoordinator> space)> renameProposal;
    /// Stops the model's rename of the space and drops what it proposed ("取消" beside its progress); not offered
    /// while empty.
    std::function<void(std::shared_ptr<SessionCoordinator> space)> cancelRenameProposal;
};

/// The floating inspector at the right edge of a space: a header with the title and a close button, the archived
/// strip, the content of what is selected (a file, a link, several items) and a footer that moves files and shows
/// ingest progress. While a selection move is open the whole panel is the move dialog. Lives in the canvas area's
/// inspector island, one per space.
class InspectorPanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *identifier = "sessionWindow.inspector";
    /// How long after the panel is made, or after its file view went, a spare file view is made.
    static constexpr int spareDetailDelayMilliseconds = 400;

    InspectorPanel(std::shared_ptr<SessionCoordinator> coordinator, InspectorServices services,
                   QWidget *parent = nullptr);
    ~InspectorPanel() override;

    InspectorScene scene() const { return m_scene; }
    void setScene(InspectorScene scene);
    QString headerTitle() const;
    /// Whether the panel wants its island shown: the inspector is open and the audit does not hold the dock.
    bool wantsToShow() const;

    /// The hosted views while they show.
    FileDetailView *detailView() const;
    AssociationDetailView *associationView() const;
    /// The rename page or block that shows, or none.
    QWidget *renameContent() const;
    MultiSelectionBar *multiSelectionView() const;
    /// The file view made ahead at idle for the next single card selected, while no file view shows; else null.
    FileDetailView *spareDetailView() const;
    SelectionMoveView *moveView() const { return m_move; }
    QAbstractButton *moveEntry() const { return m_moveEntry; }
    /// The organize scene's entries into the review: new files, and loose cards that could go into groups.
    QAbstractButton *newFilesEntry() const { return m_newFilesEntry; }
    QAbstractButton *placementEntry() const { return m_placementEntry; }
    qreal contentMaxHeight() const;

    /// Brings everything in step with the coordinator now (normally on the next turn after a change).
    void refresh();

    /// Whether the review's footer is on screen: the panel seen, in the review scene, held by no action and not
    /// covered by a selection move. The space hears of every change, and of false when the panel goes.
    bool reviewFooterOnScreen() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void scheduleRefresh();
    void reportReviewFooter();
    void route();
    void refreshFooter();
    /// Ends the review once nothing waits in it.
    void dismissReviewIfEmpty();
    /// The review scene is kept and no action holds the panel.
    bool reviewEffective() const;
    /// Whether neither new files nor placement suggestions wait.
    bool reviewListsEmpty() const;
    /// The review sections the footer shows now (0, 1 or 2).
    int reviewSectionCount() const;
    void fitIsland();
    void scheduleFit();
    qreal availableHeight() const;
    void setContent(QWidget *view);
    /// The file view for a single card: the spare made ahead when there is one, else one made now.
    FileDetailView *takeDetailView();
    /// A file view of the space, with the panel's services, under `parent`.
    FileDetailView *newDetailView(QWidget *parent) const;
    /// Makes a spare file view at idle unless one shows or waits already.
    void scheduleSpareDetailView();
    void makeSpareDetailView();
    /// What of the hosted views the content area shows, besides those the selection picks.
    enum class HostedContent {
        Other,
        Overview,
        Review,
        RenameManual,
        RenameTemplate,
        RenameProgress,
        RenameError,
        RenameProposal
    };
    /// Shows the overview or the review that the services make, keeping the one that shows already.
    void hostContent(HostedContent kind);
    /// Shows the rename page the space asks for, if any; keeps the one that shows already for the same input.
    bool routeRename();
    /// Shows `view` as the hosted content of `kind` for `key`, unless one of that kind and key shows already.
    void hostRenameContent(HostedContent kind, const QString &key, const std::function<QWidget *()> &make);
    QWidget *makeRenameProgressBlock();
    QWidget *makeRenameErrorBlock(const QString &message);

    SpaceParts m_space;
    InspectorServices m_services;
    InspectorScene m_scene = InspectorScene::Organize;
    bool m_pendingListsWereEmpty = true;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_own = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_archived = nullptr;
    QAbstractButton *m_newFilesEntry = nullptr;
    QLabel *m_newFilesTitle = nullptr;
    QAbstractButton *m_placementEntry = nullptr;
    QLabel *m_placementTitle = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_contentHost = nullptr;
    QPointer<QWidget> m_content;
    HostedContent m_hosted = HostedContent::Other;
    /// What the hosted rename page was made for: its card, its cards or its message.
    QString m_hostedKey;
    QWidget *m_footer = nullptr;
    QAbstractButton *m_moveEntry = nullptr;
    QWidget *m_reviewFooter = nullptr;
    QWidget *m_ingestFooter = nullptr;
    QLabel *m_ingestTitle = nullptr;
    QLabel *m_ingestDetail = nullptr;
    QLabel *m_ingestFile = nullptr;
    QProgressBar *m_ingestBar = nullptr;
    QAbstractButton *m_ingestCancel = nullptr;
    QList<QAbstractButton *> m_reviewButtons;
    // The review footer's two sections; each shows a caption only while both show.
    QWidget *m_newFilesSection = nullptr;
    QWidget *m_placementSection = nullptr;
    QAbstractButton *m_ignoreSuggestions = nullptr;
    QAbstractButton *m_placeAll = nullptr;
    QPointer<SelectionMoveView> m_move;
    QPointer<FileDetailView> m_spareDetail;
    QTimer *m_spareDetailTimer = nullptr;
    bool m_refreshPending = false;
    bool m_fitting = false;
    bool m_fitPending = false;
};

} // namespace zelvo
