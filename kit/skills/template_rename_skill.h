#pragma once

#include "kit/base/canonical_language.h"
#include "kit/skills/rename_item.h"
#include "kit/skills/rename_proposal.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// Renames a batch of files by a template such as "{name}_{n:03}": plain text with placeholders in braces, filled
/// in per file. Pure functions, no model. `index` is an item's 0-based position in the batch; its counter is
/// `index + 1`.
class TemplateRenameSkill final
{
public:
    TemplateRenameSkill() = delete;

    /// Entries and skipped files of the whole batch, each in item order; skipped items use up their number too.
    static RenameProposal proposal(const QString &templateText, const QList<RenameItem> &items,
                                   CanonicalLanguage anchor);
    /// The name `proposal` would give the item at `index`; none where it would skip the item.
    static std::optional<QString> previewName(const QString &templateText, const RenameItem &item, qsizetype index,
                                              CanonicalLanguage anchor);
    /// The template with every token replaced; none as soon as one token has no value.
    static std::optional<QString> render(const QString &templateText, const RenameItem &item, qsizetype index,
                                         CanonicalLanguage anchor);
    /// The value of one token, braces included; an unknown token is its own value.
    static std::optional<QString> resolveToken(const QString &token, const RenameItem &item, qsizetype index,
                                               CanonicalLanguage anchor);
    /// The counter `n` zero-padded for a "{n:0k}" token; none for any other token or a width that does not parse.
    static std::optional<QString> sequenceWidthValue(const QString &token, qsizetype n);
    /// "yyyy-mm-dd" of a time in nanoseconds since 1970, in UTC; empty for none.
    static QString dateString(std::optional<qint64> mtimeNanoseconds);
    /// `name` with "." and `ext` appended unless `ext` is empty or already the name's extension (ignoring case).
    static QString ensureExtension(const QString &name, const std::optional<QString> &ext);

    /// The widest counter padding honoured; a wider one is taken as a width that does not parse.
    static constexpr int maximumSequenceWidth = 255;
};

} // namespace zelvo
