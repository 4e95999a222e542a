/*
 * Drives the hand-off of a draft of files to an AI application, from confirming the target to the
 * receipt. prepare builds the materials on a worker, and finishPreparation records the files and
 * goes straight on to openPrepared, which launches the application on a worker and ends in
 * finishOpening. The state lives in members such as m_busy, m_materials and m_choosingTask, from
 * which phase derives the page to show. Methods change these members first and then call
 * notifyChanged, which schedules the refresh. Task pages load on the side, and a generation number
 * discards answers that come too late.
 */
#include "app/dock/agent_context_sheet.h"

#include "app/dock/agent_context_copy.h"
#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/core/file_manager_reveal.h"
#include "kit/coordinator/core/run_off_gui_thread.h"
#include "kit/coordinator/core/agent_dock_identity.h"
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/agent_context_log.h"
#include "kit/dock/app_dock_system_performing.h"
#include "kit/dock/xdg_app_dock_system.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QHideEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <exception>

namespace zelvo {

namespace {

// The word becomes part of a stored preference key, so changing it would orphan the records of
// files prepared earlier.
QString agentSheetClientWord(AgentContextClient client)
{
    return client == AgentContextClient::Cowork ? QStringLiteral("cowork") : QStringLiteral("codex");
}

QString agentSheetTaskIdUpper(const AgentContextTask &task)
{
    return task.id.toString(QUuid::WithoutBraces).toUpper();
}

/// The real desktop for every member left empty.
AgentContextSheetEnvironment agentSheetCompleted(AgentContextSheetEnvironment environment)
{
    // Each member is tested on its own, so a caller can replace the clipboard alone and keep the
    // rest real. openSettings gets no default here, which is why checkApplication tests it before
    // the call.
    if (!environment.defaults)
        environment.defaults = &Preferences::standard();
    // Shared ownership lets the worker in openPrepared hold its own reference, independent of the
    // sheet's lifetime.
    if (!environment.system)
        environment.system = std::make_shared<XdgAppDockSystem>();
    if (!environment.loadTaskPage)
        environment.loadTaskPage = &CodexContextTaskList::load;
    if (!environment.writeClipboard)
        // The desktop's clipboard takes every text; the answer exists for the fakes of tests.
        environment.writeClipboard = [](const QString &text) {
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(text);
            return true;
        };
    if (!environment.revealFile)
        environment.revealFile = [](const QString &path) { FileManagerReveal().reveal({path}); };
    if (environment.materialsRoot.isEmpty())
        environment.materialsRoot = AgentContextMaterials::defaultDirectory();
    return environment;
}

} // namespace

// Stands for a writeClipboard that answered false. The sentence is looked up when the error is
// created, in the context current at that moment.
AgentContextClipboardError::AgentContextClipboardError()
    : Error(AgentContextCopy::text(AgentContextCopy::Key::clipboardRefused))
{
}

/// What preparing on the worker gave: the materials, or why there are none.
struct AgentContextSheet::PrepareOutcome
{
    // Stays empty when the preparation throws, because the assignment is never reached;
    // finishPreparation tests this member and reads the failure only then.
    std::optional<AgentContextMaterials> materials;
    std::exception_ptr failure;
};

/// What opening on the worker gave: nothing when it succeeded.
struct AgentContextSheet::OpenOutcome
{
    // Set for a failed clipboard write or link as well, since openPrepared reports those through
    // the same finishOpening.
    std::exception_ptr failure;
};

QString AgentContextSheet::preparedKey(AgentContextClient client, const AgentContextTarget &target)
{
    // Client and target are both part of the key, so a file prepared for one task does not count
    // as repeated for another.
    return QStringLiteral("agentContext.prepared.") + agentSheetClientWord(client) + u'.' + target.historyKey();
}

QString AgentContextSheet::taskTitle(const AgentContextTask &task)
{
    // A missing name and an empty one are treated alike, so a row never ends up without a title.
    if (task.name && !task.name->isEmpty())
        return *task.name;
    return AgentContextCopy::text(AgentContextCopy::Key::unnamedTask);
}

QString AgentContextSheet::taskLocation(const AgentContextTask &task)
{
    // A task in /work/site whose id starts with 1a2b3c4d reads "site · 1A2B3C4D"; the tool tip has
    // the whole directory and id.
    return QFileInfo(task.directory).fileName() + QStringLiteral(" · ") + agentSheetTaskIdUpper(task).left(8);
}

QString AgentContextSheet::taskLocationTooltip(const AgentContextTask &task)
{
    return task.directory + QStringLiteral(" · ") + agentSheetTaskIdUpper(task);
}

QString AgentContextSheet::applicationName(AgentContextClient client)
{
    return client == AgentContextClient::Cowork ? QStringLiteral("Claude") : QStringLiteral("ChatGPT");
}

AgentContextSheet::AgentContextSheet(AgentContextDraft draft, std::function<void()> dismiss, Environment environment,
                                     QWidget *parent)
    : QDialog(parent)
    , m_draft(std::move(draft))
    , m_dismiss(std::move(dismiss))
    , m_environment(agentSheetCompleted(std::move(environment)))
{
    setWindowModality(Qt::WindowModal);
    setModal(true);
    setObjectName(QStringLiteral("agentContextSheet"));
    // Connected before anything can emit, so the first change already leads to a refresh.
    connect(this, &AgentContextSheet::stateChanged, this, &AgentContextSheet::scheduleRefresh);
    rebuild();
    loadApplicationIcon();
}

AgentContextSheet::~AgentContextSheet()
{
    cancelTaskLoad();
    // A search field without a parent is missed by Qt's cleanup of children, so it is deleted
    // here; with a parent, that parent deletes it.
    if (m_searchField && !m_searchField->parent())
        delete m_searchField;
}

AgentContextSheet::Phase AgentContextSheet::phase() const
{
    // The order of the tests matters. Opening again from the receipt has both m_busy and
    // m_materials set and must show Opening, and materials that exist win over a picker left open.
    // Preparing counts as Opening too.
    if (m_busy)
        return Phase::Opening;
    if (m_materials)
        return Phase::Receipt;
    return m_choosingTask ? Phase::TaskPicker : Phase::Confirmation;
}

void AgentContextSheet::notifyChanged()
{
    Q_EMIT stateChanged();
}

// Derived values ---------------------------------------------------------------------------------------------------

AgentContextTarget AgentContextSheet::target() const
{
    return m_selectedTask ? AgentContextTarget::existingTask(*m_selectedTask) : AgentContextTarget::newTask();
}

QString AgentContextSheet::countText() const
{
    return AgentContextCopy::format(AgentContextCopy::Key::fileCount, {qint64(m_draft.files.size())});
}

QString AgentContextSheet::summaryTitle() const
{
    // The first group without a parent names the whole selection. Without one, a single file gives
    // its file name, and zero or several files give the count.
    for (const AgentContextDraft::Group &group : m_draft.groups) {
        if (!group.parentID)
            return group.name;
    }
    if (m_draft.files.size() == 1)
        return QFileInfo(m_draft.files.front().reference.currentPath).fileName();
    return countText();
}

int AgentContextSheet::repeatedCount() const
{
    // Follows each preparation: the record it reads was just written.
    (void)m_historyRevision;
    // Reads the record of the current target, so choosing another task changes the number. With a
    // and b stored and b and c in the draft the result is 1; a missing record gives 0.
    const QStringList stored = m_environment.defaults->value(preparedKey(m_draft.client, target())).toStringList();
    const QSet<QString> prepared(stored.begin(), stored.end());
    return int(std::count_if(m_draft.files.begin(), m_draft.files.end(), [&](const AgentContextDraft::File &file) {
        return prepared.contains(file.reference.id);
    }));
}

QList<AgentContextTask> AgentContextSheet::filteredTasks() const
{
    // Searches only the pages loaded so far; tasks behind m_nextCursor are not found until they
    // are loaded.
    if (m_search.isEmpty())
        return m_tasks;
    QList<AgentContextTask> matching;
    for (const AgentContextTask &task : m_tasks) {
        if (task.name.value_or(QString()).contains(m_search, Qt::CaseInsensitive)
            || task.directory.contains(m_search, Qt::CaseInsensitive)
            || agentSheetTaskIdUpper(task).contains(m_search, Qt::CaseInsensitive))
            matching.append(task);
    }
    return matching;
}

// Choosing the target ----------------------------------------------------------------------------------------------

void AgentContextSheet::changeTarget()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Only Codex offers a choice of task, and the target is fixed once preparing has begun,
    // because the materials and the history record are made for it.
    if (m_draft.client != AgentContextClient::Codex || m_busy || m_materials)
        return;
    m_choosingTask = true;
    notifyChanged();
    // Tasks from an earlier visit are shown again without a new load. An empty list, also after a
    // failed first load, asks for the first page.
    if (m_tasks.isEmpty())
        loadTasks(std::nullopt);
}

void AgentContextSheet::leaveTaskPicker()
{
    // Goes back without touching m_selectedTask, so the earlier choice still holds.
    m_choosingTask = false;
    notifyChanged();
}

void AgentContextSheet::chooseNewTask()
{
    m_selectedTask.reset();
    m_choosingTask = false;
    notifyChanged();
}

void AgentContextSheet::chooseTask(const AgentContextTask &task)
{
    // The sheet keeps its own copy, so the choice survives loadTasks clearing m_tasks.
    m_selectedTask = task;
    m_choosingTask = false;
    notifyChanged();
}

void AgentContextSheet::setSearch(const QString &search)
{
    // An unchanged text ends here, so the rows are not rebuilt for nothing.
    if (search == m_search)
        return;
    m_search = search;
    rebuildTaskRows();
    notifyChanged();
}

// Loading a task page ----------------------------------------------------------------------------------------------

void AgentContextSheet::cancelTaskLoad()
{
    // Raised even when no watcher exists, so a finished handler that still runs before its watcher
    // is deleted finds its number outdated. The load itself is not stopped; only its answer is
    // ignored.
    ++m_loadGeneration;
    if (m_loadWatcher)
        m_loadWatcher->deleteLater();
    m_loadWatcher = nullptr;
}

void AgentContextSheet::loadTasks(const std::optional<QString> &cursor)
{
    Q_ASSERT(QThread::currentThread() == thread());
    cancelTaskLoad();
    // No cursor means the first page, so the list starts afresh; with a cursor the new page is
    // appended to what is there.
    if (!cursor) {
        m_tasks.clear();
        m_nextCursor.reset();
    }
    m_loading = true;
    m_listError.reset();
    // Taken after cancelTaskLoad has raised it. If this load holds 5 and another one starts, the
    // member becomes 6 and this load's answer is dropped.
    const quint64 generation = m_loadGeneration;
    auto *watcher = new QFutureWatcher<Page>(this);
    m_loadWatcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A superseded or cancelled load drops its page and its failure alike.
        if (generation != m_loadGeneration)
            return;
        m_loadWatcher = nullptr;
        try {
            // result() throws again what the load threw, so the handlers below also receive
            // failures from the worker.
            const Page page = watcher->future().result();
            // Pages can overlap when the list shifts between two requests: with A and B listed, a
            // page of B and C adds only C. The set also catches a duplicate within one page.
            QSet<QUuid> listed;
            for (const AgentContextTask &task : std::as_const(m_tasks))
                listed.insert(task.id);
            for (const AgentContextTask &task : page.tasks) {
                if (!listed.contains(task.id)) {
                    listed.insert(task.id);
                    m_tasks.append(task);
                }
            }
            // Reached only when the page arrived, so a failed request for more keeps the old
            // cursor for another try.
            m_nextCursor = page.nextCursor;
        } catch (const AgentContextFailure &) {
            m_listError = AgentContextCopy::error(std::current_exception());
        } catch (...) {
            // An unexpected exception goes to the log with its details, while the user reads the
            // general sentence about the task list.
            logCaughtException(lcAgentContext(), "AgentContextSheet", QStringLiteral("loading a task page"));
            m_listError = AgentContextCopy::error(
                std::make_exception_ptr(AgentContextFailure(AgentContextFailure::Case::TaskListUnavailable)));
        }
        m_loading = false;
        notifyChanged();
    });
    // The future is set after the connection, so the finished signal of a load that ends at once
    // is not missed.
    watcher->setFuture(m_environment.loadTaskPage(m_draft.applicationURL, cursor));
    notifyChanged();
}

// Preparing --------------------------------------------------------------------------------------------------------

KitTextContext AgentContextSheet::promptContext()
{
    // Looked up here, on the GUI thread; the worker only fills the template in.
    const KitTextContext current = KitTextContext::current();
    const QString promptTemplate = current.text(AgentContextCopy::sourceText(AgentContextCopy::Key::prompt));
    // This lookup ignores the key and count it is given and answers with the prompt template each
    // time, so the context fits the prompt key alone.
    return KitTextContext{current.locale,
                          [promptTemplate](const char *, std::optional<qint64>) { return promptTemplate; }};
}

QString AgentContextSheet::promptFor(const QString &manifestPath, const KitTextContext &context)
{
    return AgentContextCopy::format(AgentContextCopy::Key::prompt, {manifestPath}, context);
}

void AgentContextSheet::prepare()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Materials are prepared once per sheet; only a failed preparation, which leaves m_materials
    // empty, can be repeated.
    if (m_busy || m_materials)
        return;
    // Fixed before the work starts and passed along, so the materials, the history record and the
    // link refer to the same target.
    const AgentContextTarget taken = target();
    // Set before the worker starts: it blocks a second prepare and keeps the sheet from being
    // closed until the answer is in.
    m_busy = true;
    m_error.reset();
    notifyChanged();
    // The link check with the prompt runs inside the preparation, so a folder whose link cannot be built is
    // removed before the answer comes back.
    const KitTextContext context = promptContext();
    runOffGuiThread(
        this, NamedPools::userInitiated(),
        [draft = m_draft, taken, root = m_environment.materialsRoot, context] {
            PrepareOutcome outcome;
            try {
                outcome.materials
                    = AgentContextMaterials::prepare(draft, taken, root, [&context](const QString &manifestPath) {
                          return promptFor(manifestPath, context);
                      });
            } catch (const AgentContextFailure &) {
                outcome.failure = std::current_exception();
            } catch (...) {
                logCaughtException(lcAgentContext(), "AgentContextSheet", QStringLiteral("preparing the materials"));
                outcome.failure = std::current_exception();
            }
            return outcome;
        },
        [this, taken, context](const PrepareOutcome &outcome) { finishPreparation(outcome, taken, context); });
}

void AgentContextSheet::finishPreparation(const PrepareOutcome &outcome, const AgentContextTarget &target,
                                          const KitTextContext &context)
{
    // Clearing m_busy brings back the confirmation with the error set, from where prepare can run
    // again.
    if (!outcome.materials) {
        m_error = AgentContextCopy::error(outcome.failure);
        m_busy = false;
        notifyChanged();
        return;
    }
    m_materials = outcome.materials;
    m_preparedTarget = target;
    // Built with the context the link check used, so the prompt that is copied or linked is the
    // text that was checked.
    m_preparedPrompt = promptFor(m_materials->manifestURL, context);
    // Written before the application opens: the files count as prepared even when the opening fails.
    recordPreparedFiles(target);
    ++m_historyRevision;
    // m_busy is still set from prepare, so startOpen would return at once; openPrepared has no
    // such guard.
    openPrepared();
}

void AgentContextSheet::recordPreparedFiles(const AgentContextTarget &target)
{
    const QString key = preparedKey(m_draft.client, target);
    const QStringList stored = m_environment.defaults->value(key).toStringList();
    // New ids are merged into the stored ones: b on record and a and b in the draft give a and b.
    // A QSet has no fixed order, so the list is sorted before it is written.
    QSet<QString> ids(stored.begin(), stored.end());
    for (const AgentContextDraft::File &file : std::as_const(m_draft.files))
        ids.insert(file.reference.id);
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    m_environment.defaults->setValue(key, sorted);
}

// Opening ----------------------------------------------------------------------------------------------------------

void AgentContextSheet::startOpen()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Entry for opening again from the receipt; it needs finished materials and no work in
    // progress.
    if (m_busy || !m_materials)
        return;
    openPrepared();
}

void AgentContextSheet::openPrepared()
{
    if (!m_materials || !m_preparedTarget)
        return;
    m_busy = true;
    m_error.reset();
    // Read once, so the clipboard step and the worker decide by the same answer.
    const bool opened = m_openSession->hasOpenedMaterials;
    QString link;
    try {
        // An existing task gets the prompt through the clipboard, once, before its first opening; a new task's link
        // carries it (Codex) or the files themselves (Cowork).
        if (!m_preparedTarget->isNewTask() && !m_promptCopied && !opened)
            copyPrompt();
        link = m_materials->link(m_draft.client, *m_preparedTarget, m_preparedPrompt);
    } catch (...) {
        // A refused clipboard or a failed link ends before the worker starts; finishOpening still
        // has to run, since it clears m_busy.
        finishOpening({std::current_exception()});
        return;
    }
    notifyChanged();
    const QString bundleIdentifier = agentContextClientBundleIdentifier(m_draft.client);
    runOffGuiThread(
        this, NamedPools::userInitiated(),
        [system = m_environment.system, bundleIdentifier, lastKnownPath = m_draft.applicationURL, link, opened] {
            OpenOutcome outcome;
            try {
                // Under the client's identifier, or the names its desktop entry is installed by.
                const std::optional<AppDockResolvedApplication> application
                    = findDockApplication(*system, bundleIdentifier, lastKnownPath);
                if (!application)
                    throw AgentContextFailure(AgentContextFailure::Case::ApplicationUnavailable);
                // After one opening succeeded the application is only brought forward: the link would start
                // another task.
                const bool issued = opened
                    ? system->activateApplication(application->applicationURL)
                    : system->open({QUrl::fromEncoded(link.toUtf8(), QUrl::StrictMode)}, application->applicationURL);
                // Both calls answer false on failure, which is turned into the same error as an
                // application that was not found.
                if (!issued)
                    throw AgentContextFailure(AgentContextFailure::Case::ApplicationUnavailable);
            } catch (const AgentContextFailure &) {
                outcome.failure = std::current_exception();
            } catch (...) {
                logCaughtException(lcAgentContext(), "AgentContextSheet", QStringLiteral("opening the application"));
                outcome.failure = std::current_exception();
            }
            return outcome;
        },
        [this](const OpenOutcome &outcome) { finishOpening(outcome); });
}

void AgentContextSheet::finishOpening(const OpenOutcome &outcome)
{
    // A failure keeps m_materials, so the receipt shows the error and startOpen can try again.
    // After a success the next opening only activates the application.
    if (outcome.failure)
        m_error = AgentContextCopy::error(outcome.failure);
    else
        m_openSession->hasOpenedMaterials = true;
    m_busy = false;
    notifyChanged();
}

void AgentContextSheet::copyPrompt()
{
    // Throws before m_promptCopied is set, so the next opening of an existing task tries the copy
    // again.
    if (!m_environment.writeClipboard(m_preparedPrompt))
        throw AgentContextClipboardError();
    m_promptCopied = true;
    notifyChanged();
}

void AgentContextSheet::copyPromptShowingFailure()
{
    // Here no caller reports the failure, unlike in openPrepared, so it is caught and shown as the
    // sheet's error.
    try {
        copyPrompt();
    } catch (const AgentContextClipboardError &) {
        m_error = AgentContextCopy::error(std::current_exception());
        notifyChanged();
    }
}

void AgentContextSheet::revealMaterials()
{
    if (m_materials)
        m_environment.revealFile(m_materials->manifestURL);
}

void AgentContextSheet::checkApplication()
{
    // Stored before the settings open, so the wanted tab is already on record when they appear.
    m_environment.defaults->setValue(QStringLiteral("settings.selectedTab"), QStringLiteral("toolDock"));
    if (m_environment.openSettings)
        m_environment.openSettings();
}

// Closing ----------------------------------------------------------------------------------------------------------

void AgentContextSheet::reject()
{
    // Preparing and opening cannot be interrupted, so the sheet stays until they end.
    if (m_busy)
        return;
    cancelTaskLoad();
    QDialog::reject();
    // Called last, after the load is dropped and the dialog is closed; the sheet uses no member
    // after it.
    if (m_dismiss)
        m_dismiss();
}

void AgentContextSheet::closeEvent(QCloseEvent *event)
{
    // The base class handles a close by calling reject, so closing an idle sheet by its window
    // frame runs m_dismiss too.
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void AgentContextSheet::hideEvent(QHideEvent *event)
{
    // Leaving the screen drops a load still running; a window minimised for a while keeps it.
    if (!event->spontaneous())
        cancelTaskLoad();
    QDialog::hideEvent(event);
}

} // namespace zelvo
