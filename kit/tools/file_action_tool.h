#pragma once

#include "kit/tools/imperative_action.h"
#include "kit/tools/tool.h"

#include <QString>

#include <optional>

namespace zelvo {

/// The file-action tool ("file-action"): opens, previews or reveals files of its scope without changing them. It only
/// decides which files and in which order; the open space's coordinator carries the action out. The query orders the
/// scope and never widens or narrows it; `singular` keeps the first file of that order.
class FileActionTool final : public Tool
{
public:
    struct Params
    {
        FileActionVerb action = FileActionVerb::Open;
        bool singular = false;
        std::optional<QString> query;

        /// After the known-key check: "action" ("open", "preview", "reveal") and "singular" (a boolean) are required,
        /// "query" is a string when given. Failures are `StrictJsonError`.
        static Params decode(const ToolParams &params);
    };

    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// `fileAction` of the scope's ids: ranked by a usable query, otherwise in the order of the context's facts with
    /// ids without facts after them in ascending order. A scope of two or more files from a predicate, or from the whole
    /// space when one file is asked for, needs a query that is not blank.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
