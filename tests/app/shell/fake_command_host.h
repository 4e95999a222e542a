#pragma once

#include "app/shell/app_command_host.h"
#include "app/shell/app_command_id.h"
#include "kit/vocabulary/kit_localization.h"

#include <QStringList>

#include <optional>

namespace zelvo::test {

/// The menu item that runs the registered command `commandId`, in its variant `variant` if it has several.
inline AppCommandID registeredItem(const char *commandId, const char *variant = "")
{
    return AppCommandID::registered(QString::fromLatin1(commandId), QString::fromLatin1(variant));
}

inline AppCommandID registeredItem(const char *commandId, const QString &variant)
{
    return AppCommandID::registered(QString::fromLatin1(commandId), variant);
}

/// The submenu `name`.
inline AppCommandID submenuItem(const char *name)
{
    return AppCommandID::submenu(QString::fromLatin1(name));
}

/// One application command that the state allowed: its id, its arguments and its result (it ran, or the fake
/// lacks what it needs, such as a model).
struct AppCommandRun
{
    QString id;
    nlohmann::json arguments;
    nlohmann::json result;
};

/// A host whose state the test sets and which records every application command the state allows, every space
/// command and every link it is asked for. It offers every command unless told otherwise; it has no model.
class FakeCommandHost final : public AppCommandHost
{
public:
    AppCommandState current;
    bool offersNothing = false;
    /// The application commands that the state allowed, in order.
    QList<AppCommandRun> requests;
    /// The links handed to the desktop, and whether the desktop takes them.
    QList<QUrl> openedUrls;
    bool opensLinks = true;
    /// The window's side.
    AppWindowHooks hooks;
    std::optional<QHash<QString, QString>> subdirNames = QHash<QString, QString>{};
    QList<std::optional<QSet<QString>>> suggestionRequests;
    /// The availability of registered commands; a command not listed has none.
    QHash<QString, ActionAvailability> availabilities;
    /// The registered commands run, in order, and the arguments of each.
    QStringList ranCommands;
    QList<nlohmann::json> ranArguments;

    /// How often the state was read.
    mutable int stateReads = 0;

    AppCommandState state() const override
    {
        ++stateReads;
        return current;
    }
    bool offersAppCommand(const QString &) const override { return !offersNothing; }
    bool opensUrls() const override { return !offersNothing; }
    bool openUrl(const QUrl &url) override
    {
        openedUrls.append(url);
        return opensLinks;
    }
    AppWindowHooks windowHooks() const override { return hooks; }
    nlohmann::json runAppCommand(const QString &commandId, const nlohmann::json &arguments) override
    {
        nlohmann::json result = AppCommandHost::runAppCommand(commandId, arguments);
        if (result.value("ran", false) || result.contains("missing"))
            requests.append({commandId, arguments, result});
        return result;
    }
    bool offersCommand(const QString &) const override { return !offersNothing; }
    void runCommand(const QString &commandId, const nlohmann::json &arguments) override
    {
        ranCommands.append(commandId);
        ranArguments.append(arguments);
    }
    std::optional<ActionAvailability> commandAvailability(const QString &commandId) const override
    {
        const auto found = availabilities.constFind(commandId);
        return found == availabilities.cend() ? std::nullopt : std::optional(*found);
    }
    std::optional<QHash<QString, QString>> suggestedSubdirNames(const std::optional<QSet<QString>> &cardIds,
                                                                const QUrl &) override
    {
        suggestionRequests.append(cardIds);
        return subdirNames;
    }

    /// A model with one open space "S1" showing the whole canvas.
    static AppCommandState openSpace()
    {
        AppCommandState state;
        state.hasModel = true;
        state.shelfFeatureEnabled = true;
        state.canImportToShelf = true;
        state.versionText = QStringLiteral("1.2.0 (42)");
        state.preferredLocalizations = {QStringLiteral("zh-Hans")};
        state.workspaces = {{QStringLiteral("S1"), QStringLiteral("Space one")}};
        AppCommandSpaceState space;
        space.sessionId = QStringLiteral("S1");
        space.target.kind = CanvasMenuTarget::Kind::Canvas;
        state.space = space;
        return state;
    }

    static CanvasMenuTarget cards(const QStringList &ids)
    {
        CanvasMenuTarget target;
        target.kind = ids.size() == 1 ? CanvasMenuTarget::Kind::SingleCard : CanvasMenuTarget::Kind::MultiCard;
        target.cardIds = ids;
        return target;
    }

    static CanvasMenuTarget group(const QString &id, GroupRecord::Action action = GroupRecord::Action::Move,
                                  std::optional<QString> destinationName = {})
    {
        CanvasMenuTarget target;
        target.kind = CanvasMenuTarget::Kind::Group;
        target.groupId = id;
        target.groupAction = action;
        target.destinationName = std::move(destinationName);
        return target;
    }
};

/// Shows texts in simplified Chinese (their keys) while it lives.
class ScopedChineseTexts
{
public:
    ScopedChineseTexts()
        : m_previous(KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans-CN")}))
    {
    }
    ~ScopedChineseTexts() { KitLocalization::replaceUiLanguagesForTesting(m_previous); }
    ScopedChineseTexts(const ScopedChineseTexts &) = delete;
    ScopedChineseTexts &operator=(const ScopedChineseTexts &) = delete;

private:
    std::optional<QStringList> m_previous;
};

} // namespace zelvo::test
