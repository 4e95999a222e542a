#pragma once

#include <QList>
#include <QString>

namespace zelvo {

/// Names proposed for files, under review in the rename sheet. The rename subsystem extends it.
struct RenameProposal
{
    struct Entry
    {
        QString fileRefId;
        QString suggestedName;
        friend bool operator==(const Entry &, const Entry &) = default;
    };
    QList<Entry> entries;
    friend bool operator==(const RenameProposal &, const RenameProposal &) = default;
};

/// The final name resolved for one proposal entry.
struct RenameResolved
{
    QString finalName;
    friend bool operator==(const RenameResolved &, const RenameResolved &) = default;
};

} // namespace zelvo
