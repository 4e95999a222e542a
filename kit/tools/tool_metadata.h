#pragma once

#include "kit/agent/json_schema.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace zelvo {

/// The kind of result a write tool yields.
enum class Effect {
    /// A canvas mutation, applied to the space's canvas.
    Canvas,
    /// A plan proposal of file-system changes (renames), shown for review.
    FsPlan,
    /// An imperative action that the space's coordinator performs.
    Imperative,
    /// A text message shown to the user; nothing changes.
    Message,
};

/// "canvas", "fsPlan", "imperative", "message".
QString effectRawValue(Effect effect);
std::optional<Effect> effectFromRawValue(QStringView text);

/// What a write tool looks like from outside: a fixed value per tool. The flags are read by the callers that run it
/// (the command pipeline, the command bar, the session coordinator); the tool itself checks none of them.
struct ToolMetadata
{
    /// The id the model writes in "toolId"; unique in the registry.
    QString id;
    /// A short Chinese name shown to the model next to the id and in the interface.
    QString displayName;
    /// Chinese: what the tool does, when to choose it and when another.
    QString summary;
    /// Always of type object.
    JSONSchema paramSchema = JSONSchema::object({}, {});
    Effect effect = Effect::Message;
    /// The tool may only run with the scope "wholeSpace".
    bool wholeSpaceOnly = false;
    /// With a current selection the tool must run on it.
    bool requiresCurrentSelectionWhenAvailable = false;
    /// Running the tool hands file content to the model service.
    bool sendsContentToProvider = false;
    /// The tool writes no generated text in the space's content language, so an unreadable language anchor does not
    /// stop it.
    bool languageAnchorExempt = false;
    /// The parameters name a block ("groupId") that the caller checks against the selected block.
    bool blockTargeted = false;

    /// The display name and summary shown to the user, in the interface language.
    QString presentationDisplayName() const;
    QString presentationSummary() const;

    friend bool operator==(const ToolMetadata &, const ToolMetadata &) = default;
};

} // namespace zelvo
