#pragma once

#include "kit/database/app_dock_pinned_application.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

// The working state of a space's application dock that the coordinator keeps, and the small rules that run when
// it is written. Deadlines are monotonic instants of the coordinator's `Clock` (`monotonicMilliseconds`).

/// A request to open files with a dock application that waits for the user's confirmation.
struct PendingAppDockOpenRequest
{
    QString bundleIdentifier;
    QString applicationName;
    std::optional<QString> lastKnownPath;
    /// In the order they are handed to the application.
    QStringList orderedFileRefIds;
    friend bool operator==(const PendingAppDockOpenRequest &, const PendingAppDockOpenRequest &) = default;
};

/// Cards dragged out of the canvas over the dock.
struct AppDockDragSession
{
    int fileCount = 0;
    /// Dock applications that cannot take these files.
    QSet<QString> ineligibleBundleIdentifiers;
    friend bool operator==(const AppDockDragSession &, const AppDockDragSession &) = default;
};

/// When a dock key stops being sealed, and the path it was sealed for. No equality: seals are never compared.
struct AppDockSealState
{
    qint64 deadline = 0;
    QString path;
};

/// What the last dock presentation was computed from.
struct AppDockContentInputs
{
    QList<AppDockPinnedApplication> pins;
    /// File-reference id to the key under which its default application is resolved.
    QHash<QString, QString> resolutionKeysByRefId;
    friend bool operator==(const AppDockContentInputs &, const AppDockContentInputs &) = default;
};

class AppDockRules final
{
public:
    AppDockRules() = delete;

    /// The most applications a space's dock keeps pinned.
    static constexpr int maximumPins = 8;
    /// How long the pin-limit hint stays, and how long external drag targeting outlives the drag.
    static constexpr qint64 pinLimitHintMilliseconds = 3000;
    static constexpr qint64 externalDragClearMilliseconds = 200;
    /// How long the notice that a dock application did not start stays.
    static constexpr qint64 launchFailureMilliseconds = 6000;

    /// The hint shown when a pin would exceed `maximumPins`.
    static QString pinLimitHint();
    /// The notice that the application of this name did not start (or the program or terminal it needs is missing).
    static QString launchFailure(const QString &applicationName);
    /// Whether a hint-clearing timer may clear: only while the hint it was started for is still shown, so that an
    /// older timer never clears a newer hint.
    static bool hintIsCurrent(const std::optional<QString> &shownNow, const QString &shownByTimer);

    /// What the seal revival timer does after the seals changed.
    struct RevivalDecision
    {
        enum class Action {
            Cancel,     ///< no seals: cancel the timer and forget its deadline
            Keep,       ///< the running timer already wakes early enough
            Reschedule, ///< cancel the running timer and wait for `deadline`
        };
        Action action = Action::Cancel;
        qint64 deadline = 0;
        friend bool operator==(const RevivalDecision &, const RevivalDecision &) = default;
    };
    /// Wakes at the earliest deadline; a timer waiting for a deadline not later than that one is left alone.
    static RevivalDecision reconcileSealRevival(const QHash<QString, AppDockSealState> &seals,
                                                std::optional<qint64> waitingForDeadline);
};

} // namespace zelvo
