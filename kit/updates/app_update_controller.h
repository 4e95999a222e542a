#pragma once

#include "kit/updates/app_update_result.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zelvo {

class Clock;
class Preferences;

/// What the update checker needs to know about this build.
struct AppUpdateBuildInfo
{
    /// The application's reverse-domain identifier; only "ai.zelvo.app" checks for updates by itself.
    QString applicationId;
    /// Whether this is a production build (the CMake option ZELVO_PRODUCTION).
    bool production = false;
    /// The running version and build, compared with the feed's.
    QString version;
    QString build;
    /// The feed address (the build constant ZELVO_UPDATE_FEED_URL); empty when none is configured.
    QString feedUrl;

    /// The values of the running build.
    static AppUpdateBuildInfo current();
};

/// Shows the result of a check: a user-initiated check shows every result, an automatic one only a new release.
class AppUpdatePresenter
{
public:
    virtual ~AppUpdatePresenter() = default;
    virtual void present(const AppUpdateResult &result) = 0;
};

/// The update checker: a GET of a small JSON feed that compares the feed's version (then build) with the running
/// one and tells the user. It never downloads or runs anything; a newer release is announced with a link to its
/// page. Checks run on Qt's asynchronous network access from the GUI thread, which never waits for them.
///
/// Its settings live under "updates.checker.*". Automatic checks run in a production build of "ai.zelvo.app" once
/// `start()` has passed its gate, at most once a day.
class AppUpdateController final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *userAgent = "Zelvo-Rozidedor-UpdateCheck";
    static constexpr const char *automaticChecksKey = "updates.checker.automaticChecksEnabled";
    static constexpr const char *automaticDownloadsKey = "updates.checker.automaticDownloadsEnabled";
    static constexpr const char *migratedKey = "updates.checker.legacyMigrated";
    static constexpr const char *lastCheckKey = "updates.checker.lastCheckAt";
    /// The wish stored before the checker kept its own setting: read once, at the first start, never written.
    static constexpr const char *legacyAutomaticCheckKey = "updates.automaticCheckEnabled";
    static constexpr std::chrono::hours automaticCheckInterval{24};
    static constexpr std::chrono::seconds defaultTimeout{30};

    AppUpdateController(Preferences &preferences, AppUpdateBuildInfo buildInfo, std::shared_ptr<Clock> clock,
                        QObject *parent = nullptr);
    ~AppUpdateController() override;

    /// The application's one controller (standard preferences, the running build, the system clock), made on first
    /// use on the GUI thread.
    static AppUpdateController &shared();

    /// Whether the build may check by itself: identifier "ai.zelvo.app" and a production build.
    static bool passesStartGate(const AppUpdateBuildInfo &buildInfo);

    /// Called once at launch. Passing the gate, carries the legacy automatic-check wish over once and schedules the
    /// automatic checks; otherwise changes nothing. A second call does nothing.
    void start();
    bool isStarted() const;

    /// False while a check is running.
    bool canCheckForUpdates() const;
    /// A user-initiated check; its result goes to the presenter whatever it is. Does nothing while a check runs.
    void checkForUpdates();

    /// Stored settings; absent counts as on for checks and off for downloads. Downloads are never made: the setting
    /// is kept only so that nothing the user chose is lost.
    bool automaticChecksEnabled() const;
    void setAutomaticChecksEnabled(bool enabled);
    bool automaticDownloadsEnabled() const;
    void setAutomaticDownloadsEnabled(bool enabled);

    /// The feed address: the test feed where one is set, else the build's.
    QString feedUrlString() const;
#ifdef ZELVO_UPDATE_TEST_FEED
    /// Replaces the configured feed (test builds only).
    void setTestFeed(const QUrl &feed);
#endif
    /// How long a request may go without any data before it fails.
    void setTimeout(std::chrono::milliseconds timeout);
    void setPresenter(std::shared_ptr<AppUpdatePresenter> presenter);

    /// The result of the last finished check.
    std::optional<AppUpdateResult> lastResult() const;

Q_SIGNALS:
    /// Announced after any of the members above changed (started, can-check, the two settings).
    void changed();
    void checkFinished(const zelvo::AppUpdateResult &result);

private:
    enum class Origin { User, Automatic };

    void runCheck(Origin origin);
    void finishCheck(Origin origin, const AppUpdateResult &result);
    void scheduleAutomaticCheck();
    /// Milliseconds until the next automatic check may run.
    qint64 automaticCheckDelay() const;
    void cancelAutomaticCheck();

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace zelvo
