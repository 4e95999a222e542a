// `kitctl ai …`: the AI provider layer without a window: presets, base-URL matching and validation, reasoning
// members, the output-language block, the stored AI settings, and requests to an OpenAI-compatible endpoint.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/provider_options.h"

#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/ai_providers/locale_provider.h"
#include "kit/ai_providers/model_provider_preset.h"
#include "kit/base/preferences.h"
#include "kit/base/json_nesting.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>

#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>
#include <iterator>
#include <limits>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Each verb here is a function that takes the arguments left for it, has parseArguments check them
// against a spec, asks the provider layer for an answer and prints one line of JSON. dispatchAi
// picks the function by name, and the registrar at the end makes the whole group reachable as
// `ai`. Bad options or bad input leave as a thrown UsageError or CommandError, while a verdict or
// a failed model request is ordinary output with a success status. Only `complete` builds a
// provider: it reads standard input, turns every item into a request, then runs them one by one,
// each in its own nested event loop.
const char *const kAiUsage =
    "usage: kitctl ai presets\n"
    "       kitctl ai match TEXT [--mode zelvo|byok]\n"
    "       kitctl ai validate TEXT\n"
    "       kitctl ai inject --endpoint RAW --model M --profile P --intent I\n"
    "       kitctl ai language --localizations L1,L2 [--anchor zh-Hans|en]\n"
    "       kitctl ai settings --prefs FILE\n"
    "       kitctl ai complete --base-url URL --model M --key-env VAR [--profile P] [--timeout-ms N] < requests.json\n";

// An absent text becomes JSON null and a present but empty one stays "", so a reader of the output
// can tell the two apart.
json optionalJson(const std::optional<QString> &text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

// Crosses from Qt's JSON type to nlohmann's by writing compact text and parsing it again, which
// keeps nested members without a converter for each value type.
json fromQJson(const QJsonObject &object)
{
    return json::parse(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
}

// Tests presence only: a value that parseArguments accepted is returned as it is, and its meaning
// is left to the caller to check.
QString requiredOption(const ParsedArguments &arguments, const char *name)
{
    const std::optional<QString> value = arguments.option(QLatin1String(name));
    if (!value)
        throw UsageError(QStringLiteral("--%1 is required").arg(QLatin1String(name)));
    return *value;
}

CanonicalLanguage anchorFrom(const QString &raw)
{
    const std::optional<CanonicalLanguage> anchor = canonicalLanguageFromRawValue(raw);
    if (!anchor)
        throw UsageError(QStringLiteral("unknown anchor: %1 (zh-Hans or en)").arg(raw));
    return *anchor;
}

// Lists every preset with its endpoint's raw value, family, base URL and locality, which are
// looked up from the endpoint, whereas the name and model hints come from the preset itself.
int presets(const QStringList &args)
{
    // Called for its checks alone, since the verb takes neither options nor positional arguments;
    // the parsed result is dropped.
    parseArguments(args, {QStringLiteral("usage: kitctl ai presets"), {}, {}, 0, 0, DatabaseUse::None});
    json list = json::array();
    for (const ModelProviderPreset &preset : ModelProviderPreset::all()) {
        list.push_back({{"id", preset.id().toStdString()},
                        {"endpoint", modelKnownEndpointRawValue(preset.endpoint).toStdString()},
                        {"family", modelEndpointFamilyRawValue(modelKnownEndpointFamily(preset.endpoint)).toStdString()},
                        {"displayName", preset.displayName.toStdString()},
                        {"baseURL", modelKnownEndpointBaseURL(preset.endpoint).toStdString()},
                        {"hints", {{"text", optionalJson(preset.textModelHint)}, {"vision", optionalJson(preset.visionModelHint)}}},
                        {"isLocal", modelKnownEndpointIsLocal(preset.endpoint)}});
    }
    printLine(list.dump());
    return kExitSuccess;
}

// Shows two lookups of the same text side by side. The endpoint depends on the text alone, while
// the preset also depends on the mode, so changing --mode can change "preset" but not "endpoint"
// or "normalized".
int match(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl ai match TEXT [--mode zelvo|byok]"), {QStringLiteral("mode")}, {}, 1, 1,
               DatabaseUse::None});
    const QString text = arguments.positional.first();
    const QString modeText = arguments.option(QStringLiteral("mode")).value_or(QStringLiteral("byok"));
    const std::optional<AIServiceMode> mode = aiServiceModeFromRawValue(modeText);
    if (!mode)
        throw UsageError(QStringLiteral("unknown mode: %1 (zelvo or byok)").arg(modeText));
    const std::optional<ModelKnownEndpoint> endpoint = matchModelKnownEndpoint(text);
    const std::optional<ModelProviderPreset> preset = ModelProviderPreset::effective(text, *mode);
    printLine(json{{"normalized", ModelEndpointIdentity::normalize(text).toStdString()},
                   {"endpoint", endpoint ? json(modelKnownEndpointRawValue(*endpoint).toStdString()) : json(nullptr)},
                   {"preset", preset ? json(preset->id().toStdString()) : json(nullptr)}}
                  .dump());
    return kExitSuccess;
}

// The verdict is in the JSON, not in the exit status: a text found invalid still ends with
// success, and "notice" is null when there is nothing to say about it.
int validate(const QStringList &args)
{
    const ParsedArguments arguments =
        parseArguments(args, {QStringLiteral("usage: kitctl ai validate TEXT"), {}, {}, 1, 1, DatabaseUse::None});
    const QString text = arguments.positional.first();
    printLine(json{{"valid", BYOKBaseURLValidation::isValid(text)},
                   {"notice", optionalJson(BYOKBaseURLValidation::notice(text))}}
                  .dump());
    return kExitSuccess;
}

// Works out the reasoning members without sending anything: profile and intent give a mode, then
// endpoint, model and mode give the fields and the wire profile that are printed.
int inject(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl ai inject --endpoint RAW --model M --profile P --intent I"),
               {QStringLiteral("endpoint"), QStringLiteral("model"), QStringLiteral("profile"), QStringLiteral("intent")},
               {},
               0,
               0,
               DatabaseUse::None});
    const QString endpointText = requiredOption(arguments, "endpoint");
    // Any text that is no preset's identifier stands for a custom endpoint.
    const std::optional<ModelKnownEndpoint> endpoint = modelKnownEndpointFromRawValue(endpointText);
    const QString intentText = requiredOption(arguments, "intent");
    const std::optional<ModelReasoningIntent> intent = modelReasoningIntentFromName(intentText);
    if (!intent)
        throw UsageError(QStringLiteral("unknown intent: %1 (background, structuredAction, agent, connectionProbe)")
                             .arg(intentText));
    // The value is dropped because profileOption reads the option itself; this call only makes
    // --profile mandatory here, although `complete` leaves it optional.
    requiredOption(arguments, "profile");
    const ModelReasoningMode mode = modelReasoningMode(profileOption(arguments), *intent);
    const ModelReasoningInjection injection =
        ModelReasoningAdapter::injection(endpoint, requiredOption(arguments, "model"), mode);
    printLine(json{{"mode", modelReasoningModeName(mode).toStdString()},
                   {"fields", fromQJson(injection.fields)},
                   {"wireProfile", injection.wireProfile.toStdString()}}
                  .dump());
    return kExitSuccess;
}

int language(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl ai language --localizations L1,L2 [--anchor zh-Hans|en]"),
               {QStringLiteral("localizations"), QStringLiteral("anchor")},
               {},
               0,
               0,
               DatabaseUse::None});
    // Empty parts are skipped, so "en,,zh-Hans" gives two entries, and "," gives an empty list
    // that still goes on to the calls below.
    const QStringList list = requiredOption(arguments, "localizations").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const std::optional<QString> anchorText = arguments.option(QStringLiteral("anchor"));
    // An explicit --anchor wins; otherwise the anchor is derived from the same list that the
    // output language is chosen from.
    const CanonicalLanguage anchor = anchorText ? anchorFrom(*anchorText) : canonicalLanguageFromUI(list);
    const LocaleProvider locale = LocaleProvider::fromPreferredLocalizations(list, anchor);
    printLine(json{{"outputLanguage",
                    locale.outputLanguage == LLMOutputLanguage::English ? "english" : "simplifiedChinese"},
                   {"anchor", canonicalLanguageRawValue(anchor).toStdString()},
                   {"instruction", locale.outputInstruction().toStdString()}}
                  .dump());
    return kExitSuccess;
}

// Reads the settings of the preferences file named by --prefs, but the secret store is the
// standard one whichever file is given, so the key fields do not depend on the file alone.
int settings(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl ai settings --prefs FILE"), {QStringLiteral("prefs")}, {}, 0, 0,
               DatabaseUse::None});
    Preferences preferences(requiredOption(arguments, "prefs"));
    const ModelSettings model(preferences, KeychainSecretStore::standard());
    // Reading the mode writes an inferred one back, as the application does.
    const AIServiceMode mode = model.serviceMode();
    // Must come after serviceMode(), because that read may have changed the preferences; a sync
    // placed before it would miss the inferred mode.
    preferences.sync();
    // Keys are reported only as present or absent, so their values never reach the output.
    const auto presence = [](const std::optional<QString> &key) { return key ? "present" : "absent"; };
    printLine(json{{"serviceMode", aiServiceModeRawValue(mode).toStdString()},
                   {"textBaseURL", model.textBaseURL().toStdString()},
                   {"textModel", model.textModel().toStdString()},
                   {"visionBaseURL", model.visionBaseURL().toStdString()},
                   {"visionModel", model.visionModel().toStdString()},
                   {"reasoningProfile", modelReasoningProfileRawValue(model.reasoningProfile()).toStdString()},
                   {"textKey", presence(model.textAPIKey())},
                   {"visionKey", presence(model.visionAPIKey())},
                   {"isTextBYOKConfigured", model.isTextBYOKConfigured()},
                   {"isVisionBYOKConfigured", model.isVisionBYOKConfigured()}}
                  .dump());
    return kExitSuccess;
}

/// One request of `ai complete`'s input.
ModelRequest requestFromJson(const json &item)
{
    if (!item.is_object())
        throw UsageError(QStringLiteral("each request is a JSON object"));
    // A missing member and one that is not a string both give a null QString. The contains test
    // has to come first, because operator[] on a const json requires the key to exist.
    const auto text = [&](const char *key) {
        return item.contains(key) && item[key].is_string() ? QString::fromStdString(item[key].get<std::string>())
                                                           : QString();
    };
    std::optional<double> temperature;
    // JSON has no way to write NaN, so the string "nan" stands for it. Leaving the member out
    // keeps the temperature unset, while an explicit null or any other string is refused.
    if (item.contains("temperature")) {
        const json &value = item["temperature"];
        if (value.is_number())
            temperature = value.get<double>();
        else if (value == "nan")
            temperature = std::numeric_limits<double>::quiet_NaN();
        else
            throw UsageError(QStringLiteral("\"temperature\" is a number or \"nan\""));
    }
    const QString intentText = text("intent");
    const std::optional<ModelReasoningIntent> intent = modelReasoningIntentFromName(intentText);
    if (!intent)
        throw UsageError(QStringLiteral("unknown intent: %1").arg(intentText));
    std::optional<ModelFeatureTag> feature;
    // Leaving "feature" out gives a request without a tag, but a member that is there must name a
    // known one, so a misspelling is reported instead of being dropped.
    if (item.contains("feature")) {
        feature = modelFeatureTagFromRawValue(text("feature"));
        if (!feature)
            throw UsageError(QStringLiteral("unknown feature: %1").arg(text("feature")));
    }
    const CanonicalLanguage anchor = item.contains("anchor") ? anchorFrom(text("anchor")) : CanonicalLanguage::ZhHans;
    QList<QByteArray> images;
    // The input holds file paths, not image data; a relative path is resolved against the working
    // directory. The bytes are read here, so an unreadable file stops the command before any
    // request is sent.
    for (const json &path : item.value("images", json::array())) {
        QFile file(QString::fromStdString(path.get<std::string>()));
        if (!file.open(QIODevice::ReadOnly))
            throw CommandError(QStringLiteral("unreadableImage"),
                               QStringLiteral("cannot read the image %1").arg(file.fileName()));
        images.append(file.readAll());
    }
    return ModelRequest::make(text("system"), text("user"), item.value("jsonSchema", false), images, temperature,
                              *intent, feature, LocaleProvider::canonical(anchor));
}

/// Runs one request to its end in a nested event loop.
json completeOne(ModelProvider &provider, ModelRequest request)
{
    QEventLoop loop;
    // Tells whether the coroutine has already ended by the time control returns from starting it;
    // see the test before loop.exec().
    bool done = false;
    bool committed = false;
    json result;
    // The captures live in this lambda object, not in the coroutine frame, so it is kept in a
    // named variable that outlasts the run; a temporary would leave the coroutine with dangling
    // references.
    const auto runner = [&]() -> QCoro::Task<> {
        try {
            const QString reply = co_await provider.complete(std::move(request), [&] { committed = true; });
            result = {{"reply", reply.toStdString()}};
        } catch (const ModelProviderError &error) {
            // A defect, when there is one, is printed as its token in "detail"; otherwise the
            // error's own detail text is used.
            result = {{"error",
                       {{"case", ModelProviderError::caseName(error.errorCase()).toStdString()},
                        {"detail", error.defect() ? responseDefectToken(*error.defect()).toStdString()
                                                  : error.detail().toStdString()},
                        {"description", std::string(error.what())}}}};
        } catch (const std::exception &error) {
            // Without this handler another exception would skip the two lines after the try block,
            // and the nested loop would never be told to quit.
            result = {{"error", {{"case", "other"}, {"detail", ""}, {"description", std::string(error.what())}}}};
        }
        done = true;
        loop.quit();
    };
    // A QCoro task starts at once and runs up to its first real suspension, so it may be finished
    // already when this line returns.
    QCoro::Task<> running = runner();
    // A quit() issued before exec() has no effect, so entering the loop after the coroutine has
    // ended would wait forever.
    if (!done)
        loop.exec();
    // Added last because both outcomes assign a whole new object to result, which would wipe an
    // earlier member. It appears with errors too, showing whether the commit callback ran before
    // the failure.
    result["committed"] = committed;
    return result;
}

int complete(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl ai complete --base-url URL --model M --key-env VAR [--profile P] "
                              "[--timeout-ms N] < requests.json"),
               {QStringLiteral("base-url"), QStringLiteral("model"), QStringLiteral("key-env"), QStringLiteral("profile"),
                QStringLiteral("timeout-ms")},
               {},
               0,
               0,
               DatabaseUse::None});
    // These two are checked here for presence with the values dropped; providerFromOptions then
    // reads the options from the same arguments.
    requiredOption(arguments, "model");
    requiredOption(arguments, "key-env");
    const std::shared_ptr<ModelProvider> provider = providerFromOptions(arguments, QString(), true);
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // The depth is checked on the raw text, before the parser builds a tree from it.
    if (!jsonNestingWithin(input))
        throw UsageError(QStringLiteral("standard input: ") + jsonNestingRefusal());
    // With exceptions off, malformed text yields a discarded value, which is not an array, so
    // broken JSON and a wrong top-level type meet the same refusal.
    const json requests = json::parse(input, nullptr, false);
    if (!requests.is_array())
        throw UsageError(QStringLiteral("standard input holds a JSON array of requests"));
    // All items are built before the first is sent. If the third of three is invalid, the command
    // stops without having made the first two requests.
    std::vector<ModelRequest> built;
    for (const json &item : requests)
        built.push_back(requestFromJson(item));
    json results = json::array();
    // Requests run strictly one after another, so results keep the order of the input. A failed
    // one adds its error object and the next still runs; an empty input array prints [].
    for (ModelRequest &request : built)
        results.push_back(completeOne(*provider, std::move(request)));
    printLine(results.dump());
    return kExitSuccess;
}

int dispatchAi(const QStringList &args)
{
    // Static, so the table is built on the first call only. A new verb needs an entry here and a
    // line in kAiUsage, which is kept by hand.
    static const Subcommands subcommands = {
        {QStringLiteral("presets"), presets},   {QStringLiteral("match"), match},
        {QStringLiteral("validate"), validate}, {QStringLiteral("inject"), inject},
        {QStringLiteral("language"), language}, {QStringLiteral("settings"), settings},
        {QStringLiteral("complete"), complete},
    };
    return dispatchSubcommand("ai", kAiUsage, subcommands, args);
}

// A namespace-scope object whose constructor runs during static initialization, which is how the
// group gets registered without a call from here.
const Registrar aiCommand({"ai", "AI presets, validation, reasoning members, settings and model requests", dispatchAi});

} // namespace

} // namespace zelvo::kitctl
