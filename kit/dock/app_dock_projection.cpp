/*
 * Groups canvas files by the application that opens them and merges the groups with the pins into
 * the dock's lists. Both `make` overloads fill a `DockProjectionAggregates`, one file at a time or
 * one shared entry at a time, and then call `dockProjectionPresentation`, which builds the pinned
 * items, next the dynamic ones, and cuts both at their limits. Groups keep the order in which
 * `join` first met them, so the shared form sorts its entries before joining to match the
 * one-by-one form. All state sits in locals of one call.
 */
#include "kit/dock/app_dock_projection.h"

#include "kit/canvas_model/text_order.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zelvo {

namespace {

// One application with its files. `application` may be replaced by another copy while files join,
// but the bundle identifier stays the same, so the index entry that leads here remains right.
struct DockProjectionAggregate
{
    QStringList fileRefIds;
    AppDockResolvedApplication application;
};

/// Which copy of an application represents its item: the smaller name-then-path key, in code-point order of the
/// composed texts, whatever the order the files came in.
QString dockProjectionRepresentativeKey(const AppDockResolvedApplication &application)
{
    // The null character sorts below all others, so a name comes before any longer name that
    // starts with it. Without it the path's "/" would take part: "App/x" would sort after "App
    // 2/x", because "/" is above the space.
    return (application.displayName + QChar(u'\0') + application.path()).normalized(QString::NormalizationForm_C);
}

/// Case and diacritics folded, for the order of names that only differ in them.
QString dockProjectionFoldedName(const QString &name)
{
    // The decomposed form splits a letter from its accent, so the loop can drop the accent alone:
    // "Édit" ends up as "edit".
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        // Characters beyond 16 bits come as two surrogates, neither of which counts as a mark, so
        // both are copied.
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        folded.append(c);
    }
    return folded.toCaseFolded();
}

// `aggregate` is null when no file belongs to the pin; the item is made all the same. Name, path
// and icon come from the pin's own lookup, not from the copy the files brought.
AppDockItem dockProjectionPinnedItem(const AppDockPinResolution &resolution, const DockProjectionAggregate *aggregate)
{
    const AppDockPinnedApplication &pin = resolution.pin;
    AppDockItem item;
    item.bundleIdentifier = pin.bundleIdentifier;
    item.source = AppDockItemSource::Pinned;
    const std::optional<AppDockResolvedApplication> &found = resolution.resolvedApplication;
    // A lookup that answered with another application counts as not found.
    if (found && found->bundleIdentifier == pin.bundleIdentifier) {
        item.displayName = found->displayName;
        item.lastKnownPath = found->path();
        item.applicationURL = found->applicationURL;
        item.iconName = found->iconName;
    } else {
        // What the pin itself remembers keeps the item in the dock. The URL and icon name are left
        // at their defaults, as there is no matching application to take them from.
        item.displayName = pin.displayName;
        item.lastKnownPath = pin.lastKnownPath;
    }
    if (aggregate) {
        item.coveredFileRefIds = aggregate->fileRefIds;
        item.fileCount = int(aggregate->fileRefIds.size());
    }
    return item;
}

/// The canvas files by application, in the order of each application's first file.
struct DockProjectionAggregates
{
    QList<DockProjectionAggregate> aggregates;
    // Holds positions rather than pointers, because appending to `aggregates` may move its
    // elements.
    QHash<QString, qsizetype> indexByBundle;

    /// Files of `application` come in (later files than those before): the aggregate they join, made when new.
    DockProjectionAggregate *join(const AppDockResolvedApplication &application)
    {
        // Without an identifier there is nothing to group by; null tells the caller to leave these
        // files out.
        if (application.bundleIdentifier.isEmpty())
            return nullptr;
        const auto found = indexByBundle.constFind(application.bundleIdentifier);
        if (found == indexByBundle.constEnd()) {
            // Must come before the append: the size at this moment is the position the new
            // aggregate will get. The pointer returned holds only until a later call appends
            // again.
            indexByBundle.insert(application.bundleIdentifier, aggregates.size());
            aggregates.append({{}, application});
            return &aggregates.last();
        }
        DockProjectionAggregate &aggregate = aggregates[*found];
        // Whichever copy has the smaller name-then-path key represents the item, the first of equal ones.
        if (application != aggregate.application
            && codePointLess(dockProjectionRepresentativeKey(application),
                             dockProjectionRepresentativeKey(aggregate.application)))
            aggregate.application = application;
        return &aggregate;
    }
};

AppDockPresentation dockProjectionPresentation(const QList<AppDockPinResolution> &pinned,
                                               const DockProjectionAggregates &byApplication, int dynamicLimit,
                                               int pinnedLimit)
{
    const QList<DockProjectionAggregate> &aggregates = byApplication.aggregates;
    const QHash<QString, qsizetype> &aggregateIndex = byApplication.indexByBundle;

    // 2. The pinned items, in pin order.
    QList<AppDockItem> pinnedItems;
    // Has to be complete before the dynamic items are built, as it keeps pinned applications out
    // of them. It also holds pins that end up beyond the limit, so these do not come back as
    // dynamic items.
    QSet<QString> pinnedIdentifiers;
    for (const AppDockPinResolution &resolution : pinned) {
        const QString &bundleIdentifier = resolution.pin.bundleIdentifier;
        if (bundleIdentifier.isEmpty() || pinnedIdentifiers.contains(bundleIdentifier))
            continue;
        pinnedIdentifiers.insert(bundleIdentifier);
        const auto found = aggregateIndex.constFind(bundleIdentifier);
        pinnedItems.append(
            dockProjectionPinnedItem(resolution, found == aggregateIndex.constEnd() ? nullptr : &aggregates[*found]));
    }

    // 3. The dynamic items, most files first.
    QList<AppDockItem> dynamicItems;
    for (const DockProjectionAggregate &aggregate : std::as_const(aggregates)) {
        if (pinnedIdentifiers.contains(aggregate.application.bundleIdentifier))
            continue;
        AppDockItem item;
        item.bundleIdentifier = aggregate.application.bundleIdentifier;
        item.displayName = aggregate.application.displayName;
        item.lastKnownPath = aggregate.application.path();
        item.applicationURL = aggregate.application.applicationURL;
        item.iconName = aggregate.application.iconName;
        item.coveredFileRefIds = aggregate.fileRefIds;
        item.fileCount = int(aggregate.fileRefIds.size());
        item.source = AppDockItemSource::Dynamic;
        dynamicItems.append(std::move(item));
    }
    // An item with 3 files precedes one with 2. At equal counts "Éditor" and "editor" fold to the
    // same text, and the bundle identifier decides; no two aggregates share one.
    std::stable_sort(dynamicItems.begin(), dynamicItems.end(), [](const AppDockItem &a, const AppDockItem &b) {
        if (a.fileCount != b.fileCount)
            return a.fileCount > b.fileCount;
        if (const int byName = compareCodePoints(dockProjectionFoldedName(a.displayName),
                                                 dockProjectionFoldedName(b.displayName));
            byName != 0)
            return byName < 0;
        return codePointLess(a.bundleIdentifier, b.bundleIdentifier);
    });

    // 4. The limits.
    const qsizetype pinnedShown = std::min<qsizetype>(pinnedItems.size(), std::max(pinnedLimit, 0));
    // Both counts are kept within 0 and the list's size, the range `first` and `sliced` require.
    // With 7 dynamic items a limit of 5 shows 5 and leaves 2 for the overflow; a limit of -1 shows
    // none and leaves 7.
    const qsizetype dynamicShown = std::min<qsizetype>(dynamicItems.size(), std::max(dynamicLimit, 0));
    AppDockPresentation presentation;
    presentation.pinnedItems = pinnedItems.first(pinnedShown);
    presentation.dynamicItems = dynamicItems.first(dynamicShown);
    presentation.overflowItems = pinnedItems.sliced(pinnedShown) + dynamicItems.sliced(dynamicShown);
    return presentation;
}

} // namespace

AppDockPresentation AppDockProjection::make(const QList<AppDockPinResolution> &pinned,
                                            const QList<AppDockFileApplication> &fileApplications, int dynamicLimit,
                                            int pinnedLimit)
{
    // 1. The canvas files by application.
    DockProjectionAggregates byApplication;
    for (const AppDockFileApplication &entry : fileApplications) {
        // The pointer is used before the next `join`, which could move the aggregates.
        if (DockProjectionAggregate *aggregate = byApplication.join(entry.application))
            aggregate->fileRefIds.append(entry.fileRefId);
    }
    return dockProjectionPresentation(pinned, byApplication, dynamicLimit, pinnedLimit);
}

AppDockPresentation AppDockProjection::make(const QList<AppDockPinResolution> &pinned, const QStringList &fileRefIds,
                                            const QList<SharedApplicationFiles> &shared, int dynamicLimit,
                                            int pinnedLimit)
{
    // 1. The canvas files by application: the entries in the order of their first files, as the files one by one
    // would come, each aggregate's files in their order.
    QList<const SharedApplicationFiles *> entries;
    // Pointers into `shared`, so that sorting moves no lists. Entries without files are left out,
    // since the sort reads each entry's first index.
    entries.reserve(shared.size());
    for (const SharedApplicationFiles &entry : shared) {
        Q_ASSERT(std::is_sorted(entry.fileIndexes.cbegin(), entry.fileIndexes.cend()));
        if (!entry.fileIndexes.isEmpty())
            entries.append(&entry);
    }
    // Join order decides the order of the aggregates and which of two copies with equal keys
    // stays. Entries with indexes 2, 5 and 0, 7 are therefore joined as 0, 7 and then 2, 5.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SharedApplicationFiles *a, const SharedApplicationFiles *b) {
                         return a->fileIndexes.first() < b->fileIndexes.first();
                     });
    DockProjectionAggregates byApplication;
    // Keyed by position in `aggregates`; several entries can carry the same bundle identifier and
    // then gather under one key.
    QHash<qsizetype, QList<qsizetype>> indexesByAggregate;
    for (const SharedApplicationFiles *entry : std::as_const(entries)) {
        if (!byApplication.join(entry->application))
            continue;
        indexesByAggregate[byApplication.indexByBundle.value(entry->application.bundleIdentifier)] +=
            entry->fileIndexes;
    }
    // The hash gives its keys in no fixed order, which does no harm: each pass fills only its own
    // aggregate.
    for (auto it = indexesByAggregate.begin(); it != indexesByAggregate.end(); ++it) {
        QList<qsizetype> &indexes = it.value();
        // One entry alone is already ascending. Two merged ones may not be: 0, 7 followed by 2, 5
        // is sorted to 0, 2, 5, 7, the order in which single files would have come.
        if (!std::is_sorted(indexes.cbegin(), indexes.cend()))
            std::sort(indexes.begin(), indexes.end());
        QStringList &ids = byApplication.aggregates[it.key()].fileRefIds;
        ids.reserve(indexes.size());
        for (const qsizetype index : std::as_const(indexes)) {
            Q_ASSERT(index >= 0 && index < fileRefIds.size());
            ids.append(fileRefIds[index]);
        }
    }
    return dockProjectionPresentation(pinned, byApplication, dynamicLimit, pinnedLimit);
}

} // namespace zelvo
