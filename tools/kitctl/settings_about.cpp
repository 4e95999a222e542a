// `kitctl settings about [--short S] [--build B]`: what the About tab shows of the running build (or of the short
// version and build given instead): {"versionText","versionLine","helpURL","privacyURL","feedbackURL"}.

#include "tools/kitctl/kitctl.h"

#include "app/settings/about_settings_tab.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/settings_localization.h"

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

// Lays the given options over the running bundle's values, asks AboutSettingsTab for the content
// that belongs to the result, and prints it as one line of JSON. No database is opened. The static
// registrar at the end ties the function to the `settings` group, so nothing else has to name it.
const char *const kSettingsAboutUsage = "usage: kitctl settings about [--short S] [--build B]\n";

int settingsAbout(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(kSettingsAboutUsage), {QStringLiteral("short"), QStringLiteral("build")}, {}, 0, 0,
               DatabaseUse::None});
    QVariantMap bundle = SettingsLocalization::runningBundle();
    // An option left out keeps the running bundle's value: `--short 2.0` alone shows 2.0 with the
    // running build.
    if (const auto shortVersion = arguments.option(QStringLiteral("short")))
        bundle.insert(QString::fromLatin1(SettingsLocalization::shortVersionKey), *shortVersion);
    if (const auto build = arguments.option(QStringLiteral("build")))
        bundle.insert(QString::fromLatin1(SettingsLocalization::buildKey), *build);
    // The preferred localizations go in too, so the texts can differ between desktops with
    // different language settings.
    const AboutSettingsTab::Content content
        = AboutSettingsTab::content(bundle, KitLocalization::preferredLocalizations());
    // FullyEncoded keeps reserved and non-ASCII characters percent-encoded, so a space prints as
    // %20.
    const auto url = [](const QUrl &value) { return value.toString(QUrl::FullyEncoded).toStdString(); };
    // nlohmann::json sorts object keys, so feedbackURL is printed first whatever the order here.
    printLine(QString::fromStdString(nlohmann::json{{"versionText", content.versionText.toStdString()},
                                                    {"versionLine", content.versionLine.toStdString()},
                                                    {"helpURL", url(content.helpURL)},
                                                    {"privacyURL", url(content.privacyURL)},
                                                    {"feedbackURL", url(content.feedbackURL)}}
                                         .dump()));
    return kExitSuccess;
}

const SubcommandRegistrar settingsAboutCommand("settings", "about", settingsAbout);

} // namespace

} // namespace zelvo::kitctl
