#pragma once

// What a model run reads of its space before it asks anything: the language its answers are to be written in and the
// space's name and description for the prompt. Blocking: call it on a worker.

#include "kit/base/canonical_language.h"

#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

class DatabaseQueue;

struct SpaceRunReads
{
    /// None when the language could not be read (logged): the run asks nothing.
    std::optional<CanonicalLanguage> anchor;
    QString spaceName;
    /// The space's description; none when it has none or the record could not be read (logged).
    std::optional<QString> intent;
};

/// The language anchor first; the record only when the anchor was read.
SpaceRunReads readSpaceForModelRun(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                   CanonicalLanguage interfaceAnchor);

} // namespace zelvo
