#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// A trash or an export that stopped with an error, or in which some files could not be trashed or copied. The
/// notices show it until the user dismisses it or the next transfer replaces it.
struct TransferFailure
{
    enum class Operation { Trash, Export };

    Operation operation = Operation::Trash;
    /// Files left untouched while the rest went through; 0 when the whole operation stopped.
    int failedCount = 0;
    /// What the user is told stopped the operation, in their language (the error itself is in the log); none when
    /// only some of its files failed.
    std::optional<QString> errorDescription;

    friend bool operator==(const TransferFailure &, const TransferFailure &) = default;
};

/// "trash", "export".
QString transferOperationRawValue(TransferFailure::Operation operation);

} // namespace zelvo
