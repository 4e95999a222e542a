// `kitctl render --db FILE --space ID --size WxH [--scale S] [--appearance light|dark] -o out.png`
// `kitctl render --mark SIZE|template [--scale S] [--appearance light|dark] -o out.png` (with the application)
// `kitctl render --snapshot FILE.json --size WxH [--scale S] [--appearance light|dark] -o out.png`
//   both with [--select CARD[,CARD...]] [--hover CARD] [--select-association ID] [--all-associations]
// Draws a space's canvas, or a snapshot given in the JSON form `kitctl layout` reads, offscreen through a canvas view
// of the image's size (snapshot applied, viewport set, cards near it attached), and writes the view's inspection log
// (transitions, thumbnail requests, attached cards, groups) beside the image as out.png.json. A snapshot file may
// carry "associations" and "relationGroups" (see readSnapshotRelations) and a "render" member with card and group
// states, selection, hover and the association options (see CanvasRenderOptions::readDecorations); with a database
// the same come from --select, --hover, --select-association and --all-associations.

#include "tools/kitctl/kitctl.h"
#ifdef ZELVO_KITCTL_MARK
#include "tools/kitctl/mark_render.h"
#endif

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/canvas_view/canvas_snapshot_renderer.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/database/database_queue.h"
#include "kit/database/json_decoding_error.h"
#include "kit/database/session_record.h"
#include "kit/base/json_nesting.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace zelvo::kitctl {

namespace {

const char *const kRenderUsage =
    "usage: kitctl render (--db FILE --space ID | --snapshot FILE.json) --size WxH [--scale S] "
    "[--appearance light|dark] [--select CARD[,CARD...]] [--hover CARD] [--select-association ID] "
    "[--all-associations] -o out.png";

QSize parseSize(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    const int w = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int h = match.hasMatch() ? match.captured(2).toInt() : 0;
    // 16384 on a side keeps one image under a gigabyte.
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        throw UsageError(QStringLiteral("--size must be WxH with sides from 1 to 16384, not \"%1\"").arg(text));
    return QSize(w, h);
}

CanvasSnapshot snapshotFromFile(const QString &path, CanvasRenderOptions &options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("unreadableFile"),
                           QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const std::string text = file.readAll().toStdString();
    if (!jsonNestingWithin(text))
        throw CommandError(QStringLiteral("invalidJson"), QStringLiteral("%1: ").arg(path) + jsonNestingRefusal());
    const nlohmann::json input = nlohmann::json::parse(text, nullptr, false);
    if (input.is_discarded())
        throw CommandError(QStringLiteral("invalidJson"), QStringLiteral("%1 is not JSON").arg(path));
    try {
        if (input.is_object() && input.contains("render"))
            options.readDecorations(input.at("render"));
        CanvasSnapshot snapshot = canvasSnapshotFromJson(input);
        readSnapshotRelations(input, snapshot);
        return snapshot;
    } catch (const JsonDecodingError &error) {
        throw CommandError(QStringLiteral("invalidSnapshot"), error.description());
    }
}

/// Selection and hover from the command line; they add to what a snapshot file's "render" member says.
void readPointerOptions(const ParsedArguments &parsed, CanvasRenderOptions &options)
{
    const auto found = parsed.options.find(QStringLiteral("select"));
    if (found != parsed.options.end()) {
        for (const QString &value : found->second) {
            for (const QString &id : value.split(u',', Qt::SkipEmptyParts))
                options.selectedCardIds.insert(id.trimmed());
        }
    }
    if (const auto hover = parsed.option(QStringLiteral("hover")))
        options.hoveredCardId = *hover;
    if (const auto association = parsed.option(QStringLiteral("select-association")))
        options.selectedAssociationId = *association;
    if (parsed.flag(QStringLiteral("all-associations")))
        options.showAllAssociations = true;
}

int render(QStringList args)
{
    // "-o" is the one short option kitctl takes.
    for (QString &arg : args) {
        if (arg == QLatin1String("-o"))
            arg = QStringLiteral("--output");
    }
#ifdef ZELVO_KITCTL_MARK
    // The brand mark instead of a canvas.
    if (args.contains(QStringLiteral("--mark")))
        return renderMark(args);
#endif
    const bool fromSnapshot = args.contains(QStringLiteral("--snapshot"));
    CommandSpec spec{QString::fromLatin1(kRenderUsage),
                     {QStringLiteral("size"), QStringLiteral("scale"), QStringLiteral("appearance"),
                      QStringLiteral("output"), fromSnapshot ? QStringLiteral("snapshot") : QStringLiteral("space"),
                      QStringLiteral("select"), QStringLiteral("hover"), QStringLiteral("select-association")},
                     {QStringLiteral("all-associations")},
                     0,
                     0,
                     fromSnapshot ? DatabaseUse::None : DatabaseUse::Existing};
    const Invocation invocation = parseAndOpen(args, spec);
    const ParsedArguments &parsed = invocation.arguments;
    const auto required = [&](const char *name) {
        const std::optional<QString> value = parsed.option(QString::fromLatin1(name));
        if (!value || value->isEmpty())
            throw UsageError(QStringLiteral("missing --%1\n").arg(QLatin1String(name))
                             + QString::fromLatin1(kRenderUsage));
        return *value;
    };

    CanvasRenderOptions options;
    options.size = parseSize(required("size"));
    const QString output = required("output");
    if (const auto scale = parsed.option(QStringLiteral("scale"))) {
        bool ok = false;
        const double value = scale->toDouble(&ok);
        if (!ok || !(value > 0) || value > 64)
            throw UsageError(QStringLiteral("--scale must be a number above 0 and at most 64"));
        options.scale = value;
    }
    const QString appearance = parsed.option(QStringLiteral("appearance")).value_or(QStringLiteral("light"));
    if (appearance != QLatin1String("light") && appearance != QLatin1String("dark"))
        throw UsageError(QStringLiteral("--appearance is light or dark"));
    options.appearance = appearance == QLatin1String("dark") ? Appearance::Dark : Appearance::Light;

    readPointerOptions(parsed, options);

    CanvasSnapshot snapshot;
    if (fromSnapshot) {
        snapshot = snapshotFromFile(required("snapshot"), options);
    } else {
        const QString space = required("space");
        const bool exists =
            invocation.db->read([&](Database &db) { return SessionRecord::fetchOne(db, space).has_value(); });
        if (!exists)
            throw CommandError(QStringLiteral("missingSpace"), QStringLiteral("no space with id %1").arg(space));
        snapshot = SnapshotPublisher::loadSnapshot(invocation.db, space);
    }

    const CanvasRenderResult result = renderCanvasThroughView(snapshot, options);
    QSaveFile image(output);
    if (!image.open(QIODevice::WriteOnly) || !result.image.save(&image, "PNG") || !image.commit())
        throw CommandError(QStringLiteral("unwritableFile"), QStringLiteral("cannot write %1").arg(output));
    QSaveFile log(output + QStringLiteral(".json"));
    const QByteArray logText = QByteArray::fromStdString(result.log().dump(2) + "\n");
    if (!log.open(QIODevice::WriteOnly) || log.write(logText) != logText.size() || !log.commit())
        throw CommandError(QStringLiteral("unwritableFile"), QStringLiteral("cannot write %1.json").arg(output));
    printLine(result.log().dump());
    return kExitSuccess;
}

const Registrar renderCommand({"render", "draws a space's canvas, or a snapshot, offscreen into a PNG", render, true});

} // namespace

} // namespace zelvo::kitctl
