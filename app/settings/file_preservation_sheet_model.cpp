/*
 * Lists the files that can be preserved and copies the selected ones, with reads and copies on a
 * one-thread pool and changes to the model's state on the GUI thread. A load brings in the
 * candidates or an error, and the visible rows are derived from them as indexes. A save hands the
 * selected visible files to a run that copies them one by one and reports each outcome back while
 * the model still exists. Selection and messages are kept by id, not by row, so filtering and
 * reloading do not mix them up.
 */
#include "app/settings/file_preservation_sheet_model.h"

#include "kit/apply/external_import_failure.h"
#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/coordinator/core/later_turn.h"
#include "kit/import/external_import_localization.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace zelvo {
namespace {

Q_LOGGING_CATEGORY(lcFilePreservation, "ai.zelvo.app.file-preservation")

/// One thread: the sheet's reads and copies run in the order they were asked for.
QThreadPool &filePreservationPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("file-preservation"), QThread::NormalPriority, 1);
    return pool;
}

/// What a worker hands back: the candidates, or the text of the failure.
struct PreservationLoadResult
{
    std::vector<FilePreservationStore::Candidate> candidates;
    // Set only when the read failed; the candidates are then empty.
    std::optional<QString> error;
};

void assertPreservationGuiThread(const QObject *object)
{
    Q_ASSERT_X(QThread::currentThread() == object->thread(), "FilePreservationSheetModel", "GUI thread only");
    // In release builds the assertion above drops out, and the parameter would otherwise be
    // reported as unused.
    Q_UNUSED(object);
}

} // namespace

/// The save run: not tied to the sheet, so that closing the window mid-run still saves the rest and still refreshes.
struct FilePreservationRun
{
    // Everything is passed by value, so the coroutine's frame owns the inputs and the list of
    // files for as long as it runs; only the sheet is held weakly.
    static QCoro::Task<void> run(QPointer<FilePreservationSheetModel> sheet, FilePreservationInputs inputs,
                                 std::vector<FileRefRecord> items)
    {
        // The next copy is queued once the last one has been reported. A failed file does not stop
        // those after it.
        for (const FileRefRecord &item : items) {
            // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
            const QFuture<std::optional<QString>> copying =
                runPooled(filePreservationPool(), [db = inputs.db, item, destination = inputs.destination,
                                                            policy = inputs.policy]() -> std::optional<QString> {
                    // Success is an empty optional, and a failure becomes text here on the worker.
                    // An exception let through would end the run early and leave the sheet busy,
                    // as finishRun would not be reached.
                    try {
                        FilePreservationStore(db).preserve(item, destination, policy);
                        return std::nullopt;
                    } catch (const ExternalImportFailure &failure) {
                        // A refusal by the import rules is logged as information, while other
                        // exceptions count as warnings. This handler must come first, or the more
                        // general one would take both.
                        qCInfo(lcFilePreservation) << "[FilePreservation] preserve refused:" << failure.what();
                        return FilePreservationSheetModel::describeFailure(failure);
                    } catch (const std::exception &error) {
                        qCWarning(lcFilePreservation) << "[FilePreservation] preserve error:" << error.what();
                        return FilePreservationSheetModel::describeFailure(error);
                    } catch (...) {
                        logCaughtException(lcFilePreservation(), "FilePreservation", QStringLiteral("preserve"));
                        return describeCaughtException();
                    }
                });
            const std::optional<QString> failure = co_await copying;
            if (sheet)
                sheet->finishItem(item.id, failure);
        }
        // Clears the busy state before the callback, so code run from there already finds the
        // sheet usable.
        if (sheet)
            sheet->finishRun();
        if (inputs.afterRun)
            inputs.afterRun();
        // Looked at once more because the callback is outside code and may have closed the sheet.
        // The signal comes last, after the callback has returned.
        if (sheet)
            Q_EMIT sheet->saveFinished();
    }
};

FilePreservationSheetModel::FilePreservationSheetModel(FilePreservationInputs inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs))
{
    Q_ASSERT(m_inputs.db);
}

FilePreservationSheetModel::~FilePreservationSheetModel() = default;

QString FilePreservationSheetModel::describeFailure(const std::exception &error)
{
    // The parameter is the base type, so callers can pass what they caught; an import failure is
    // recognised at run time and gets its localized description, anything else its own text.
    if (const auto *failure = dynamic_cast<const ExternalImportFailure *>(&error))
        return ExternalImportLocalization::description(failure->failureCase());
    return QString::fromUtf8(error.what());
}

void FilePreservationSheetModel::load()
{
    assertPreservationGuiThread(this);
    // The worker gets the database and the policy, not the model, so it can finish after the model
    // is gone.
    const QFuture<PreservationLoadResult> loading =
        runPooled(filePreservationPool(), [db = m_inputs.db, policy = m_inputs.policy] {
            PreservationLoadResult result;
            try {
                result.candidates = FilePreservationStore(db).candidates(policy);
            } catch (const std::exception &error) {
                qCWarning(lcFilePreservation) << "[FilePreservation] candidates error:" << error.what();
                result.error = describeFailure(error);
            } catch (...) {
                logCaughtException(lcFilePreservation(), "FilePreservation", QStringLiteral("candidates"));
                result.error = describeCaughtException();
            }
            return result;
        });
    // The answer is dropped once the sheet is gone; the read itself runs to its end.
    QCoro::Task<void> adopting = [](QPointer<FilePreservationSheetModel> guard,
                                    QFuture<PreservationLoadResult> loading) -> QCoro::Task<void> {
        // The guard and the future come in as parameters and not as captures: the lambda object is
        // destroyed at the end of its statement, while parameters live on in the coroutine's
        // frame.
        QCoro::Task<PreservationLoadResult> settled = settledOnLaterTurn(std::move(loading));
        PreservationLoadResult result = co_await settled;
        if (!guard)
            co_return;
        if (result.error)
            guard->adoptLoadError(*result.error);
        else
            guard->adoptCandidates(std::move(result.candidates));
    }(QPointer<FilePreservationSheetModel>(this), loading);
    QCoro::connect(std::move(adopting), this, [] {});
}

void FilePreservationSheetModel::adoptCandidates(std::vector<Candidate> candidates)
{
    m_candidates = std::move(candidates);
    m_indexById.clear();
    m_indexById.reserve(qsizetype(m_candidates.size()));
    // Maps each id to its place in m_candidates, not to its row among the visible ones; rowChanged
    // carries the same kind of index.
    for (int i = 0; i < int(m_candidates.size()); ++i)
        m_indexById.insert(m_candidates[size_t(i)].id(), i);
    m_error.reset();
    m_loaded = true;
    // The rows are derived before the signals go out, since a listener may read them at once.
    rebuildVisible();
    Q_EMIT rowsReset();
    Q_EMIT stateChanged();
}

// A failed load also counts as loaded: the list is empty, and m_error tells this apart from a load
// that found no files.
void FilePreservationSheetModel::adoptLoadError(const QString &error)
{
    m_candidates.clear();
    m_indexById.clear();
    m_error = error;
    m_loaded = true;
    rebuildVisible();
    Q_EMIT rowsReset();
    Q_EMIT stateChanged();
}

// Collects indexes into m_candidates in their original order. With four candidates and risks at 1
// and 3, the result is 1, 3 with the filter on and 0, 1, 2, 3 with it off.
void FilePreservationSheetModel::rebuildVisible()
{
    m_visible.clear();
    m_visible.reserve(m_candidates.size());
    for (int i = 0; i < int(m_candidates.size()); ++i) {
        if (!m_onlyRisk || m_candidates[size_t(i)].isRisk)
            m_visible.push_back(i);
    }
}

// The reference holds only until the next load replaces the list.
const FilePreservationSheetModel::Candidate &FilePreservationSheetModel::candidateAt(int candidateIndex) const
{
    Q_ASSERT(candidateIndex >= 0 && candidateIndex < int(m_candidates.size()));
    return m_candidates[size_t(candidateIndex)];
}

void FilePreservationSheetModel::setOnlyRisk(bool onlyRisk)
{
    assertPreservationGuiThread(this);
    if (onlyRisk == m_onlyRisk)
        return;
    m_onlyRisk = onlyRisk;
    rebuildVisible();
    // Hidden rows lose their selection; rows coming into view are not selected.
    QSet<QString> shown;
    shown.reserve(qsizetype(m_visible.size()));
    for (int index : m_visible)
        shown.insert(m_candidates[size_t(index)].id());
    const bool hadSelection = !m_selected.isEmpty();
    m_selected.intersect(shown);
    Q_EMIT rowsReset();
    // Hiding rows can only shrink the selection, so this fires just when the last selected file
    // was hidden. Going from two selected files to one is covered by rowsReset.
    if (hadSelection != !m_selected.isEmpty())
        Q_EMIT stateChanged();
}

// A row is closed to selection when its file is unreadable, while a run goes on, and once it was
// saved, which is told by its message. A row with a failure message stays open, so the file can be
// tried again.
bool FilePreservationSheetModel::isRowEnabled(int candidateIndex) const
{
    const Candidate &candidate = candidateAt(candidateIndex);
    if (!candidate.isReadable || m_busy)
        return false;
    return m_messages.value(candidate.id()) != ExternalImportLocalization::text(ExternalImportLocalization::Key::Saved);
}

// Returns false when the id is unknown or its row is disabled, and true when the wanted state
// holds afterwards, even if nothing changed. Selecting a first file sends both signals; a second
// one sends only rowChanged, as the selection was not empty before.
bool FilePreservationSheetModel::setSelected(const QString &id, bool on)
{
    assertPreservationGuiThread(this);
    const int index = indexOf(id);
    if (index < 0 || !isRowEnabled(index))
        return false;
    if (on == m_selected.contains(id))
        return true;
    const bool wasEmpty = m_selected.isEmpty();
    if (on)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    Q_EMIT rowChanged(index);
    if (wasEmpty != m_selected.isEmpty())
        Q_EMIT stateChanged();
    return true;
}

std::optional<QString> FilePreservationSheetModel::message(const QString &id) const
{
    const auto found = m_messages.constFind(id);
    if (found == m_messages.cend())
        return std::nullopt;
    return *found;
}

void FilePreservationSheetModel::save()
{
    assertPreservationGuiThread(this);
    if (m_busy)
        return;
    std::vector<FileRefRecord> items;
    // Walks the visible rows and not the selected set, so the files are copied in the order shown
    // and hidden ones are left out.
    for (int index : m_visible) {
        const Candidate &candidate = m_candidates[size_t(index)];
        if (candidate.isReadable && m_selected.contains(candidate.id()))
            items.push_back(candidate.reference);
    }
    // Must be set before the run starts: with no files to copy, the run reaches its end within the
    // call below and clears the flag there. It also turns a second save away and disables the rows
    // that rowsReset makes the view read again.
    m_busy = true;
    Q_EMIT stateChanged();
    Q_EMIT rowsReset();
    FilePreservationRun::run(QPointer<FilePreservationSheetModel>(this), m_inputs, std::move(items));
}

// A saved file leaves the selection, while a failed one stays selected and is taken up again by
// the next save. The new message replaces an earlier one for the same id.
void FilePreservationSheetModel::finishItem(const QString &id, const std::optional<QString> &failure)
{
    if (failure) {
        m_messages.insert(id, *failure);
    } else {
        m_messages.insert(id, ExternalImportLocalization::text(ExternalImportLocalization::Key::Saved));
        m_selected.remove(id);
    }
    const int index = indexOf(id);
    // A reload during the run may have dropped the file; its message is kept, but there is no row
    // to announce.
    if (index >= 0)
        Q_EMIT rowChanged(index);
}

void FilePreservationSheetModel::finishRun()
{
    // Cleared before the signals, because whether a row is enabled depends on this flag; all rows
    // change with it, hence the full reset.
    m_busy = false;
    Q_EMIT stateChanged();
    Q_EMIT rowsReset();
}

} // namespace zelvo
