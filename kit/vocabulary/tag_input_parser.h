#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace zelvo {

/// Turns what the user types into a file's tag field into the new tags to add.
class TagInputParser final
{
public:
    TagInputParser() = delete;

    /// Splits at "," "，" "、" ";" "；" and line breaks, trims each piece, and keeps the non-empty pieces that are
    /// neither in `excluding` nor repeated, in the order typed. Tags compare exactly (case and width matter).
    static QStringList parse(const QString &text, const QSet<QString> &excluding);
};

} // namespace zelvo
