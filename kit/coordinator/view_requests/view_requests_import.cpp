// Files, images and web links dropped from other applications: the import of a drop runs off the GUI thread (copies
// of what lies in temporary places, files for data and links), then its files become loose cards at the drop point
// and each dropped folder a group of its top-level files.

#include "kit/coordinator/view_requests/view_requests.h"

#include "kit/apply/apply_engine.h"
#include "kit/apply/external_import_failure.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/import/external_drop_input.h"
#include "kit/import/external_file_import.h"
#include "kit/import/external_file_import_policy.h"
#include "kit/import/external_import_localization.h"
#include "kit/import/external_import_location.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_folder_contents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <stdexcept>

namespace zelvo {

namespace {

/// Dropped folders on the tool dock step this far apart on both axes.
constexpr double kDropFolderStagger = 81;

QString dropFailedText()
{
    return ExternalImportLocalization::text(ExternalImportLocalization::Key::Failed);
}

QString dropErrorDescription(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ExternalImportFailure &failure) {
        // The person reads what went wrong in words; the case's name and the path are for the log.
        logCoordinatorError(failure);
        return ExternalImportLocalization::description(failure.failureCase());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        logCaught();
        return {};
    }
}

/// The base text, then one space and the error's description when there is one.
QString dropFailureMessage(const QString &detail)
{
    return detail.isEmpty() ? dropFailedText() : dropFailedText() + QLatin1Char(' ') + detail;
}

ExternalFileImportPolicy dropImportPolicy(const SpaceServices &services)
{
    return services.externalImportPolicy ? services.externalImportPolicy() : ExternalFileImportPolicy::system();
}

QString dropImportDirectory(const SpaceServices &services)
{
    return services.externalImportDirectory ? services.externalImportDirectory()
                                            : ExternalImportLocation::directory(Preferences::standard());
}

} // namespace

/// What the worker made of a drop: the batch, and the staged files and folders read from it.
struct ViewRequests::PreparedDrop
{
    struct Folder
    {
        QString name;
        QPointF origin;
        std::vector<FileRefRecord> staged;
    };
    // Given on the GUI thread.
    ExternalDropInput input;
    QString destination;
    ExternalFileImportPolicy policy;
    QPointF point;
    bool staggerFolders = false;
    std::shared_ptr<DatabaseQueue> db;
    QString sessionId;
    // Made by the worker.
    ExternalFileImport::Batch batch;
    bool materialized = false;
    std::vector<FileRefRecord> files;
    std::vector<Folder> folders;
    std::exception_ptr error;
};

bool ViewRequests::canvasViewDidDropFiles(const QList<QUrl> &files, QPointF canvasPoint)
{
    assertGuiThread();
    return importDroppedLocalFiles(files, canvasPoint, false);
}

bool ViewRequests::ingestFoldersFromDock(const QList<QUrl> &folders, QPointF origin)
{
    assertGuiThread();
    return importDroppedLocalFiles(folders, origin, true);
}

bool ViewRequests::importDroppedLocalFiles(const QList<QUrl> &urls, QPointF canvasPoint, bool staggerFolders)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (!m_gate.orderChangeAvailability().isAvailable() || paths.isEmpty())
        return false;
    return importExternalFiles(ExternalDropInput::fromUrls(paths), canvasPoint, std::nullopt,
                               dropImportPolicy(m_space.services()), staggerFolders);
}

bool ViewRequests::canvasViewDidDropExternalPasteboard(const QMimeData &data, QPointF canvasPoint)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return false;
    ExternalDropInput input;
    try {
        input = ExternalDropInput::fromMimeData(data);
    } catch (...) {
        logCaught();
        setExternalImportError(dropFailedText());
        return false;
    }
    return importExternalFiles(input, canvasPoint, std::nullopt, dropImportPolicy(m_space.services()), false);
}

bool ViewRequests::importExternalFiles(const ExternalDropInput &input, QPointF canvasPoint,
                                       const std::optional<QString> &destination,
                                       const ExternalFileImportPolicy &policy, bool staggerFolders)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return false;
    auto drop = std::make_shared<PreparedDrop>();
    try {
        // The import folder is only resolved when something will be copied: a broken choice does not stop drops
        // of files that stay where they lie.
        if (destination)
            drop->destination = *destination;
        else if (input.needsPersistence(policy))
            drop->destination = dropImportDirectory(m_space.services());
        else
            drop->destination = ExternalImportLocation::defaultDirectory();
        drop->input = input.requestingPromises(drop->destination, policy);
    } catch (...) {
        logCaught();
        setExternalImportError(dropFailedText());
        return false;
    }
    drop->policy = policy;
    drop->point = canvasPoint;
    drop->staggerFolders = staggerFolders;
    drop->db = m_space.db();
    drop->sessionId = m_space.sessionId();
    setExternalImportCount(m_externalImportCount + 1);
    if (m_externalImportError)
        setExternalImportError(std::nullopt);
    QCoro::connect(runExternalImport(m_self, std::move(drop)), qApp, [](bool) {});
    return true;
}

QCoro::Task<bool> ViewRequests::runExternalImport(std::weak_ptr<ViewRequests> weak, std::shared_ptr<PreparedDrop> drop)
{
    const QFuture<void> preparing =
        QtConcurrent::run(&NamedPools::userInitiated(), [drop] { prepareDroppedFiles(*drop); });
    co_await preparing;
    std::shared_ptr<ViewRequests> self = weak.lock();
    if (!self) {
        // The space closed meanwhile: copies nothing will reference go again.
        if (!drop->batch.directories.isEmpty())
            drop->batch.discard(drop->db, drop->destination);
        co_return false;
    }
    bool placed = false;
    std::optional<QFuture<void>> shown;
    if (drop->error && !drop->materialized) {
        self->failExternalImport(dropErrorDescription(drop->error));
    } else {
        self.reset();
        QCoro::Task<DropPlacement> placing = placePreparedDrop(weak, drop);
        DropPlacement placement = co_await std::move(placing);
        placed = placement.placed;
        shown = std::move(placement.shown);
        self = weak.lock();
        if (!self)
            co_return placed;
    }
    if (shown) {
        // The drop counts as running until the canvas shows it; nothing of the controller is held meanwhile.
        const QFuture<void> showing = *shown;
        self.reset();
        co_await showing;
        self = weak.lock();
        if (!self)
            co_return placed;
    }
    self->setExternalImportCount(self->m_externalImportCount - 1);
    co_return placed;
}

void ViewRequests::sweepInterruptedImports()
{
    assertGuiThread();
    QString root;
    try {
        root = dropImportDirectory(m_space.services());
    } catch (...) {
        logCaught();
        return;
    }
    if (root.isEmpty())
        return;
    QCoro::connect(runInterruptedImportSweep(m_self, std::move(root)), qApp, [](bool) {});
}

QCoro::Task<bool> ViewRequests::runInterruptedImportSweep(std::weak_ptr<ViewRequests> weak, QString root)
{
    const QFuture<int> sweeping = QtConcurrent::run(&NamedPools::utility(), [root] {
        try {
            return ApplyEngine::sweepInterruptedExternalImports(root);
        } catch (...) {
            logCaught();
            return 0;
        }
    });
    const int swept = co_await sweeping;
    const std::shared_ptr<ViewRequests> self = weak.lock();
    if (!self || swept == 0)
        co_return false;
    // What the killed import was copying never reached a space or the shelf: it was not saved, and the person who
    // dropped it is told so with the import's own failure notice.
    qCInfo(lcCoordinator) << "[SessionCoordinator] removed" << swept << "interrupted import copies";
    if (!self->m_externalImportError)
        self->setExternalImportError(dropFailedText());
    co_return true;
}

namespace {

/// The copies of a drop that lands nowhere go, unless a reference already points into them (off the GUI thread).
template<typename Drop>
void discardDropBatch(const Drop &drop)
{
    if (drop.batch.directories.isEmpty())
        return;
    const QFuture<void> discarding =
        QtConcurrent::run(&NamedPools::utility(), [batch = drop.batch, db = drop.db, root = drop.destination] {
            try {
                batch.discard(db, root);
            } catch (...) {
                logCaught();
            }
        });
    Q_UNUSED(discarding);
}

} // namespace

bool ViewRequests::beginPlacingDrop(const PreparedDrop &drop, QStringList &looseCardIds)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable()) {
        discardDropBatch(drop);
        failExternalImport({});
        return false;
    }
    try {
        if (m_space.sessionStore().session(m_space.sessionId()).status == SessionRecord::Status::Archived) {
            discardDropBatch(drop);
            failExternalImport({});
            return false;
        }
    } catch (...) {
        discardDropBatch(drop);
        failExternalImport(dropErrorDescription(std::current_exception()));
        logCaught();
        return false;
    }
    if (drop.error) {
        discardDropBatch(drop);
        failExternalImport(dropErrorDescription(drop.error));
        return false;
    }
    try {
        if (!drop.files.empty()) {
            const std::vector<FileRefRecord> refs = m_space.db()->write(
                [&](Database &db) { return m_space.refStore().reuseOrCreateRefs(drop.files, db); });
            looseCardIds = m_host.placeDroppedRefs(refs, drop.point, true);
        }
    } catch (...) {
        abandonDrop(drop, std::current_exception());
        return false;
    }
    return true;
}

bool ViewRequests::placeDroppedFolder(const PreparedDrop &drop, qsizetype index, QStringList &cardIds)
{
    assertGuiThread();
    const PreparedDrop::Folder &folder = drop.folders.at(std::size_t(index));
    try {
        const std::vector<FileRefRecord> refs = m_space.db()->write(
            [&](Database &db) { return m_space.refStore().reuseOrCreateRefs(folder.staged, db); });
        cardIds = m_host.placeDroppedRefs(refs, folder.origin, false);
    } catch (...) {
        abandonDrop(drop, std::current_exception());
        return false;
    }
    return true;
}

void ViewRequests::abandonDrop(const PreparedDrop &drop, const std::exception_ptr &error)
{
    assertGuiThread();
    // What was placed before the failure is shown, read off the GUI thread as a reload is.
    m_host.reloadSnapshot(RebuildReason::SearchSetMayChange, {});
    discardDropBatch(drop);
    failExternalImport(dropErrorDescription(error));
    try {
        std::rethrow_exception(error);
    } catch (...) {
        logCaught();
    }
}

QCoro::Task<ViewRequests::DropPlacement> ViewRequests::placePreparedDrop(std::weak_ptr<ViewRequests> weak,
                                                                         std::shared_ptr<PreparedDrop> drop)
{
    DropPlacement placement;
    QStringList looseCardIds;
    {
        const std::shared_ptr<ViewRequests> self = weak.lock();
        if (!self || !self->beginPlacingDrop(*drop, looseCardIds))
            co_return placement;
    }
    // What earlier folders placed stays when a later one fails.
    for (std::size_t index = 0; index < drop->folders.size(); ++index) {
        const PreparedDrop::Folder &folder = drop->folders.at(index);
        QStringList cardIds;
        QFuture<void> reloaded;
        {
            const std::shared_ptr<ViewRequests> self = weak.lock();
            if (!self || !self->placeDroppedFolder(*drop, qsizetype(index), cardIds))
                co_return placement;
            if (cardIds.isEmpty())
                continue;
            // The folder's group is made on the canvas that shows its cards, read off the GUI thread as a reload
            // is; nothing of the controller is held meanwhile.
            reloaded = self->m_host.reloadSnapshot(RebuildReason::SearchSetMayChange, {});
        }
        co_await reloaded;
        const std::shared_ptr<ViewRequests> self = weak.lock();
        if (!self)
            co_return placement;
        if (self->m_gate.orderChangeAvailability().isAvailable())
            self->m_host.groupDroppedCards(QSet<QString>(cardIds.cbegin(), cardIds.cend()), folder.name);
    }
    const std::shared_ptr<ViewRequests> self = weak.lock();
    if (!self)
        co_return placement;
    // The canvas shows the drop once the snapshot, read off the GUI thread, is in; the loose cards are offered for
    // relocation then.
    std::function<void()> then;
    if (!looseCardIds.isEmpty())
        then = [weak, looseCardIds] {
            if (const std::shared_ptr<ViewRequests> again = weak.lock())
                again->m_host.droppedCardsPlaced(looseCardIds);
        };
    placement.placed = true;
    placement.shown = self->m_host.reloadSnapshot(RebuildReason::SearchSetMayChange, std::move(then));
    co_return placement;
}

void ViewRequests::failExternalImport(const QString &detail)
{
    assertGuiThread();
    setExternalImportError(dropFailureMessage(detail));
}

void ViewRequests::prepareDroppedFiles(PreparedDrop &drop)
{
    try {
        drop.batch = drop.input.materialize(drop.destination, drop.policy);
        drop.materialized = true;
        // Files and folders in drop order; an item whose kind cannot be read fails the whole drop.
        QStringList files;
        QStringList folders;
        for (const QString &path : std::as_const(drop.batch.urls)) {
            const QFileInfo info(path);
            if (!info.exists())
                throw std::runtime_error("dropped item vanished: " + path.toStdString());
            (info.isDir() && !info.isSymLink() ? folders : files).append(path);
        }
        QHash<QString, QString> origins;
        for (auto it = drop.batch.origins.cbegin(); it != drop.batch.origins.cend(); ++it)
            origins.insert(it.key(), it.value());
        const FileRefStore store(drop.db, drop.sessionId);
        if (!files.isEmpty())
            drop.files = store.stageRecords(files, FileRefStore::ImportScope::FilesOnly, origins);
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const QString &folder = folders.at(i);
            PreparedDrop::Folder prepared;
            prepared.name = QFileInfo(QDir::cleanPath(folder)).fileName();
            const double step = drop.staggerFolders ? kDropFolderStagger * double(i) : 0;
            prepared.origin = drop.point + QPointF(step, step);
            const QStringList entries = CanvasFolderContents::topLevelFiles(folder);
            if (entries.isEmpty())
                continue; // nothing on its top level: no group
            // Copies remember the file of the same name in the folder they were copied from.
            QHash<QString, QString> entryOrigins;
            if (const auto source = origins.constFind(folder); source != origins.cend()) {
                for (const QString &entry : entries)
                    entryOrigins.insert(entry, *source + QLatin1Char('/') + QFileInfo(entry).fileName());
            }
            prepared.staged = store.stageRecords(entries, FileRefStore::ImportScope::FilesOnly, entryOrigins);
            drop.folders.push_back(std::move(prepared));
        }
    } catch (...) {
        logCaught();
        drop.error = std::current_exception();
    }
}

} // namespace zelvo
