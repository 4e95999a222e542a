// `kitctl render --mark SIZE [--scale S] [--appearance light|dark] -o out.png`
// Draws the brand mark as the identity island draws it, SIZE × SIZE device-independent pixels at the scale; SIZE
// "template" draws the tray's 18-pixel template (black coverage) instead. Prints the geometry as JSON.

#include "tools/kitctl/mark_render.h"
#include "tools/kitctl/kitctl.h"

#include "app/chrome/zelvo_mark.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"

#include <nlohmann/json.hpp>

#include <QSaveFile>

namespace zelvo::kitctl {

namespace {

// Turns the command's options into one PNG file and a JSON report. `renderMark` checks every
// option before it draws, so a bad value leaves the output path untouched. The image is committed
// to disk before the report is printed, so a printed report means that the file was written.
// Option mistakes are thrown as `UsageError` and a failed write as `CommandError`; neither is
// handled here, so the caller has to catch them.
const char *const kMarkUsage =
    "usage: kitctl render --mark SIZE|template [--scale S] [--appearance light|dark] -o out.png";

nlohmann::json markRectJson(const QRectF &rect)
{
    return {{"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}};
}

} // namespace

int renderMark(const QStringList &args)
{
    // All four options take a value. The two zeros are the least and the most positional words, so
    // a stray word is not part of this command's form.
    CommandSpec spec{QString::fromLatin1(kMarkUsage),
                     {QStringLiteral("mark"), QStringLiteral("scale"), QStringLiteral("appearance"),
                      QStringLiteral("output")},
                     {},
                     0,
                     0,
                     DatabaseUse::None};
    const Invocation invocation = parseAndOpen(args, spec);
    const ParsedArguments &parsed = invocation.arguments;
    const QString sizeText = parsed.option(QStringLiteral("mark")).value_or(QString());
    const QString output = parsed.option(QStringLiteral("output")).value_or(QString());
    if (output.isEmpty())
        throw UsageError(QStringLiteral("missing -o\n") + QString::fromLatin1(kMarkUsage));
    const bool asTemplate = sizeText == QLatin1String("template");
    bool sizeOk = asTemplate;
    // The range test is written as `!(size >= 1)` because a NaN compares false with everything:
    // `size < 1` would let it through. An infinite size fails the upper bound.
    const double size = asTemplate ? ZelvoMark::statusItemSize : sizeText.toDouble(&sizeOk);
    // 4096 on a side keeps the image small.
    if (!sizeOk || !(size >= 1) || size > 4096)
        throw UsageError(QStringLiteral("--mark takes a size from 1 to 4096 or \"template\", not \"%1\"").arg(sizeText));
    // Without `--scale` the limits below are skipped, which holds because a size of at most 4096
    // at scale 1 stays within 8192.
    double scale = 1;
    if (const auto scaleText = parsed.option(QStringLiteral("scale"))) {
        bool ok = false;
        // The last limit is on the product: size 1024 passes at scale 8 (8192) but not at 9
        // (9216), and size 4096 goes no higher than scale 2.
        scale = scaleText->toDouble(&ok);
        if (!ok || !(scale > 0) || scale > 16 || size * scale > 8192)
            throw UsageError(QStringLiteral("--scale must be above 0, at most 16, and keep the side under 8192"));
    }
    // Matched exactly, in lower case. Once other words are refused here, the choice below can take
    // whatever is not "dark" as light.
    const QString appearanceText = parsed.option(QStringLiteral("appearance")).value_or(QStringLiteral("light"));
    if (appearanceText != QLatin1String("light") && appearanceText != QLatin1String("dark"))
        throw UsageError(QStringLiteral("--appearance is light or dark"));
    const Appearance appearance = appearanceText == QLatin1String("dark") ? Appearance::Dark : Appearance::Light;

    // The template gets no colours, so `--appearance` is checked but changes nothing in it.
    const QImage image = asTemplate ? ZelvoMark::statusItemTemplateImage(scale)
                                    : ZelvoMark::render(size, scale, DesignTokens::Colors::textPrimary().resolve(appearance),
                                                        DesignTokens::Colors::accent().resolve(appearance));
    // `QSaveFile` writes to a temporary file and replaces the target only in `commit()`. If
    // opening or encoding fails, the throw destroys it uncommitted and a file already at the path
    // keeps its content.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        throw CommandError(QStringLiteral("unwritableFile"), QStringLiteral("cannot write %1").arg(output));
    // Computed from the size alone, so the reported square, line width, corner radius and dot do
    // not include the scale; only "pixels" is read from the drawn image.
    const ZelvoMarkGeometry geometry = ZelvoMarkGeometry::forSize(size);
    const nlohmann::json report = {{"size", size},
                                   {"scale", scale},
                                   {"template", asTemplate},
                                   {"pixels", image.width()},
                                   {"square", markRectJson(geometry.square)},
                                   {"lineWidth", geometry.lineWidth},
                                   {"cornerRadius", geometry.cornerRadius},
                                   {"dot", markRectJson(geometry.dot)}};
    printLine(QString::fromStdString(report.dump()));
    return kExitSuccess;
}

} // namespace zelvo::kitctl
