#include "kit/dock/app_dock_projection.h"

#include "kit/canvas_model/text_order.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zelvo {

namespace {

/// Which copy of an application represents its item: the smaller name-then-path key, in code-point order of the
/// composed texts, whatever the order the files came in.
QString dockProjectionRepresentativeKey(const AppDockResolvedApplication &application)
{
    return (application.displayName + QChar(u'\0') + application.path()).normalized(QString::NormalizationForm_C);
}

/// Case and diacritics folded, for the order of names that only differ in them.
QString dockProjectionFoldedName(const QString &name)
{
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        folded.append(c);
    }
    return folded.toCaseFolded();
}

AppDockItem dockProjectionPinnedItem(const AppDockPinResolution &resolution, const AppDockApplicationFiles *aggregate)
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
        item.displayName = pin.displayName;
        item.lastKnownPath = pin.lastKnownPath;
    }
    if (aggregate) {
        item.coveredFileRefIds = aggregate->fileRefIds;
        item.fileCount = int(aggregate->fileRefIds.size());
    }
    return item;
}

} // namespace

bool AppDockProjection::representsBefore(const AppDockResolvedApplication &candidate,
                                         const AppDockResolvedApplication &current)
{
    return candidate != current
        && codePointLess(dockProjectionRepresentativeKey(candidate), dockProjectionRepresentativeKey(current));
}

AppDockPresentation AppDockProjection::make(const QList<AppDockPinResolution> &pinned,
                                            const QList<AppDockFileApplication> &fileApplications, int dynamicLimit,
                                            int pinnedLimit)
{
    // The canvas files by application.
    QList<AppDockApplicationFiles> aggregates;
    QHash<QString, qsizetype> aggregateIndex;
    for (const AppDockFileApplication &entry : fileApplications) {
        const AppDockResolvedApplication &application = entry.application;
        if (application.bundleIdentifier.isEmpty())
            continue;
        const auto found = aggregateIndex.constFind(application.bundleIdentifier);
        if (found == aggregateIndex.constEnd()) {
            aggregateIndex.insert(application.bundleIdentifier, aggregates.size());
            aggregates.append({application, {entry.fileRefId}});
            continue;
        }
        AppDockApplicationFiles &aggregate = aggregates[*found];
        aggregate.fileRefIds.append(entry.fileRefId);
        if (representsBefore(application, aggregate.application))
            aggregate.application = application;
    }
    return makeFromApplications(pinned, aggregates, dynamicLimit, pinnedLimit);
}

AppDockPresentation AppDockProjection::makeFromApplications(const QList<AppDockPinResolution> &pinned,
                                                            const QList<AppDockApplicationFiles> &applications,
                                                            int dynamicLimit, int pinnedLimit)
{
    // 1. The applications of the canvas files by bundle identifier.
    QHash<QString, qsizetype> aggregateIndex;
    aggregateIndex.reserve(applications.size());
    for (qsizetype i = 0; i < applications.size(); ++i) {
        const QString &bundleIdentifier = applications.at(i).application.bundleIdentifier;
        Q_ASSERT_X(!bundleIdentifier.isEmpty() && !aggregateIndex.contains(bundleIdentifier),
                   "AppDockProjection::makeFromApplications", "one entry for each application");
        aggregateIndex.insert(bundleIdentifier, i);
    }
    const QList<AppDockApplicationFiles> &aggregates = applications;

    // 2. The pinned items, in pin order.
    QList<AppDockItem> pinnedItems;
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
    for (const AppDockApplicationFiles &aggregate : aggregates) {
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
    const qsizetype dynamicShown = std::min<qsizetype>(dynamicItems.size(), std::max(dynamicLimit, 0));
    AppDockPresentation presentation;
    presentation.pinnedItems = pinnedItems.first(pinnedShown);
    presentation.dynamicItems = dynamicItems.first(dynamicShown);
    presentation.overflowItems = pinnedItems.sliced(pinnedShown) + dynamicItems.sliced(dynamicShown);
    return presentation;
}

} // namespace zelvo
