#include "app/widgets/first_use_warmup.h"

#include "app/widgets/panel_widgets.h"
#include "kit/base/named_pools.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTextLayout>
#include <QtMath>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace zelvo {
namespace {

FirstUseWarmup *g_firstUseWarmup = nullptr;
bool g_firstUseWarmupFinished = false;

/// The Latin alphabet, equal-width digits, punctuation and the Han characters of the interface's own texts (those of
/// the panels' first screens among them), in parts that each cost a font one short turn: enough to load each font's
/// engine, its fallback for Chinese and their shaping plans, and to put the glyphs of names, paths and labels in the
/// glyph cache before a panel draws them.
QStringList firstUseSampleTexts()
{
    return {QStringLiteral("Aa Gg 0123456789 %/:…（）「」 全部应用取消整理分组文件夹空间设置重试原因尚未解读审阅并移动开始"),
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz %/:.,;-_+#&@~'\"!?()[]·，。：、"),
            QStringLiteral("基本信息名称描述颜色可以不填监控的里有"), QStringLiteral("新时会提示是否加入添改了马上生效完成默认已忽略使中归档项")};
}

/// The first part of the sample: the texts that widget steps show.
QString firstUseSampleText()
{
    return firstUseSampleTexts().constFirst();
}

/// A symbol the panels draw on their first screen, at its size and in its colour.
struct FirstUseSymbol
{
    const char *name;
    qreal size;
    const DynamicColor &(*color)();
};

/// The symbols of the space settings, the rail's list of spaces and the audit dock, each rasterised once into the
/// shared caches of drawn symbols (the SVG parsed and drawn, then kept by name, size and colour).
void warmFirstUseSymbols()
{
    namespace C = DesignTokens::Colors;
    static const FirstUseSymbol symbols[] = {
        {"xmark", 12, &C::textSecondary},        {"xmark", 9, &C::textTertiary},
        {"xmark", 10.5, &C::textTertiary},       {"folder", 20, &C::accent},
        {"folder", 12, &C::accent},              {"chevron.down", 9, &C::textTertiary},
        {"chevron.right", 9, &C::textTertiary},  {"chevron.right", 9, &C::accent},
        {"pencil", 13, &C::textSecondary},       {"link", 11, &C::accent},
        {"exclamationmark.circle", 11, &C::danger},
    };
    QImage image(QSize(32, 32), QImage::Format_ARGB32_Premultiplied);
    for (const FirstUseSymbol &symbol : symbols) {
        const QSize box(qCeil(symbol.size) + 4, qCeil(symbol.size) + 4);
        SymbolGlyph glyph(QString::fromLatin1(symbol.name), symbol.size, symbol.color(), box);
        glyph.setAttribute(Qt::WA_DontShowOnScreen);
        image.fill(Qt::transparent);
        glyph.render(&image);
    }
}

/// The design fonts, each once, with the letter-spaced forms the section and chip labels draw.
QList<QFont> firstUseFonts()
{
    namespace F = DesignTokens::Fonts;
    QList<QFont> fonts = {F::numHero(),  F::panelTitle(), F::bodyEmphasis(), F::body(),          F::cardTitle(),
                          F::caption(),  F::sectionLabel(), F::digits(),     F::chipLabel(),     F::captionDigits(),
                          F::railInitial(), F::flowStageName(), QFont()};
    QFont section = F::sectionLabel();
    section.setLetterSpacing(QFont::AbsoluteSpacing, F::sectionLabelTracking);
    QFont chip = F::chipLabel();
    chip.setLetterSpacing(QFont::AbsoluteSpacing, F::chipLabelTracking);
    fonts << section << chip;
    QList<QFont> distinct;
    QSet<QString> seen;
    for (const QFont &font : fonts) {
        const QString key = font.key() + QString::number(font.letterSpacing());
        if (!seen.contains(key)) {
            seen.insert(key);
            distinct.append(font);
        }
    }
    return distinct;
}

/// Shapes `text` in `font`, measures it as labels do and draws it, so that the engines, the shaping plans and
/// the glyph cache of the raster engine are ready.
void warmFirstUseFont(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QFontMetrics metrics(font);
    metrics.boundingRect(QRect(0, 0, 200, 400), Qt::TextWordWrap, text);
    // Wide enough for the whole line: every glyph of it is drawn, and so rasterised into the cache.
    QImage image(QSize(std::min(metrics.horizontalAdvance(text) + 8, 4096), metrics.height() + 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(QPointF(0, metrics.ascent()), text);
}

/// Makes, polishes, measures and paints one widget of a class, then deletes it.
void warmFirstUseWidget(std::unique_ptr<QWidget> widget)
{
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->setFont(DesignTokens::Fonts::body());
    widget->ensurePolished();
    widget->resize(widget->sizeHint().expandedTo(QSize(120, 24)));
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image);
}

template <typename Widget>
std::function<void()> firstUseWidgetStep()
{
    return [] {
        auto widget = std::make_unique<Widget>();
        if constexpr (std::is_base_of_v<QLineEdit, Widget> || std::is_base_of_v<QLabel, Widget> ||
                      std::is_base_of_v<QAbstractButton, Widget>) {
            widget->setText(firstUseSampleText());
        } else if constexpr (std::is_base_of_v<QComboBox, Widget>) {
            widget->addItem(firstUseSampleText());
        }
        warmFirstUseWidget(std::move(widget));
    };
}

} // namespace

FirstUseWarmup::FirstUseWarmup() : QObject(QCoreApplication::instance()), m_steps(steps()) {}

void FirstUseWarmup::start()
{
    Q_ASSERT(QCoreApplication::instance());
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (g_firstUseWarmup || g_firstUseWarmupFinished)
        return;
    g_firstUseWarmup = new FirstUseWarmup;
    // The text catalogs are read and decompressed once, by whichever thread asks first; any thread may.
    NamedPools::start(NamedPools::utility(), [] { KitLocalization::bundle(); });
    auto *timer = new QTimer(g_firstUseWarmup);
    timer->setInterval(stepIntervalMilliseconds);
    connect(timer, &QTimer::timeout, g_firstUseWarmup, &FirstUseWarmup::runNextStep);
    connect(g_firstUseWarmup, &FirstUseWarmup::finished, timer, &QTimer::stop);
    connect(g_firstUseWarmup, &QObject::destroyed, [] { g_firstUseWarmup = nullptr; });
    QTimer::singleShot(startDelayMilliseconds, timer, qOverload<>(&QTimer::start));
}

bool FirstUseWarmup::isFinished()
{
    return g_firstUseWarmupFinished;
}

FirstUseWarmup *FirstUseWarmup::instance()
{
    return g_firstUseWarmup;
}

std::vector<std::function<void()>> FirstUseWarmup::steps()
{
    // The font database first: fontconfig reads its configuration and the list of fonts once.
    std::vector<std::function<void()>> steps{[] { QFontDatabase::families(); }};
    const QStringList samples = firstUseSampleTexts();
    for (const QString &sample : samples) {
        for (const QFont &font : firstUseFonts())
            steps.emplace_back([font, sample] { warmFirstUseFont(font, sample); });
    }
    steps.emplace_back(&warmFirstUseSymbols);
    // The widget classes of the panels, each made and painted once.
    steps.push_back(firstUseWidgetStep<QLabel>());
    steps.push_back(firstUseWidgetStep<QLineEdit>());
    steps.push_back(firstUseWidgetStep<QPushButton>());
    steps.push_back(firstUseWidgetStep<QToolButton>());
    steps.push_back(firstUseWidgetStep<QCheckBox>());
    steps.push_back(firstUseWidgetStep<QComboBox>());
    steps.push_back(firstUseWidgetStep<QProgressBar>());
    steps.push_back(firstUseWidgetStep<QScrollArea>());
    steps.push_back(firstUseWidgetStep<QListView>());
    return steps;
}

void FirstUseWarmup::runNextStep()
{
    if (m_next < m_steps.size()) {
        m_steps[m_next]();
        ++m_next;
    }
    if (m_next == m_steps.size() && !g_firstUseWarmupFinished) {
        g_firstUseWarmupFinished = true;
        Q_EMIT finished();
    }
}

} // namespace zelvo
