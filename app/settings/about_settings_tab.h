#pragma once

#include "app/settings/settings_context.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace zelvo {

/// The About tab of the settings window: who the application is (icon, name, version, tagline), a check for updates,
/// the developer, and the support entries (help centre, privacy policy, a feedback mail, the open-source notices).
/// It stores nothing: the entries open something outside the window or ask the update controller, whose changes it
/// shows at once.
class AboutSettingsTab final : public QWidget
{
    Q_OBJECT

public:
    /// What the tab shows of a bundle, for given interface languages.
    struct Content
    {
        QString name;
        QString versionText;
        QString versionLine;
        QUrl helpURL;
        QUrl privacyURL;
        QUrl feedbackURL;
    };
    /// Where the tab's entries lead; empty members get the desktop's browser and the application's notices window.
    struct Hooks
    {
        std::function<bool(const QUrl &)> openUrl;
        std::function<void()> showNotices;
    };

    explicit AboutSettingsTab(const SettingsContext &context, QWidget *parent = nullptr);
    AboutSettingsTab(const SettingsContext &context, Hooks hooks, QWidget *parent = nullptr);
    ~AboutSettingsTab() override;

    static Content content(const QVariantMap &bundle, const QStringList &preferredLocalizations);

    /// Texts of the tab that are not in the settings table, by their Chinese source.
    static QList<const char *> sourceTexts();
    /// The developer's name, the same in every language.
    static constexpr const char *developerName = "Brackenfold Limited";

private:
    void build();
    void refreshUpdates();
    void refreshColors();

    SettingsContext m_context;
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace zelvo
