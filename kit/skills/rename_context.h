#pragma once

#include "kit/base/canonical_language.h"
#include "kit/skills/rename_item.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

class ModelProvider;

/// The input of one AI rename request.
struct RenameContext
{
    QString spaceName;
    /// Identifiers unique.
    QList<RenameItem> items;
    /// Not read by the AI rename, whose callers leave it absent.
    std::optional<QString> templateText;
    /// The text model; none when none is configured.
    std::shared_ptr<ModelProvider> provider;
    /// The language the model is asked to name in.
    CanonicalLanguage languageAnchor = CanonicalLanguage::ZhHans;
};

} // namespace zelvo
