/*
 * Converts canvas operation kinds to text names and back through one table, where a kind's numeric
 * value is its row. Writing a name and hashing index the table directly, while reading a name
 * scans it and turns the matching row back into a kind. The list of kinds is built from the same
 * rows, so the table and the enum must keep the same order.
 */
#include "kit/vocabulary/canvas_operation_kind.h"

#include <QHashFunctions>

#include <array>

namespace zelvo {
namespace {

constexpr std::array<const char *, 30> kRawValues{
    "createGroup",
    "createFile",
    "renameGroup",
    "dissolveGroup",
    "removeGroup",
    "moveCards",
    "copyReferences",
    "removeCards",
    "moveCardsToShelf",
    "copyCardsToShelf",
    "moveShelfItemsToCanvas",
    "copyShelfItemsToCanvas",
    "copyCardsToSpace",
    "moveCardsToSpace",
    "alignCards",
    "moveGroups",
    "arrangeGroup",
    "resizeGroup",
    "toggleCollapse",
    "stowGroups",
    "setGroupDest",
    "setGroupAction",
    "acceptSuggestions",
    "organize",
    "partition",
    "subdivide",
    "togglePreview",
    "createAssociation",
    "editAssociation",
    "removeAssociation",
};
// Compares the count only; two swapped names would still compile, so a new kind needs its name at
// the matching position.
static_assert(kRawValues.size() == size_t(CanvasOperationKind::RemoveAssociation) + 1);

} // namespace

const QList<CanvasOperationKind> &allCanvasOperationKinds()
{
    static const QList<CanvasOperationKind> kinds = [] {
        QList<CanvasOperationKind> all;
        for (size_t i = 0; i < kRawValues.size(); ++i)
            all.append(CanvasOperationKind(i));
        return all;
    }();
    return kinds;
}

QString canvasOperationKindRawValue(CanvasOperationKind kind)
{
    // `at` throws `std::out_of_range` for a number cast to the enum from outside the table.
    return QString::fromLatin1(kRawValues.at(size_t(kind)));
}

std::optional<CanvasOperationKind> canvasOperationKindFromRawValue(QStringView text)
{
    // "moveCards" matches at index 5 and gives MoveCards; empty text matches no row.
    for (size_t i = 0; i < kRawValues.size(); ++i) {
        if (text == QLatin1String(kRawValues[i]))
            return CanvasOperationKind(i);
    }
    return std::nullopt;
}

size_t qHash(CanvasOperationKind kind, size_t seed)
{
    return qHash(QLatin1String(kRawValues.at(size_t(kind))), seed);
}

} // namespace zelvo
