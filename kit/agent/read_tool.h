#pragma once

#include "kit/agent/json_schema.h"
#include "kit/agent/tool_params.h"

#include <QSet>
#include <QString>

namespace zelvo {

struct ReadContext;

/// How a read tool presents itself in the prompt's tool menu.
struct ReadToolMetadata
{
    /// The id the model writes ("list_groups").
    QString id;
    QString displayName;
    /// The one-line description shown to the model.
    QString summary;
    JSONSchema paramSchema;
    /// Whether the tool's answer carries file content to the model provider.
    bool sendsContentToProvider = false;

    /// The display name and summary shown to the user, in the interface language.
    QString presentationDisplayName() const;
    QString presentationSummary() const;

    friend bool operator==(const ReadToolMetadata &, const ReadToolMetadata &) = default;
};

/// One read call's answer to the model, and the files whose match its predicate could not decide.
struct ReadToolResult
{
    QString text;
    QSet<QString> undeterminedRefIds;

    friend bool operator==(const ReadToolResult &, const ReadToolResult &) = default;
};

/// A tool the model may call during its turns to look at the space. It changes nothing and answers from the run's
/// read context alone, in fixed Chinese line formats. Implementations hold no state; any thread may call them.
class ReadTool
{
public:
    virtual ~ReadTool();

    virtual const ReadToolMetadata &metadata() const = 0;
    /// The answer text. Parameter errors are `StrictJsonError`s (the loop asks the model to repair them).
    virtual QString run(const ToolParams &params, const ReadContext &context) const = 0;
    /// By default the text of `run` with nothing undetermined.
    virtual ReadToolResult result(const ToolParams &params, const ReadContext &context) const;
    /// Whether this call sends file content to the provider; never fails. By default the metadata's flag.
    virtual bool sendsContent(const ToolParams &params) const;
    /// The files whose content the call's text disclosed; empty by default.
    virtual QSet<QString> disclosedRefIds(const ToolParams &params, const QString &text) const;
};

} // namespace zelvo
