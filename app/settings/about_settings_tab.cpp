/*
 * Builds the settings page that shows the application's identity, its developer and a list of
 * support links. The constructor first completes the hooks and works out the texts and addresses,
 * then build() makes the widgets once and keeps pointers to those that change later. After that
 * only two refreshes touch them: refreshUpdates follows the update controller and refreshColors
 * follows the appearance. Both need the widgets from build(), so they run after it, once directly
 * and then on signals.
 */
#include "app/settings/about_settings_tab.h"

#include "app/settings/open_source_licenses_window.h"
#include "app/settings/settings_info_row.h"
#include "app/settings/settings_section.h"
#include "app/settings/settings_style.h"
#include "app/shell/app_external_links.h"
#include "app/window/desktop_handoff.h"
#include "kit/updates/app_update_controller.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/settings_localization.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {

namespace {

// Named constants rather than inline literals, because build() looks these texts up and
// sourceTexts() lists the same pointers; the two cannot drift apart.
constexpr const char *aboutCheckForUpdatesText = QT_TRANSLATE_NOOP("Kit", "检查更新");
constexpr const char *aboutLicensesText = QT_TRANSLATE_NOOP("Kit", "开源许可");

// In logical pixels, for both the label and the pixmap; the pixmap gets more device pixels on a
// scaled screen.
constexpr int aboutIconSize = 96;
constexpr int aboutRowHeight = 28;

/// A support entry: its title on the left, a symbol on the right; the whole row answers clicks.
class AboutSupportRow final : public QAbstractButton
{
public:
    enum class Symbol { External, Disclosure };

    AboutSupportRow(const QString &title, Symbol symbol, QWidget *parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        // Reachable by Tab as well as by click, so that Space can press the row; paintEvent shows
        // the focus with the same fill as a press.
        setFocusPolicy(Qt::StrongFocus);
        setFont(DesignTokens::Fonts::body());
        // Fixed vertically, so the height is exactly the one sizeHint gives, while the width
        // follows the section.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // The 40 covers the 24 that paintEvent keeps free for the symbol plus 16 to spare. A title
        // 100 wide asks for 140 and gets a text area of 116, so at its hinted width it is not
        // elided.
        return {fontMetrics().horizontalAdvance(text()) + 40, aboutRowHeight};
    }

protected:
    // Resolves the colours on every paint, so the row stores none and needs no part in
    // refreshColors.
    void paintEvent(QPaintEvent *) override
    {
        namespace C = DesignTokens::Colors;
        const Appearance appearance = currentAppearance();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() || hasFocus()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(-4, 0, 4, 0), 6, 6);
            painter.fillPath(path, C::stateFill().resolve(appearance));
        }
        painter.setPen(C::textPrimary().resolve(appearance));
        painter.setFont(font());
        // Keeps the title clear of the symbol. In a row 300 wide the text ends at 276, while the
        // arrow, centred at 292, spans 288 to 296.
        const QRect textRect = rect().adjusted(0, 0, -24, 0);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
        // The symbol: an arrow up and to the right for a page outside, a chevron for a window of ours.
        QPen pen(C::textSecondary().resolve(appearance), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF centre(width() - 8, height() / 2.0);
        if (m_symbol == Symbol::External) {
            // The y axis points down, so this runs from the lower left to the upper right; the
            // polyline below adds the head, with its corner at the arrow's tip.
            painter.drawLine(centre + QPointF(-4, 4), centre + QPointF(4, -4));
            painter.drawPolyline(QPolygonF{centre + QPointF(-2, -4), centre + QPointF(4, -4), centre + QPointF(4, 2)});
        } else {
            painter.drawPolyline(QPolygonF{centre + QPointF(-2, -5), centre + QPointF(3, 0), centre + QPointF(-2, 5)});
        }
    }

private:
    Symbol m_symbol;
};

QLabel *aboutLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The name comes from the bundle's values; plain text keeps a "<" or "&" in it from being read
    // as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

/// The application's icon; without one, its mark in the primary text colour of the appearance.
QPixmap aboutApplicationIcon(qreal scale, Appearance appearance)
{
    const QIcon window = QApplication::windowIcon();
    // An icon set on the application is used as it is; only the fallback below depends on the
    // appearance.
    if (!window.isNull())
        return window.pixmap(QSize(aboutIconSize, aboutIconSize), scale);
    // The size is logical: at a scale of 2 the mark is rendered with 192 device pixels a side for
    // the requested 96.
    QPixmap mark = QIcon(QStringLiteral(":/icons/zelvo.mark.svg")).pixmap(QSize(aboutIconSize, aboutIconSize), scale);
    QPainter painter(&mark);
    // SourceIn keeps the mark's alpha and replaces its colour, so the fill tints the shape and
    // leaves the transparent part transparent. Plain filling would give a solid square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in logical coordinates on a scaled pixmap, hence the device-independent
    // size.
    painter.fillRect(QRect(QPoint(0, 0), mark.deviceIndependentSize().toSize()),
                     DesignTokens::Colors::textPrimary().resolve(appearance));
    return mark;
}

} // namespace

// What the tab keeps between build() and the refreshes. The widgets belong to their Qt parents, so
// these pointers are only borrowed, and they are null until build() has run.
struct AboutSettingsTab::Parts
{
    Hooks hooks;
    Content content;
    QLabel *icon = nullptr;
    QPushButton *checkForUpdates = nullptr;
    // The labels that refreshColors gives the secondary text colour; a new label of that kind has
    // to be appended here or it keeps its default colour.
    QList<QLabel *> secondaryLabels;
    QLabel *name = nullptr;
    QList<QFrame *> hairlines;
};

// Empty hooks make the main constructor fill in both defaults.
AboutSettingsTab::AboutSettingsTab(const SettingsContext &context, QWidget *parent)
    : AboutSettingsTab(context, {}, parent)
{
}

AboutSettingsTab::AboutSettingsTab(const SettingsContext &context, Hooks hooks, QWidget *parent)
    : QWidget(parent), m_context(context), m_parts(std::make_unique<Parts>())
{
    // Each hook is defaulted on its own, so a caller can replace one and keep the other. From here
    // on neither is empty, and the click handlers call them without a test.
    if (!hooks.openUrl)
        hooks.openUrl = &DesktopHandoff::openWithDesktop;
    if (!hooks.showNotices)
        hooks.showNotices = [] { OpenSourceLicensesWindowController::shared().showWindow(); };
    m_parts->hooks = std::move(hooks);
    // Has to come before build(), which copies the texts and addresses into widgets and handlers.
    m_parts->content = content(m_context.bundle, KitLocalization::preferredLocalizations());
    setObjectName(QStringLiteral("aboutSettingsTab"));
    build();
    // Without a controller nothing is connected, and refreshUpdates leaves the button disabled.
    if (m_context.updates)
        connect(m_context.updates, &AppUpdateController::changed, this, [this] { refreshUpdates(); });
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, [this] { refreshColors(); });
    // No signal need arrive after construction, so the first button state and the first colours
    // are set directly.
    refreshUpdates();
    refreshColors();
}

AboutSettingsTab::~AboutSettingsTab() = default;

// Works from its two arguments alone and touches no widget, so the texts and addresses can be had
// without building a tab.
AboutSettingsTab::Content AboutSettingsTab::content(const QVariantMap &bundle, const QStringList &preferredLocalizations)
{
    using L = SettingsLocalization;
    Content content;
    const QVariant name = bundle.value(QString::fromLatin1(L::nameKey));
    // Checks the stored type because toString() would also convert other values: a number 5 would
    // become the name "5". A missing key gives an invalid variant and so the fallback name as
    // well.
    content.name = name.typeId() == QMetaType::QString ? name.toString() : L::text(L::Key::fallbackAppName);
    content.versionText = L::appVersion(bundle);
    content.versionLine = L::format(L::Key::aboutVersionFormat, {content.versionText});
    content.helpURL = AppExternalLinks::helpCenterURL(preferredLocalizations);
    content.privacyURL = AppExternalLinks::privacyURL(preferredLocalizations);
    // Gets the bare version text, not the formatted line shown under the name.
    content.feedbackURL = AppExternalLinks::feedbackMailURL(content.versionText);
    return content;
}

// Lists the texts this page looks up directly; its others come through SettingsLocalization keys.
// A new direct text belongs in this list too.
QList<const char *> AboutSettingsTab::sourceTexts()
{
    return {aboutCheckForUpdatesText, aboutLicensesText};
}

// Runs once, from the constructor; a second call would add another set of widgets and overwrite
// the kept pointers.
void AboutSettingsTab::build()
{
    using L = SettingsLocalization;
    namespace F = DesignTokens::Fonts;
    Parts &parts = *m_parts;
    const KitTextContext texts = KitTextContext::current();

    QVBoxLayout *column = SettingsStyle::scrollingColumn(this, QStringLiteral("about"), 16);
    // The widget that holds the column, not the tab itself, is the parent of the sections, so that
    // they scroll with it.
    QWidget *content = column->parentWidget();

    // Who the application is.
    auto *identity = new QVBoxLayout();
    identity->setSpacing(8);
    parts.icon = new QLabel(content);
    parts.icon->setObjectName(QStringLiteral("settings.about.icon"));
    parts.icon->setFixedSize(aboutIconSize, aboutIconSize);
    identity->addWidget(parts.icon, 0, Qt::AlignHCenter);
    parts.name = aboutLabel(parts.content.name, F::panelTitle(), content);
    parts.name->setObjectName(QStringLiteral("settings.about.name"));
    identity->addWidget(parts.name);
    auto *version = aboutLabel(parts.content.versionLine, F::caption(), content);
    version->setObjectName(QStringLiteral("settings.about.version"));
    parts.secondaryLabels.append(version);
    identity->addWidget(version);
    parts.checkForUpdates = new QPushButton(texts.text(aboutCheckForUpdatesText), content);
    parts.checkForUpdates->setObjectName(QStringLiteral("settings.about.checkForUpdates"));
    parts.checkForUpdates->setFont(F::bodyEmphasis());
    parts.checkForUpdates->setFixedHeight(30);
    parts.checkForUpdates->setFlat(true);
    parts.checkForUpdates->setCursor(Qt::PointingHandCursor);
    connect(parts.checkForUpdates, &QPushButton::clicked, this, [this] {
        // Asked again at the press: the controller may have started a check meanwhile.
        if (m_context.updates && m_context.updates->canCheckForUpdates())
            m_context.updates->checkForUpdates();
    });
    identity->addWidget(parts.checkForUpdates, 0, Qt::AlignHCenter);
    auto *tagline = aboutLabel(L::text(L::Key::aboutTagline), F::body(), content);
    tagline->setObjectName(QStringLiteral("settings.about.tagline"));
    parts.secondaryLabels.append(tagline);
    identity->addWidget(tagline);
    column->addLayout(identity);

    // The developer.
    auto *developer = new SettingsSection(std::nullopt, content);
    developer->setObjectName(QStringLiteral("settings.about.developerSection"));
    developer->addRow(new SettingsInfoRow(L::text(L::Key::developerLabel), QString::fromLatin1(developerName), developer));
    column->addWidget(developer);

    // Support.
    auto *support = new SettingsSection(std::nullopt, content);
    support->setObjectName(QStringLiteral("settings.about.supportSection"));
    // The address is captured by value because the handler outlives this function; `name` is used
    // at once. The opening hook is read from m_parts at the click.
    const auto link = [this, support](const QString &title, const char *name, QUrl url) {
        auto *row = new AboutSupportRow(title, AboutSupportRow::Symbol::External, support);
        row->setObjectName(QString::fromLatin1(name));
        connect(row, &QAbstractButton::clicked, this, [this, url] {
            DesktopHandoff::open(url, this, m_parts->hooks.openUrl);
        });
        support->addRow(row);
        // A divider after every link works because the licences row always follows: four rows get
        // three dividers and none at the bottom.
        support->addRow(SettingsStyle::divider(support));
    };
    link(L::text(L::Key::helpCenter), "settings.about.helpCenter", parts.content.helpURL);
    link(L::text(L::Key::privacyPolicy), "settings.about.privacyPolicy", parts.content.privacyURL);
    link(L::text(L::Key::sendFeedback), "settings.about.sendFeedback", parts.content.feedbackURL);
    auto *licenses = new AboutSupportRow(texts.text(aboutLicensesText), AboutSupportRow::Symbol::Disclosure, support);
    licenses->setObjectName(QStringLiteral("settings.about.openSourceLicenses"));
    connect(licenses, &QAbstractButton::clicked, this, [this] { m_parts->hooks.showNotices(); });
    support->addRow(licenses);
    column->addWidget(support);
    // Takes up the spare height, so the sections stay together at the top of a tall window.
    column->addStretch(1);
}

// Runs at construction and on each change of the controller. The click handler asks the same
// question again, so this state need not be up to date at the press.
void AboutSettingsTab::refreshUpdates()
{
    m_parts->checkForUpdates->setEnabled(m_context.updates && m_context.updates->canCheckForUpdates());
}

// Can be run any number of times, as each pass sets every colour afresh. The button's style sheet
// holds fixed values, so it has to be written again for each appearance; HexArgb names keep the
// alpha of the translucent colours.
void AboutSettingsTab::refreshColors()
{
    namespace C = DesignTokens::Colors;
    const Appearance appearance = currentAppearance();
    // A copy of the tab's palette with one role changed, so the labels keep its other colours.
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, C::textSecondary().resolve(appearance));
    for (QLabel *label : std::as_const(m_parts->secondaryLabels))
        label->setPalette(secondary);
    QPalette primary = palette();
    primary.setColor(QPalette::WindowText, C::textPrimary().resolve(appearance));
    m_parts->name->setPalette(primary);
    // Made again each time because the fallback mark is tinted for the appearance; the device
    // pixel ratio is also read afresh.
    m_parts->icon->setPixmap(aboutApplicationIcon(devicePixelRatioF(), appearance));
    // The secondary button of the design system: accent text (tertiary while disabled) on a soft accent capsule.
    m_parts->checkForUpdates->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 9px; padding: 0 12px; }"
                       "QPushButton:disabled { color: %3; }"
                       "QPushButton:pressed { background: %4; }")
            .arg(C::accent().resolve(appearance).name(QColor::HexArgb),
                 C::accentSoft().resolve(appearance).name(QColor::HexArgb),
                 C::textTertiary().resolve(appearance).name(QColor::HexArgb),
                 C::accentSoftHover().resolve(appearance).name(QColor::HexArgb)));
}

} // namespace zelvo
