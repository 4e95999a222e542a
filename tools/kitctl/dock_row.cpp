// `kitctl dock wave|board|texts|classify|icon`: the tool dock row's geometry, its board width, its text table, what a
// drag over it carries and the icons of its file lists, JSON out.
//   dock wave --specs icon:44,fixed:2,icon:44 [--pointer X] [--amplitude A]
//       → {"slots":[{"width","centerX"}],"focusedIndex","runWidth"}
//   dock board --pinned P --dynamic D [--overflow] → {"width"}
//   dock texts [--language zh-Hans|en] → {"language","texts":[{"key","source","text"}]}
//   dock classify [--uri-list FILE | PATH…] → {"urls","payload"}: a drag of FILE's "text/uri-list", or of the paths
//   dock icon PATH → {"mime","icon"}: the file's type by its name and the name of its theme icon

#include "tools/kitctl/dock_commands.h"

#include "app/dock/app_dock_drag_context.h"
#include "app/dock/app_dock_file_icon_provider.h"
#include "app/dock/app_dock_localization.h"
#include "app/dock/app_dock_wave_layout.h"
#include "app/dock/app_dock_width_fit.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace zelvo::kitctl {

namespace {

// Shared by the row's commands for option values that cannot be used; a file that cannot be opened
// has its own code instead.
CommandError dockRowInputError(const QString &message)
{
    return CommandError(QStringLiteral("invalidInput"), message);
}

// Parses an option's number, with the second argument naming that option in the error message.
double dockRowNumber(const QString &text, const QString &what)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw dockRowInputError(QStringLiteral("%1 is not a finite number: %2").arg(what, text));
    return value;
}

// An option that was not given counts as 0, while text that is not an integer is an error. The
// largest accepted count is 100000, so 100001 is refused.
int dockRowCount(const std::optional<QString> &text, const QString &what)
{
    if (!text)
        return 0;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok || value > 100000)
        throw dockRowInputError(QStringLiteral("%1 is not a count: %2").arg(what, *text));
    return value;
}

// Splits at commas, then each part at its first colon: "icon:44,fixed:2" gives an icon slot of
// width 44 and a fixed slot of width 2. Empty parts are skipped, so a trailing comma does no harm
// and empty text gives an empty list.
QList<AppDockWaveLayout::SlotSpec> dockRowSpecs(const QString &text)
{
    using Spec = AppDockWaveLayout::SlotSpec;
    QList<Spec> specs;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(u':');
        const QString kind = part.left(colon).trimmed();
        // The colon is tested as well as the kind because left(-1) returns the whole part: a bare
        // "icon" would otherwise pass as a kind without a width.
        if (colon < 0 || (kind != u"icon" && kind != u"fixed"))
            throw dockRowInputError(QStringLiteral("a slot is icon:WIDTH or fixed:WIDTH, not %1").arg(part));
        const double width = dockRowNumber(part.mid(colon + 1), QStringLiteral("a slot's width"));
        // Zero is an accepted width; only negative ones are refused.
        if (width < 0)
            throw dockRowInputError(QStringLiteral("a slot's width is negative: %1").arg(part));
        specs.append({kind == u"icon" ? Spec::Kind::Icon : Spec::Kind::Fixed, width});
    }
    return specs;
}

} // namespace

// Lays out the given slots for one pointer position and prints the result. A missing --specs is
// treated as an empty row.
int dockWave(const QStringList &args)
{
    CommandSpec spec;
    spec.usage
        = QStringLiteral("usage: kitctl dock wave --specs icon:44,fixed:2,icon:44 [--pointer X] [--amplitude A]");
    spec.valueOptions = {QStringLiteral("specs"), QStringLiteral("pointer"), QStringLiteral("amplitude")};
    spec.database = DatabaseUse::None;
    const ParsedArguments parsed = parseArguments(args, spec);
    const QList<AppDockWaveLayout::SlotSpec> specs
        = dockRowSpecs(parsed.option(QStringLiteral("specs")).value_or(QString()));
    // Stays unset without --pointer, which keeps "no pointer" distinct from a pointer at 0.
    std::optional<double> pointer;
    if (const auto text = parsed.option(QStringLiteral("pointer")))
        pointer = dockRowNumber(*text, QStringLiteral("--pointer"));
    const auto amplitudeText = parsed.option(QStringLiteral("amplitude"));
    const double amplitude = amplitudeText ? dockRowNumber(*amplitudeText, QStringLiteral("--amplitude")) : 1.0;
    const AppDockWaveLayout::Layout layout = AppDockWaveLayout::layout(specs, pointer, amplitude);
    nlohmann::json slots = nlohmann::json::array();
    for (const AppDockWaveLayout::Slot &slot : layout.slots)
        slots.push_back({{"width", slot.width}, {"centerX", slot.centerX}});
    // The test is on whether an index is present and not on its value, so a focused first slot
    // prints 0 and no focus prints null.
    const nlohmann::json focused = layout.focusedIndex ? nlohmann::json(*layout.focusedIndex) : nlohmann::json();
    printLine(nlohmann::json{{"slots", slots}, {"focusedIndex", focused}, {"runWidth", layout.runWidth}}.dump());
    return 0;
}

// Prints the width for the given counts. Either count may be left out and is then 0, so --pinned 3
// alone asks for three pinned and no dynamic items.
int dockBoard(const QStringList &args)
{
    CommandSpec spec;
    spec.usage = QStringLiteral("usage: kitctl dock board --pinned P --dynamic D [--overflow]");
    spec.valueOptions = {QStringLiteral("pinned"), QStringLiteral("dynamic")};
    spec.flags = {QStringLiteral("overflow")};
    spec.database = DatabaseUse::None;
    const ParsedArguments parsed = parseArguments(args, spec);
    const int pinned = dockRowCount(parsed.option(QStringLiteral("pinned")), QStringLiteral("--pinned"));
    const int dynamic = dockRowCount(parsed.option(QStringLiteral("dynamic")), QStringLiteral("--dynamic"));
    const double width = AppDockWidthFit::boardWidth(pinned, dynamic, parsed.flag(QStringLiteral("overflow")));
    printLine(nlohmann::json{{"width", width}}.dump());
    return 0;
}

// Lists each dock text with its key, its source text and its text in one language, in the order
// allKeys gives.
int dockTexts(const QStringList &args)
{
    CommandSpec spec;
    spec.usage = QStringLiteral("usage: kitctl dock texts [--language zh-Hans|en]");
    spec.valueOptions = {QStringLiteral("language")};
    spec.database = DatabaseUse::None;
    const ParsedArguments parsed = parseArguments(args, spec);
    const QString language = parsed.option(QStringLiteral("language")).value_or(KitLocalization::currentLocalization());
    const std::shared_ptr<const KitTextBundle> bundle = KitLocalization::bundle();
    // Checked before the lookups, for the default language as well as for a given one; the message
    // names the languages that do exist.
    if (!bundle->localizations().contains(language))
        throw dockRowInputError(QStringLiteral("no catalog for the language %1 (%2)")
                                    .arg(language, bundle->localizations().join(QStringLiteral(", "))));
    nlohmann::json texts = nlohmann::json::array();
    for (const AppDockLocalization::Key key : AppDockLocalization::allKeys()) {
        const char *source = AppDockLocalization::sourceText(key);
        // The source text, not the key's name, is what the bundle looks up. The name is printed
        // only to identify the row.
        texts.push_back({{"key", AppDockLocalization::keyName(key).toStdString()},
                         {"source", source},
                         {"text", bundle->lookup(language, source).toStdString()}});
    }
    printLine(nlohmann::json{{"language", language.toStdString()}, {"texts", texts}}.dump());
    return 0;
}

/// The "text/uri-list" of a drag: FILE's bytes as they are, or one file URL per path.
static QByteArray dockClassifyUriList(const ParsedArguments &parsed)
{
    // The file and the paths are alternatives: giving both is an error, so neither is silently
    // ignored.
    if (const auto listFile = parsed.option(QStringLiteral("uri-list"))) {
        if (!parsed.positional.isEmpty())
            throw dockRowInputError(QStringLiteral("give --uri-list or paths, not both"));
        QFile file(*listFile);
        if (!file.open(QIODevice::ReadOnly))
            throw CommandError(QStringLiteral("unreadableFile"),
                               QStringLiteral("cannot read %1: %2").arg(*listFile, file.errorString()));
        // Nothing is decoded or normalized here, so a list with odd line endings or broken entries
        // reaches the classifier unchanged.
        return file.readAll();
    }
    QByteArray list;
    for (const QString &path : parsed.positional)
        list += QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).toEncoded() + "\r\n";
    return list;
}

// Wraps the list in a QMimeData and classifies that, so a list file and plain paths go through the
// same code from there on.
int dockClassify(const QStringList &args)
{
    CommandSpec spec;
    spec.usage = QStringLiteral("usage: kitctl dock classify [--uri-list FILE | PATH...]");
    spec.valueOptions = {QStringLiteral("uri-list")};
    // Leaves the number of paths open, as the usage text's PATH... promises.
    spec.maxPositional = -1;
    spec.database = DatabaseUse::None;
    const ParsedArguments parsed = parseArguments(args, spec);
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), dockClassifyUriList(parsed));
    const AppDockDragContext::Snapshot snapshot = AppDockDragContext::computeSnapshot(mime);
    nlohmann::json urls = nlohmann::json::array();
    // Fully encoded, unlike the URLs of `dock files`, so a space shows as %20 and the exact URL
    // can be compared.
    for (const QUrl &url : snapshot.urls)
        urls.push_back(url.toString(QUrl::FullyEncoded).toStdString());
    printLine(nlohmann::json{{"urls", urls}, {"payload", AppDockDragContext::payloadName(snapshot.payload).toStdString()}}
                  .dump());
    return 0;
}

// Works in two steps: the path gives a type name, and that name alone gives the icon name.
int dockIcon(const QStringList &args)
{
    CommandSpec spec;
    spec.usage = QStringLiteral("usage: kitctl dock icon PATH");
    spec.minPositional = 1;
    spec.maxPositional = 1;
    spec.database = DatabaseUse::None;
    const ParsedArguments parsed = parseArguments(args, spec);
    // The path is made absolute first so that the URL does not depend on the working directory.
    // Exactly one path is expected, which the two limits above state and first() relies on.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(parsed.positional.first()).absoluteFilePath());
    // The theme's name for the type's icon: kitctl runs without a GUI application, so no theme is asked.
    const QString mime = AppDockFileIconProvider::mimeTypeName(url);
    printLine(nlohmann::json{{"mime", mime.toStdString()},
                             {"icon", AppDockFileIconProvider::themeIconName(mime).toStdString()}}
                  .dump());
    return 0;
}

} // namespace zelvo::kitctl
