#pragma once

#include "kit/apply/external_import_failure.h"

#include <QList>
#include <QString>

namespace zelvo {

/// The texts of the import feature: the notices while dropped files are saved, the import settings and the review
/// of files at risk.
class ExternalImportLocalization final
{
public:
    ExternalImportLocalization() = delete;

    enum class Key {
        Saving,
        Failed,
        Dismiss,
        Section,
        Explanation,
        Location,
        Choose,
        Reveal,
        Check,
        LocationHint,
        ReviewTitle,
        ReviewHint,
        OnlyRisk,
        Save,
        Missing,
        Saved,
        Empty,
        TemporaryDestination,
        Changed,
        Unsupported,
        Busy,
    };

    /// The keys in declaration order.
    static const QList<Key> &allKeys();
    /// The Chinese source text of a key: its lookup key.
    static const char *sourceText(Key key);
    /// The text shown for a key in the current language.
    static QString text(Key key);

    /// What the user is told about a failure.
    static QString description(ExternalImportFailure::Case failureCase);
};

} // namespace zelvo
