#pragma once

#include "kit/vocabulary/kit_text_argument.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

#include <exception>

namespace zelvo {

/// The texts of the agent hand-off: the sheet's headings, buttons and hints, the prompt that travels with the
/// materials, the count of files, and the sentence the user reads for each failure. Each key stands for one Chinese
/// source text, the lookup key in the core catalogs and the text shown when no catalog has it. Placeholders ("%@" a
/// text, "%lld" a count) are filled under the context's locale; an argument is never read as a template.
class AgentContextCopy final
{
public:
    AgentContextCopy() = delete;

    enum class Key {
        // The flow
        fileCount,
        prompt,
        // Failures
        unavailableFile,
        unsupportedFile,
        emptySelection,
        invalidSelection,
        invalidTarget,
        linkTooLong,
        taskListUnavailable,
        applicationUnavailable,
        // The sheet
        continueIn,
        codexSubtitle,
        coworkSubtitle,
        repeatedFiles,
        repeatedFilesHelp,
        targetLabel,
        newTask,
        changeTarget,
        newTaskHint,
        existingTaskHint,
        storageNote,
        storageDisclosure,
        storageDetail,
        chooseTask,
        back,
        refreshTasks,
        searchPlaceholder,
        localTasks,
        noMatchingTasks,
        loadMore,
        draftKept,
        unnamedTask,
        preparingAndOpening,
        filesReady,
        openIncomplete,
        promptCopiedInstruction,
        checkInstruction,
        more,
        copyPrompt,
        showManifest,
        checkApplication,
        cancel,
        done,
        retry,
        backTo,
        prepareAndOpen,
        copyAndOpen,
        // The session window's alert
        errorAlertTitle,
        // The clipboard refused the prompt
        clipboardRefused,
    };
    using Context = KitTextContext;

    /// The keys in declaration order.
    static const QList<Key> &allKeys();
    /// The Chinese source text of a key: its lookup key.
    static const char *sourceText(Key key);

    /// The text of a key as the context looks it up, placeholders left as they are.
    static QString text(Key key, const Context &context = Context::current());
    /// The text of a key with its placeholders filled, each caller passing exactly what its placeholders name.
    static QString format(Key key, const QList<KitTextArgument> &arguments,
                          const Context &context = Context::current());

    /// The sentence the user reads for a failure of the hand-off: the case's own for an `AgentContextFailure` (the
    /// two file cases with the path filled in), the error's own description for anything else. Never fails.
    static QString error(const std::exception_ptr &error, const Context &context = Context::current());
};

} // namespace zelvo
