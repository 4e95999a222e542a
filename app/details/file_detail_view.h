#pragma once

#include "app/details/detail_drafts.h"
#include "app/details/detail_rows.h"
#include "app/details/detail_understanding_services.h"
#include "app/details/details_file_info_model.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/fileref/native_metadata.h"
#include "kit/relations/related_files_presentation.h"
#include "kit/coordinator/space_parts.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <tuple>

#include <nlohmann/json_fwd.hpp>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace zelvo {

class HoverFade;

class Clock;
class DetailPreviewBox;
class InspectorCollapsibleSection;
class ThumbnailCache;
struct CanvasSnapshot;
class WrapTags;
class ElidedLabel;
class RelatedFilesSection;
class SessionCoordinator;

/// The inspector for one selected file: its preview, its name, where it lies and when it was created and modified,
/// its related files, and the summary, note and tags the user edits. The same view follows the selection from file
/// to file; what it loads for a file never shows for another, and what the user typed for a file is written to it.
class FileDetailView final : public QWidget
{
    Q_OBJECT
public:
    FileDetailView(std::shared_ptr<SessionCoordinator> coordinator, std::shared_ptr<Clock> clock,
                   InspectorFileInfoModel::Read readDates = {}, std::shared_ptr<ThumbnailCache> thumbnails = {},
                   QWidget *parent = nullptr);
    ~FileDetailView() override;

    /// The inspected file; another id starts that file's loads afresh.
    void setRef(const FileRefRecord &ref);
    /// Lets the user start understanding the shown file, or retry a failed understanding.
    void setUnderstandingServices(DetailUnderstandingServices services);
    const FileRefRecord &ref() const { return m_ref; }
    InspectorFileInfoModel *fileInfo() const { return m_fileInfo; }
    /// The section while the file has related files.
    RelatedFilesSection *relatedSection() const;
    const RelatedFilesPresentation &relatedFiles() const { return m_presentation; }
    /// A presentation loaded for `refId`; dropped when the view inspects another file by now.
    void acceptRelatedFiles(const QString &refId, const RelatedFilesPresentation &presentation);

    DetailDrafts *drafts() const { return m_drafts; }
    DetailPreviewBox *previewBox() const { return m_preview; }
    InspectorCollapsibleSection *section(const QString &rawValue) const;
    QPlainTextEdit *summaryEditor() const { return m_summaryEditor; }
    QPlainTextEdit *noteEditor() const { return m_noteEditor; }
    QLineEdit *tagField() const { return m_tagField; }
    /// The labelled rows under the dates (status, native metadata, what the AI understood), as shown.
    QList<QPair<QString, QString>> infoRows() const;
    WrapTags *tagChips() const { return m_tagChips; }
    /// The labels of the file information's rows (dates, status, native metadata, understanding), as shown.
    QList<QLabel *> infoLabels() const;
    std::optional<qreal> infoLabelWidth() const { return m_infoLabelWidth; }
    /// "开始解读" under "尚未解读"; null while it is not shown.
    QAbstractButton *understandingStartButton() const { return m_startButton; }
    /// "重试" beside the understanding error; hidden while not offered.
    QAbstractButton *understandingRetryButton() const { return m_retryButton; }
    /// The text of the line under "尚未解读" that says why nothing was understood; empty while it is not shown.
    QString understandingReason() const;
    /// The understanding error as shown; empty while no error is shown.
    QString understandingErrorText() const;

    /// The reference rows' cards, in the order shown; empty while the file stands on the canvas once.
    QStringList referenceCardIds() const;

protected:
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct RelatedKey
    {
        QString refId;
        qint64 revision = 0;
        QStringList associations;
        friend bool operator==(const RelatedKey &, const RelatedKey &) = default;
    };
    static QCoro::Task<void> loadRelated(QPointer<FileDetailView> self, std::shared_ptr<SessionCoordinator> coordinator,
                                         QString refId, quint64 ticket);
    static QCoro::Task<void> loadUnderstanding(QPointer<FileDetailView> self,
                                               std::shared_ptr<SessionCoordinator> coordinator, QString refId,
                                               quint64 ticket, bool initial);
    /// One run the user asked for: the models are chosen on a worker, then the space understands the file. It goes
    /// on when the view goes; the view shows the outcome while it still shows the file.
    static QCoro::Task<void> runUnderstanding(QPointer<FileDetailView> self, std::weak_ptr<SessionCoordinator> weak,
                                              DetailUnderstandingServices services, QString refId, bool retry);
    void startUnderstanding(bool retry);
    void understandingActivityChanged(const QString &refId);
    bool understandingIsActive() const;
    DetailRows::UnderstandingOffer understandingOffer() const;
    RelatedKey relatedKey() const;
    QWidget *buildMetadata();
    static QLabel *makeInfoLabel(const QString &text, QWidget *parent);
    void alignInfoLabels();
    QPlainTextEdit *buildEditor(const char *identifier);
    QWidget *buildTags();
    QWidget *buildReferences();
    void refreshReferences();
    /// Runs a registered command of the space; a refusal is logged, since the controls are disabled for it.
    void runSpaceCommand(const char *commandId, const nlohmann::json &arguments);
    static QCoro::Task<void> loadNativeMeta(QPointer<FileDetailView> self, std::shared_ptr<SessionCoordinator> coordinator,
                                            QString refId, QString key);
    void showDrafts();
    void refreshInfoRows();
    void rebuildInfoRows(const QList<DetailRows::ValueRow> &rows, const std::optional<QString> &reason,
                         bool showsStart);
    void showTags();
    void refreshEditability();
    void followCoordinator();
    void startFileInfoLoad();
    void refreshFileInfo();
    void syncRelatedSection();

    SpaceParts m_space;
    std::shared_ptr<Clock> m_clock;
    FileRefRecord m_ref;
    InspectorFileInfoModel *m_fileInfo = nullptr;
    std::optional<InspectorFileInfoRequest> m_request;
    std::shared_ptr<std::atomic<bool>> m_requestCancelled;
    std::optional<RelatedKey> m_relatedKey;
    quint64 m_relatedTicket = 0;
    RelatedFilesPresentation m_presentation;

    QLabel *m_name = nullptr;
    /// The width all labels of the file information take: the widest one's natural width, none before the first.
    std::optional<qreal> m_infoLabelWidth;
    QLabel *m_pathLabel = nullptr;
    QLabel *m_path = nullptr;
    QLabel *m_created = nullptr;
    QLabel *m_modified = nullptr;
    DetailDrafts *m_drafts = nullptr;
    std::optional<QString> m_understandingError;
    std::optional<NativeMeta> m_nativeMeta;
    QString m_nativeMetaKey;
    QWidget *m_infoRows = nullptr;
    QList<DetailRows::ValueRow> m_shownRows;
    /// The card status the rows show (its row comes first), and the one they were built with.
    std::optional<CardStatusPresentation> m_status;
    std::optional<CardStatusPresentation> m_shownStatus;
    /// The file's own cards and those a move waits for, found in a published snapshot (its serial): the rows are
    /// refreshed several times for one snapshot, each without a pass over every card of the space.
    /// A later snapshot whose changes against the one they were found in touch neither the file, nor its cards, nor
    /// the groups takes them over without a pass either (files arriving elsewhere in the space).
    struct OwnCards
    {
        quint64 serial = 0;
        QString refId;
        QList<CardRecord> cards;
        QSet<QString> pending;
        /// The snapshot's card and group lists (shared with it), which its successor's changes are told against.
        QList<CardRecord> spaceCards;
        QList<GroupRecord> groups;
    };
    std::optional<OwnCards> m_ownCards;
    /// `m_ownCards` for the published snapshot and the shown file, found again or taken over.
    const OwnCards &ownCards();
    /// Whether `m_ownCards` hold for `snapshot` by the changes it carries.
    bool ownCardsStand(const CanvasSnapshot &snapshot) const;
    /// What the grid under the rows shows besides them: the reason line and whether the start button stands there.
    std::optional<QString> m_shownReason;
    bool m_shownStart = false;
    QPointer<QLabel> m_reasonLabel;
    QPointer<QAbstractButton> m_startButton;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    QAbstractButton *m_retryButton = nullptr;
    DetailUnderstandingServices m_understandingServices;
    /// Files whose run this view started and that have not ended, and why a run the user started was refused.
    QSet<QString> m_runsStarted;
    QHash<QString, QString> m_runRefusals;
    /// Whether the shown file was being understood when last looked at: its end reloads what was stored.
    bool m_wasActive = false;
    quint64 m_understandingTicket = 0;
    bool m_showingDrafts = false;
    DetailPreviewBox *m_preview = nullptr;
    QWidget *m_summaryBadge = nullptr;
    QLabel *m_summaryBadgeText = nullptr;
    /// The badge's text fades in while the pointer rests on the badge and out when it leaves.
    static constexpr double summaryBadgeFadeSeconds = 0.12;
    HoverFade *m_summaryBadgeFade = nullptr;
    /// The places of the file on the canvas, while it stands there more than once.
    QWidget *m_references = nullptr;
    QVBoxLayout *m_referenceRows = nullptr;
    /// What the reference rows show: per card its id, location and whether it is selected.
    QList<std::tuple<QString, QString, bool>> m_shownReferences;
    // The file's cards with their places, as read from the snapshot of that publication: the cards of the space are
    // walked again only once a new snapshot is published or another file is shown.
    struct ReferencePlaces
    {
        qint64 publication = -1;
        QString refId;
        // The texts the places were written in.
        std::shared_ptr<const void> texts;
        QList<std::pair<QString, QString>> cardPlaces;
    };
    std::optional<ReferencePlaces> m_referencePlaces;
    QPlainTextEdit *m_summaryEditor = nullptr;
    QPlainTextEdit *m_noteEditor = nullptr;
    QWidget *m_tagsEditor = nullptr;
    WrapTags *m_tagChips = nullptr;
    QLineEdit *m_tagField = nullptr;
    QWidget *m_relatedHeader = nullptr;
    QVBoxLayout *m_relatedHost = nullptr;
    QPointer<RelatedFilesSection> m_related;
};

} // namespace zelvo
