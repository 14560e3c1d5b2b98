// SPDX-License-Identifier: Apache-2.0
#include "views/account/account_form.h"

#include "ui/controls.h"
#include "ui/panel.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/text_link.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace veltroa::views {

namespace {

using ui::PaletteRole;
using ui::ThemePalette;

// Builds a form in a centred column: a titled panel with field rows, an error line and a submit
// button. The constructor makes the error line and the button first, and addField() then inserts
// rows above them in the order of the calls. A click on the button and Enter in a field both lead
// to submitted. setSwitchRow() appends below the button, while setNote() places its text under the
// panel by fixed positions in the outer layout, so the order in which the constructor fills that
// layout matters.
constexpr int kColumnWidth = 384;
// Shared by the inputs and the submit button, so they stand equally high.
constexpr int kControlHeight = 36;

ui::FieldLook inputLook()
{
    ui::FieldLook look;
    look.background = ThemePalette::color(PaletteRole::Surface2);
    // Edges at 3:1 against the form; a hovered edge stronger still.
    look.border = ui::fixedColor(ui::fixed::zinc600);
    look.hoverBorder = ThemePalette::color(PaletteRole::Fg2);
    look.focusBorder = ThemePalette::color(PaletteRole::Accent);
    look.padding = {8, 0, 8, 0};
    look.font = ui::bodyFont(13);
    return look;
}

ui::ButtonLook submitLook()
{
    ui::ButtonLook look;
    look.border = ThemePalette::color(PaletteRole::BorderStrong);
    look.hoverBorder = ThemePalette::color(PaletteRole::Fg2);
    look.padding = {8, 0, 8, 0};
    look.font = ui::captionFont(12);
    look.height = kControlHeight;
    return look;
}

} // namespace

AccountForm::AccountForm(const QString &title, const QString &submitText, const QString &busyText, QWidget *parent)
    : QWidget(parent)
    , m_submitText(submitText)
    , m_busyText(busyText)
{
    // The column takes the width up to its maximum; the two stretches share what is left.
    auto *centring = new QHBoxLayout(this);
    centring->setContentsMargins(8, 8, 8, 8);
    centring->setSpacing(0);
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("formColumn"));
    column->setMaximumWidth(kColumnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(1);
    // The factor of 1000 against 1 and 1 gives the column nearly all the width until it reaches
    // its maximum. In a form 1000 px wide, 984 are left inside the margins; the column takes 384
    // and each side gets 300.
    centring->addWidget(column, 1000);
    centring->addStretch(1);

    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto *panel = new ui::Panel(column);
    panel->setObjectName(QStringLiteral("formPanel"));
    panel->addWidget(new ui::PanelHeader(title));
    auto *form = new QWidget;
    m_rows = new QVBoxLayout(form);
    m_rows->setContentsMargins(16, 16, 16, 16);
    m_rows->setSpacing(12);
    panel->addWidget(form);
    m_column->addWidget(panel);
    // Takes the spare height, so the panel stays at the top instead of growing. setNote() inserts
    // before this stretch.
    m_column->addStretch(1);

    m_errorLabel = ui::plainLabel(QString(), form);
    m_errorLabel->setObjectName(QStringLiteral("error"));
    m_errorLabel->setWordWrap(true);
    ui::setTextStyle(m_errorLabel, ui::bodyFont(12), ThemePalette::color(PaletteRole::Loss));
    // A hidden widget takes neither height nor spacing in the layout, so no gap shows until
    // setError() has something to say.
    m_errorLabel->hide();
    m_rows->addWidget(m_errorLabel);

    // Half opacity while busy (and so disabled): the button's look does it.
    m_submit = new ui::Button(submitText, submitLook(), form);
    m_submit->setObjectName(QStringLiteral("submit"));
    m_submit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_submit, &QAbstractButton::clicked, this, &AccountForm::submitted);
    m_rows->addWidget(m_submit);
}

QLineEdit *AccountForm::addField(const QString &name, const QString &caption, FieldKind kind, const QString &autofill)
{
    // Made without a parent; inserting it into m_rows below hands it to the form, which then owns
    // it.
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *label = ui::plainLabel(caption, row);
    ui::setLabelStyle(label);
    auto *input = new QLineEdit(row);
    input->setObjectName(name);
    ui::setFieldLook(input, inputLook());
    input->setFixedHeight(kControlHeight);
    // Only stored on the input as a dynamic property; QLineEdit gives it no meaning of its own.
    input->setProperty("autocomplete", autofill);
    switch (kind) {
    case FieldKind::Text:
        break;
    case FieldKind::Email:
        // Hints advise an input method or on-screen keyboard; they do not check what is typed.
        input->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        break;
    case FieldKind::Password:
        input->setEchoMode(QLineEdit::Password);
        input->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                   | Qt::ImhNoAutoUppercase);
        break;
    }
    // Ties the caption to its input, so that assistive technology can name the field by it.
    label->setBuddy(input);
    layout->addWidget(label);
    layout->addWidget(input);
    connect(input, &QLineEdit::returnPressed, this, &AccountForm::submitted);
    // The index grows by one with each field, so a new row lands after the previous one and pushes
    // the error line and the button down.
    m_rows->insertWidget(m_fields++, row);
    // Tab goes through the fields in their order, then to the button made before them.
    setTabOrder(input, m_submit);
    if (!m_firstField)
        m_firstField = input;
    return input;
}

ui::TextLink *AccountForm::setSwitchRow(const QString &question, const QString &linkText)
{
    const QFont font = ui::bodyFont(11);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("switchRow"));
    auto *layout = new QHBoxLayout(row);
    // These 4 px add to the 12 px between rows, so the text starts 16 px below the button.
    layout->setContentsMargins(0, 4, 0, 0);
    // The blank between the question and the link.
    layout->setSpacing(QFontMetrics(font).horizontalAdvance(u' '));
    auto *label = ui::plainLabel(question, row);
    ui::setTextStyle(label, font, ThemePalette::color(PaletteRole::Fg3));
    const QColor accent = ThemePalette::color(PaletteRole::Accent);
    // Both colours are the accent, so the underline alone marks the hover.
    auto *link = new ui::TextLink(linkText, accent, accent, true, row);
    link->setObjectName(QStringLiteral("switchLink"));
    link->setFont(font);
    layout->addStretch(1);
    layout->addWidget(label);
    layout->addWidget(link);
    layout->addStretch(1);
    m_rows->addWidget(row);
    setTabOrder(m_submit, link);
    return link;
}

QLabel *AccountForm::setNote(const QString &text)
{
    auto *note = ui::plainLabel(text, this);
    note->setObjectName(QStringLiteral("note"));
    note->setAlignment(Qt::AlignHCenter);
    ui::setTextStyle(note, ui::captionFont(10), ThemePalette::color(PaletteRole::Fg3));
    // The column holds the panel at 0 and the stretch at 1, so this gives panel, 8 px, note,
    // stretch. A second call would put its note above the first.
    m_column->insertSpacing(1, 8);
    m_column->insertWidget(2, note);
    return note;
}

void AccountForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The form opens ready for typing.
    if (m_firstField && !m_openedOnce)
        m_firstField->setFocus(Qt::OtherFocusReason);
    // Set on the first showing even without a field. Later showings leave the focus where it was.
    m_openedOnce = true;
}

void AccountForm::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    // Presence decides, not the text: an empty string still shows the line, and only nullopt hides
    // it.
    m_errorLabel->setVisible(error.has_value());
}

void AccountForm::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setText(busy ? m_busyText : m_submitText);
    // A disabled button emits no clicks, so it cannot submit again until setBusy(false) also
    // restores its text.
    m_submit->setEnabled(!busy);
}

} // namespace veltroa::views
