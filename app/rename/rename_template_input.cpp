/*
 * Lets the user type a rename template and shows at once what it does to the first files. Edits to
 * the field and calls of setState both end in refreshPreview, which derives the rows from the
 * current text and the stored state and remakes the row widgets only when the result differs.
 * Running and cancelling leave through the stored actions, each tested before its call because it
 * may be empty. The constructor needs its order: the row layout must exist before the first
 * refresh.
 */
#include "app/rename/rename_template_input.h"

#include "app/details/details_localization.h"
#include "app/rename/rename_page_widgets.h"
#include "app/widgets/panel_widgets.h"
#include "app/window/design_button.h"
#include "app/window/flow_layout.h"
#include "kit/vocabulary/design_tokens.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvo {

namespace {

namespace TemplateColors = DesignTokens::Colors;
namespace TemplateFonts = DesignTokens::Fonts;

// Looks the text up at run time; QT_TRANSLATE_NOOP at the callers only marks the literal for
// extraction and hands it back unchanged.
QString templatePhrase(const char *source)
{
    return InspectorLocalization::phrase(source);
}

} // namespace

RenameTemplateInput::RenameTemplateInput(RenameViewActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QString::fromLatin1(identifier));
    QVBoxLayout *column = makeRenamePageColumn(this);
    column->addWidget(makeAuditLabel(templatePhrase(QT_TRANSLATE_NOOP("Kit", "批量重命名")),
                                     TemplateFonts::bodyEmphasis(), TemplateColors::textPrimary(), this));
    m_field = new RenameNameField(templatePhrase(QT_TRANSLATE_NOOP("Kit", "模板，如 {topic}_{date}_{n:03}")), this);
    m_field->setObjectName(QStringLiteral("inspector.renameTemplate.template"));
    // Set before textChanged is connected: refreshPreview uses m_rows, which is still null at this
    // point.
    m_field->setText(RenameViewRules::initialTemplate());
    connect(m_field, &QLineEdit::textChanged, this, [this] { refreshPreview(); });
    column->addWidget(m_field);

    auto *chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("inspector.renameTemplate.chips"));
    auto *flow = new FlowLayout(6, 6, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &[token, help] : RenameViewRules::chips()) {
        auto *chip = new QPushButton(token, chips);
        chip->setObjectName(QStringLiteral("inspector.renameTemplate.chip.") + token);
        chip->setFont(TemplateFonts::caption());
        // Inside a dialog, an auto-default button would take Return for itself, while Return here
        // means running the template.
        chip->setAutoDefault(false);
        chip->setToolTip(help.toHtmlEscaped());
        // The token goes at the end, whatever the caret, with nothing between.
        connect(chip, &QAbstractButton::clicked, this, [this, token = token] { m_field->setText(m_field->text() + token); });
        flow->addWidget(chip);
        // Kept so that chip() can find the button by its token; the buttons belong to the chips
        // widget.
        m_chips.append(chip);
    }
    column->addWidget(chips);

    QFont section = TemplateFonts::sectionLabel();
    section.setLetterSpacing(QFont::AbsoluteSpacing, TemplateFonts::sectionLabelTracking);
    column->addWidget(makeAuditLabel(templatePhrase(QT_TRANSLATE_NOOP("Kit", "预览")), section,
                                     TemplateColors::textTertiary(), this));
    auto *rows = new QWidget(this);
    rows->setObjectName(QStringLiteral("inspector.renameTemplate.preview"));
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    column->addWidget(rows);

    m_cancel = makeRenamePlainButton(QStringLiteral("inspector.renameTemplate.cancel"),
                                     templatePhrase(QT_TRANSLATE_NOOP("Kit", "取消")), this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_actions.cancelInput)
            m_actions.cancelInput();
    });
    m_run = makeRenamePrimaryButton(QStringLiteral("inspector.renameTemplate.run"),
                                    templatePhrase(QT_TRANSLATE_NOOP("Kit", "预览结果")), this);
    connect(m_run, &QAbstractButton::clicked, this, [this] { run(); });
    column->addLayout(makeRenameButtonRow(m_cancel, m_run));
    // The default state holds no files, so this first pass makes no rows; they come with the first
    // setState that brings items.
    refreshPreview();
}

RenameTemplateInput::~RenameTemplateInput() = default;

QString RenameTemplateInput::templateText() const
{
    return m_field->text();
}

// Compares the whole button text, so "{n}" does not find "{n:03}"; null when no chip carries the
// token.
QAbstractButton *RenameTemplateInput::chip(const QString &token) const
{
    for (QAbstractButton *chip : m_chips) {
        if (chip->text() == token)
            return chip;
    }
    return nullptr;
}

void RenameTemplateInput::setState(const RenameTemplateViewState &state)
{
    if (state == m_state)
        return;
    // Stored before the refresh, which reads the files and the language from m_state.
    m_state = state;
    refreshPreview();
}

void RenameTemplateInput::refreshPreview()
{
    QList<RenameViewRules::PreviewRow> preview = RenameViewRules::templatePreview(templateText(), m_state);
    // Typing often leaves the names as they were; the row widgets then stay. The count also has to
    // match, so a layout out of step with the list is filled again.
    if (preview == m_preview && m_rows->count() == preview.size())
        return;
    // `preview` is moved from here on; the loop below must read m_preview.
    m_preview = std::move(preview);
    clearAuditLayout(m_rows);
    QWidget *host = m_rows->parentWidget();
    for (qsizetype i = 0; i < m_preview.size(); ++i) {
        auto *row = new QWidget(host);
        row->setObjectName(QStringLiteral("inspector.renameTemplate.row.%1").arg(i));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        QLabel *from = makeRenameLineLabel(m_preview.at(i).first, TemplateFonts::caption(),
                                           TemplateColors::textPrimary(), Qt::ElideMiddle, row);
        // Both names get stretch 1 and the arrow none, so the names share the remaining width
        // equally and long ones are elided in the middle.
        line->addWidget(from, 1);
        line->addWidget(new SymbolGlyph(QStringLiteral("arrow.right"), 10, TemplateColors::textTertiary(),
                                        QSize(12, 12), row));
        QLabel *to = makeRenameLineLabel(m_preview.at(i).second, TemplateFonts::caption(),
                                         TemplateColors::textPrimary(), Qt::ElideMiddle, row);
        line->addWidget(to, 1);
        m_rows->addWidget(row);
    }
}

// Passes the text unchecked, with the card scope rather than the previewed items: the run covers
// the whole scope, not just the rows on show.
void RenameTemplateInput::run()
{
    if (m_actions.runTemplate)
        m_actions.runTemplate(templateText(), m_state.cardIds);
}

void RenameTemplateInput::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad arrives with KeypadModifier, so it counts as plain; Shift+Return
    // does not and goes on to the base class.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        run();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_actions.cancelInput)
            m_actions.cancelInput();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Moves the focus to the field on the first show only; later shows leave it where the user put it.
void RenameTemplateInput::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focused)
        return;
    m_focused = true;
    // Waits until control is back in the event loop, when the show has been handled. With the
    // field as context, the timer is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_field, [field = QPointer<RenameNameField>(m_field)] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace zelvo
