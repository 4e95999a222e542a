/*
 * Builds and paints the capsule that names the open space and offers the space switcher and the
 * settings. A refresh pulls the name and card count from the model, measures the parts of fixed
 * width, and then picks the density that decides whether the count shows; a new available width
 * repeats only that last step. The size hints are computed from the same stored measurements. No
 * connection to the model is made here, so a changed name or count appears only after another
 * refresh. Buttons and menu entries pass their requests straight to the model.
 */
#include "app/chrome/identity_island.h"

#include "app/chrome/chrome_symbol_button.h"
#include "app/chrome/island_icon_button.h"
#include "app/chrome/rail_localization.h"
#include "app/chrome/window_move_gesture.h"
#include "app/chrome/workspace_chrome_model.h"
#include "app/chrome/zelvo_mark.h"
#include "app/window/workspace_presentation_localization.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace zelvo {

namespace {

using namespace IdentityIslandLayout;

/// The space's name on one line, shortened in the middle when the row has no room for all of it. Plain text.
class IdentityIslandNameView final : public QWidget
{
public:
    explicit IdentityIslandNameView(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QString::fromLatin1(IdentityIsland::nameIdentifier));
        // Mouse events go to the island behind, so a drag begun on the name can move the window as
        // well.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(DesignTokens::Fonts::bodyEmphasis());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setText(const QString &text)
    {
        if (m_text == text)
            return;
        m_text = text;
        setAccessibleName(text);
        setToolTip(text);
        // The size hint depends on the text, so the row has to ask for it again.
        updateGeometry();
        update();
    }
    QString shownText() const
    {
        // Shortened from the full text at the current width on each call, so a resize leaves no
        // stale result behind.
        return QFontMetricsF(font()).elidedText(m_text, Qt::ElideMiddle, width());
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Rounded up: a text 80.3 wide asks for 81, whereas 80 would shorten a name that has room.
        return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
    }
    // A minimum width of 0 lets the row squeeze the name down; the height stays that of one line.
    QSize minimumSizeHint() const override { return {0, int(std::ceil(QFontMetricsF(font()).height()))}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The colour is resolved at paint time, so a change of appearance needs no more than a
        // repaint.
        painter.setPen(DesignTokens::Colors::textPrimary().resolve(appearanceForPalette(palette())));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
    }

private:
    QString m_text;
};

/// The hairline between the switcher and the settings button.
class IdentityIslandSeparator final : public QWidget
{
public:
    explicit IdentityIslandSeparator(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(1, int(separatorHeight));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, separatorWidth, separatorHeight),
                         DesignTokens::Colors::hairline().resolve(appearanceForPalette(palette())));
    }
};

/// A space's name as a menu entry's text: an ampersand stays a character, never a mnemonic.
QString identityIslandMenuText(const QString &name)
{
    // Works on a copy because replace changes the string in place: "R&D" becomes "R&&D", which the
    // menu shows as "R&D".
    QString text = name;
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

IdentityIsland::IdentityIsland(WorkspaceChromeModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QString::fromLatin1(identifier));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(int(horizontalPadding), 0, int(horizontalPadding), 0);
    row->setSpacing(int(spacing));
    // The leading end stays empty: the window buttons sit there.
    row->addSpacing(int(leadingSpacer));
    m_mark = new ZelvoMark(markSize, this);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    m_nameView = new IdentityIslandNameView(this);
    // The only item with a stretch factor: spare room goes to the name.
    row->addWidget(m_nameView, 1, Qt::AlignVCenter);
    m_count = new QLabel(this);
    m_count->setObjectName(QString::fromLatin1(countIdentifier));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(DesignTokens::Fonts::caption());
    m_count->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    m_switcher = new ChromeSymbolButton(ChromeSymbolButton::Symbol::chevronDown, switcherWidth, 4, 10.5, this);
    m_switcher->setObjectName(QString::fromLatin1(switcherIdentifier));
    m_switcher->setFixedSize(int(switcherWidth), int(settingsButtonSize));
    connect(m_switcher, &QAbstractButton::clicked, this, &IdentityIsland::openSwitcher);
    row->addWidget(m_switcher, 0, Qt::AlignVCenter);
    m_separator = new IdentityIslandSeparator(this);
    row->addWidget(m_separator, 0, Qt::AlignVCenter);
    m_settings = new IslandIconButton(this);
    m_settings->setObjectName(QString::fromLatin1(settingsIdentifier));
    m_settings->setAction([this] { m_model.openSettings(); });
    row->addWidget(m_settings, 0, Qt::AlignVCenter);
    // The capsule stands in for the title bar: dragging its background moves the window.
    WindowMoveGesture::install(this);
    // Comes last because it writes to the name view, the count and the settings button made above.
    refresh();
}

IdentityIsland::~IdentityIsland() = default;

void IdentityIsland::refresh()
{
    const std::optional<QString> openName = m_model.openSpaceName();
    // With no space open, the product's name takes the place of the space's.
    m_name = openName ? *openName : QString::fromLatin1(productName);
    const std::optional<qint64> count = m_model.openCardCount();
    // A count is shown only along with an open session; either one missing leaves no text, and the
    // label is then hidden at any density.
    m_countText = count && m_model.openSessionID()
                      ? std::optional<QString>(WorkspacePresentationLocalization::format(
                            WorkspacePresentationLocalization::Key::identityItemCount, {*count}))
                      : std::nullopt;
    // The member is held as a plain widget, and the constructor puts this very type there, which
    // the cast relies on.
    static_cast<IdentityIslandNameView *>(m_nameView)->setText(m_name);
    m_count->setText(m_countText.value_or(QString()));
    IslandIconButton::Config settings;
    settings.systemImage = QStringLiteral("gearshape");
    settings.help = WorkspacePresentationLocalization::text(WorkspacePresentationLocalization::Key::settings);
    m_settings->setConfig(settings);
    // Measured after the count text is settled, since that text is part of the full width, and
    // before the density, which is chosen from the result.
    m_fixedWidths = measure(m_countText, m_count->font());
    applyDensity();
}

void IdentityIsland::setAvailableWidth(std::optional<qreal> width)
{
    // A repeated width stops here, so an owner that answers a geometry change by setting the same
    // width again does not go round in a loop.
    if (m_availableWidth == width)
        return;
    m_availableWidth = width;
    applyDensity();
}

void IdentityIsland::applyDensity()
{
    m_density = IdentityIslandLayout::density(m_fixedWidths, effectiveWidth(m_availableWidth));
    m_count->setVisible(m_density == IdentityIslandDensity::full && m_countText.has_value());
    const QPalette palette = this->palette();
    QPalette countPalette = m_count->palette();
    // The resolved colour is stored in the label's palette, so it must be set again when the
    // appearance changes. It goes on the label and not on the island, whose own palette change
    // would trigger another refresh.
    countPalette.setColor(QPalette::WindowText,
                          DesignTokens::Colors::textTertiary().resolve(appearanceForPalette(palette)));
    m_count->setPalette(countPalette);
    updateGeometry();
    update();
}

qreal IdentityIsland::naturalWidth() const
{
    const qreal fixed = m_density == IdentityIslandDensity::full ? m_fixedWidths.full : m_fixedWidths.noCount;
    // The width of the whole name, before any shortening. Take fixed parts of 150 and a name of
    // 100: an effective width of 300 gives 250, one of 220 gives 220 and leaves the name 70, and
    // one of 120 still gives 150.
    const qreal nameWidth = std::ceil(QFontMetricsF(m_nameView->font()).horizontalAdvance(m_name));
    // The name gives way first; the mark, count, switcher and settings button keep their widths even in less room.
    return std::max(std::min(fixed + nameWidth, effectiveWidth(m_availableWidth)), fixed);
}

QSize IdentityIsland::sizeHint() const
{
    return {int(std::ceil(naturalWidth())), int(IdentityIslandLayout::height)};
}

QSize IdentityIsland::minimumSizeHint() const
{
    // Equal to the size hint, so a layout does not squeeze the island below it; less room is
    // announced through setAvailableWidth.
    return sizeHint();
}

QMenu *IdentityIsland::buildSwitcherMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("identity.switcherMenu"));
    const std::optional<QString> open = m_model.openSessionID();
    for (const WorkspaceSummary &summary : m_model.workspaceSummaries()) {
        // Archived spaces are left out here and reached through the menu's last entry.
        if (summary.status == SessionRecord::Status::Archived)
            continue;
        QAction *action = menu->addAction(identityIslandMenuText(summary.name));
        action->setData(summary.id);
        // Matched by id: two spaces may share a name.
        if (open && *open == summary.id) {
            // Only the open space's entry becomes checkable, so the others carry no check mark at
            // all.
            action->setCheckable(true);
            action->setChecked(true);
        }
        // The id is captured by value because the summary is gone by the time the entry is chosen.
        connect(action, &QAction::triggered, this, [this, id = summary.id] { m_model.browseWorkspace(id); });
    }
    menu->addSeparator();
    QAction *create = menu->addAction(RailLocalization::text(RailLocalization::Key::newSpaceEntry));
    create->setObjectName(QStringLiteral("identity.newSpace"));
    connect(create, &QAction::triggered, this, [this] { m_model.chooseSourceAndCreate(); });
    QAction *archived = menu->addAction(RailLocalization::text(RailLocalization::Key::archivedSpaces));
    archived->setObjectName(QStringLiteral("identity.archivedSpaces"));
    connect(archived, &QAction::triggered, this, [this] { m_model.presentArchivedSpaces(); });
    return menu;
}

void IdentityIsland::openSwitcher()
{
    // Built anew at each opening, so the list and the check mark match the model at that moment.
    QMenu *menu = buildSwitcherMenu(this);
    // Without this, every opening would leave another menu behind as a child of the island.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once while the menu stays open, with its top left corner at the switcher's lower
    // left.
    menu->popup(m_switcher->mapToGlobal(QPoint(0, m_switcher->height())));
}

void IdentityIsland::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), appearanceForPalette(palette()));
}

void IdentityIsland::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The measured widths and the count's colour are kept between paints, so a new font or palette
    // has to renew them; a repaint alone would not.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        refresh();
}


} // namespace zelvo
