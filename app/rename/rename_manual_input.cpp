/*
 * Shows the page on which the user types a new name for one card's file, and hands the result to
 * the actions it was given. setState stores each state but fills the field from the first one
 * only. Typing and state changes both end in refreshControls, which sets what is enabled. The
 * button and the Return key meet in submit, while the cancel button and Escape both call
 * cancelInput.
 */
#include "app/rename/rename_manual_input.h"

#include "app/details/details_localization.h"
#include "app/rename/rename_page_widgets.h"
#include "app/widgets/panel_widgets.h"
#include "app/window/design_button.h"
#include "kit/vocabulary/design_tokens.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvo {

RenameManualInput::RenameManualInput(RenameViewActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QString::fromLatin1(identifier));
    QVBoxLayout *column = makeRenamePageColumn(this);
    column->addWidget(makeAuditLabel(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "重命名")),
                                     DesignTokens::Fonts::bodyEmphasis(), DesignTokens::Colors::textPrimary(), this));
    m_field = new RenameNameField(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "新文件名（含扩展名）")), this);
    m_field->setObjectName(QStringLiteral("inspector.renameManual.name"));
    // textChanged also fires for setText, so the button follows the first fill as well as the
    // user's typing.
    connect(m_field, &QLineEdit::textChanged, this, [this] { refreshControls(); });
    column->addWidget(m_field);
    m_cancel = makeRenamePlainButton(QStringLiteral("inspector.renameManual.cancel"),
                                     InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "取消")), this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_actions.cancelInput)
            m_actions.cancelInput();
    });
    m_rename = makeRenamePrimaryButton(QStringLiteral("inspector.renameManual.rename"),
                                       InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "重命名")), this);
    connect(m_rename, &QAbstractButton::clicked, this, [this] {
        if (RenameViewRules::manualRenameEnabled(name(), m_state.recheckInFlight))
            submit();
    });
    column->addLayout(makeRenameButtonRow(m_cancel, m_rename));
    // Gives the controls a proper enabled state before the first setState arrives.
    refreshControls();
}

RenameManualInput::~RenameManualInput() = default;

QString RenameManualInput::name() const
{
    return m_field->text();
}

void RenameManualInput::setState(const RenameManualViewState &state)
{
    // Stored before the field is filled, because setText fires textChanged and refreshControls
    // then reads the recheck flag from m_state.
    m_state = state;
    // A first state without a current name leaves the field empty, and it still counts as the
    // fill: a name that arrives later is not put in.
    if (!m_didInit) {
        m_didInit = true;
        // The whole name, extension included, with no selection: the user edits it as it stands.
        m_field->setText(state.currentName.value_or(QString()));
        m_field->deselect();
    }
    refreshControls();
}

void RenameManualInput::refreshControls()
{
    m_field->setEnabled(!m_state.recheckInFlight);
    m_rename->setEnabled(RenameViewRules::manualRenameEnabled(name(), m_state.recheckInFlight));
}

// Does not test the name itself. Return in the field gets here with any text, even blank, while
// the routes through the button test the rule or the enabled state first.
void RenameManualInput::submit()
{
    // The text goes as typed, untrimmed: cleaning the name is the space's.
    if (m_actions.runManual)
        m_actions.runManual(m_state.cardId, name());
}

void RenameManualInput::keyPressEvent(QKeyEvent *event)
{
    // Enter on the numeric keypad carries KeypadModifier and must count as plain. Return with
    // Shift or Control goes on to the base class.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        // Return in the field submits whatever it holds; elsewhere it is the button's.
        if (m_field->hasFocus() && m_field->isEnabled())
            submit();
        else if (m_rename->isEnabled())
            submit();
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

void RenameManualInput::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focused)
        return;
    // Set on the first show, so showing the page again does not pull the focus back to the field.
    m_focused = true;
    // The field takes the keys once the page is on screen, so the user can type at once.
    QTimer::singleShot(0, m_field, [field = QPointer<RenameNameField>(m_field)] {
        // The call runs on a later turn of the event loop. By then a recheck may have disabled the
        // field, which then does not get the focus.
        if (field && field->isEnabled())
            field->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace zelvo
