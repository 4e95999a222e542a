#pragma once

#include <QList>
#include <QString>

namespace zelvo {

/// The texts that speak about several cards of one file.
class CardReferenceLocalization final
{
public:
    CardReferenceLocalization() = delete;

    enum class Key { Multiple, Copy, Remove, Ambiguous, AllInScopeMultiple, Loose };

    /// The keys in declaration order.
    static const QList<Key> &allKeys();
    /// The Chinese source text of a key: its lookup key.
    static const char *sourceText(Key key);

    /// Hover help of a card whose file has more than one card in the current space.
    static QString multiple();
    /// History label of copying cards as references.
    static QString copy();
    /// History label of removing one card reference.
    static QString remove();
    /// A proposal, slot assignment or subdivision names a file with several cards and none of them is selected.
    static QString ambiguous();
    /// Smart organize found only files with several cards in its scope and organized nothing.
    static QString allInScopeMultiple();
    /// Location text of a card that belongs to no group.
    static QString loose();

private:
    static QString localized(Key key);
};

} // namespace zelvo
