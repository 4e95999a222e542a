#pragma once

#include "kit/base/error.h"
#include "kit/dock/agent_context_draft.h"
#include "kit/dock/agent_context_materials.h"
#include "kit/dock/codex_context_task_list.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace zelvo {

class AppDockSystemPerforming;
class Preferences;

/// Whether the materials of one sheet were opened in the agent application. Shared by everything the sheet starts,
/// so that work finishing late still sees the sheet's own answer.
class AgentContextOpenSession
{
public:
    bool hasOpenedMaterials = false;
};

/// The clipboard refused the prompt.
class AgentContextClipboardError : public Error
{
public:
    AgentContextClipboardError();
};

/// What the hand-off sheet reaches outside itself. Empty members get the desktop's own.
struct AgentContextSheetEnvironment
{
    /// Where the record of prepared files is kept; `Preferences::standard()` when none.
    Preferences *defaults = nullptr;
    /// Finds the agent application and opens the link with it; `XdgAppDockSystem` when none. Called off the GUI
    /// thread.
    std::shared_ptr<const AppDockSystemPerforming> system;
    /// One page of the agent application's tasks; `CodexContextTaskList::load` when empty.
    std::function<QFuture<CodexContextTaskList::Page>(const QString &applicationURL,
                                                      const std::optional<QString> &cursor)>
        loadTaskPage;
    /// Puts the text on the clipboard as plain text; false when it was refused. The general clipboard when empty.
    std::function<bool(const QString &text)> writeClipboard;
    /// Shows the file selected in the file manager; `FileManagerReveal` when empty.
    std::function<void(const QString &path)> revealFile;
    /// Opens the settings window on the tab stored under "settings.selectedTab"; nothing when empty.
    std::function<void()> openSettings;
    /// The folder the hand-off folders go into; "Zelvo Materials" in the user's Documents when empty.
    QString materialsRoot;
};

/// The window-modal sheet in which the user hands a draft of files and groups to an agent application: it confirms
/// what goes and to which task (a new one, or for Codex one of the application's own, listed page by page), writes
/// the materials off the GUI thread, opens the application by its link (copying the prompt first for an existing
/// task) and shows a receipt from which the application can be opened again. The sheet cannot be closed while it
/// prepares or opens; closing it runs `dismiss`, which drops the draft.
class AgentContextSheet final : public QDialog
{
    Q_OBJECT

public:
    using Environment = AgentContextSheetEnvironment;
    using Page = CodexContextTaskList::Page;

    /// What the content shows, in the order it is decided.
    enum class Phase { Opening, Receipt, TaskPicker, Confirmation };

    /// The key of "agentContext.prepared.<client>.<target>", the record of the files prepared for that target.
    static QString preparedKey(AgentContextClient client, const AgentContextTarget &target);
    /// The task's name when it has a non-empty one, else "未命名任务".
    static QString taskTitle(const AgentContextTask &task);
    /// The last component of the task's folder, " · " and the first 8 characters of its upper-case id.
    static QString taskLocation(const AgentContextTask &task);
    /// The full folder, " · " and the full id: the tooltip of `taskLocation`.
    static QString taskLocationTooltip(const AgentContextTask &task);
    /// "Claude" for Cowork, "ChatGPT" for Codex.
    static QString applicationName(AgentContextClient client);

    AgentContextSheet(AgentContextDraft draft, std::function<void()> dismiss, Environment environment = {},
                      QWidget *parent = nullptr);
    ~AgentContextSheet() override;

    const AgentContextDraft &draft() const { return m_draft; }
    Phase phase() const;

    // State ----------------------------------------------------------------------------------------------------------
    const QList<AgentContextTask> &tasks() const { return m_tasks; }
    const std::optional<AgentContextTask> &selectedTask() const { return m_selectedTask; }
    bool isChoosingTask() const { return m_choosingTask; }
    const QString &search() const { return m_search; }
    const std::optional<QString> &nextCursor() const { return m_nextCursor; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &listError() const { return m_listError; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<AgentContextMaterials> &materials() const { return m_materials; }
    const std::optional<AgentContextTarget> &preparedTarget() const { return m_preparedTarget; }
    const QString &preparedPrompt() const { return m_preparedPrompt; }
    bool isPromptCopied() const { return m_promptCopied; }
    const AgentContextOpenSession &openSession() const { return *m_openSession; }

    // Derived values -------------------------------------------------------------------------------------------------
    AgentContextTarget target() const;
    QString countText() const;
    QString summaryTitle() const;
    /// The draft's files (duplicates counted) prepared before for the same client and target.
    int repeatedCount() const;
    QList<AgentContextTask> filteredTasks() const;

    // Operations (the controls call these) ---------------------------------------------------------------------------
    /// "更改" (Codex only): the task picker, loading the first page when none is loaded.
    void changeTarget();
    /// The picker's back button: the confirmation, the choice unchanged.
    void leaveTaskPicker();
    /// The picker's new-task row, or one of its task rows: that target, back to the confirmation.
    void chooseNewTask();
    void chooseTask(const AgentContextTask &task);
    void setSearch(const QString &search);
    /// Loads one page of tasks: from the start without a cursor (the list restarts), else the next one.
    void loadTasks(const std::optional<QString> &cursor);
    /// Prepares the materials for the current target and opens them; nothing while busy.
    void prepare();
    /// Opens the prepared materials again (retry, or back to the application); nothing while busy.
    void startOpen();
    /// Puts the prompt on the clipboard. Throws `AgentContextClipboardError` when the clipboard refuses it.
    void copyPrompt();
    /// "复制说明": `copyPrompt`, its failure shown.
    void copyPromptShowingFailure();
    /// Shows the manifest selected in the file manager; nothing before the materials exist.
    void revealMaterials();
    /// "检查应用": the settings window on its tool dock tab.
    void checkApplication();

    /// Closes the sheet unless it is busy; `dismiss` runs.
    void reject() override;

Q_SIGNALS:
    /// The state changed; the views follow on the next turn.
    void stateChanged();

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct PrepareOutcome;
    struct OpenOutcome;

    void notifyChanged();
    void cancelTaskLoad();
    void finishPreparation(const PrepareOutcome &outcome, const AgentContextTarget &target,
                           const KitTextContext &context);
    void recordPreparedFiles(const AgentContextTarget &target);
    void openPrepared();
    void finishOpening(const OpenOutcome &outcome);
    /// The prompt's template as the interface shows it, for filling off the GUI thread.
    static KitTextContext promptContext();
    static QString promptFor(const QString &manifestPath, const KitTextContext &context);
    void loadApplicationIcon();

    // Views (agent_context_sheet_views.cpp)
    void scheduleRefresh();
    void rebuild();
    QWidget *buildHeading();
    QWidget *buildConfirmation();
    QWidget *buildTaskPicker();
    QWidget *buildOpeningState();
    QWidget *buildReceipt();
    QWidget *buildFooter();
    QWidget *buildSummary();
    QWidget *buildTargetRow();
    QWidget *buildStorageNote();
    QWidget *buildTaskRow(const AgentContextTask &task);
    void rebuildTaskRows();
    void fitHeight();

    AgentContextDraft m_draft;
    std::function<void()> m_dismiss;
    Environment m_environment;

    QList<AgentContextTask> m_tasks;
    std::optional<AgentContextTask> m_selectedTask;
    bool m_choosingTask = false;
    QString m_search;
    std::optional<QString> m_nextCursor;
    bool m_loading = false;
    std::optional<QString> m_listError;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<AgentContextMaterials> m_materials;
    std::optional<AgentContextTarget> m_preparedTarget;
    QString m_preparedPrompt;
    bool m_promptCopied = false;
    std::shared_ptr<AgentContextOpenSession> m_openSession = std::make_shared<AgentContextOpenSession>();
    int m_historyRevision = 0;
    /// The task-page load that is current; a load it superseded drops its page.
    quint64 m_loadGeneration = 0;
    QPointer<QObject> m_loadWatcher;

    // View state
    bool m_refreshPending = false;
    bool m_summaryExpanded = false;
    bool m_storageExpanded = false;
    QPixmap m_applicationIcon;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_footer = nullptr;
    /// Kept across rebuilds; the sheet deletes it while no picker holds it.
    QPointer<QLineEdit> m_searchField;
    QVBoxLayout *m_taskRows = nullptr;
};

} // namespace zelvo
