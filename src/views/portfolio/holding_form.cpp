// SPDX-License-Identifier: Apache-2.0
#include "views/portfolio/holding_form.h"

#include "host/clock.h"
#include "ui/controls.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Collects a holding from five fields, checks it and hands it on through submitted(). Enter in a
// field and the button both lead to submit(), where read() checks the fields in order and stops at
// the first error. Numbers go through readLeadingNumber(), which also reports where the number
// ended, so that read() can notice a comma inside it. The texts sent are remembered, and
// clearSent() later empties only the fields that still hold them. The same cells are laid out in
// one column or in five.
constexpr int kInputHeight = 32;
constexpr int kColumns = 5;
constexpr int kCellPx = 12;
const QLocale kUsEnglish(QLocale::English, QLocale::UnitedStates);

// White space as JavaScript strips it before a number.
bool isLeadingSpace(QChar c)
{
    switch (c.unicode()) {
    case 0x09:
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0d:
    case 0x20:
    case 0xa0:
    case 0xfeff:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        // Takes in the remaining Unicode space separators, such as U+2003.
        return c.category() == QChar::Separator_Space;
    }
}

// Accepts ASCII digits only, unlike QChar::isDigit(), which keeps the text for from_chars ASCII.
// An index at the end gives false, so callers need no range check of their own.
bool isDigit(QStringView text, qsizetype i)
{
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9';
}

qsizetype skipDigits(QStringView text, qsizetype i)
{
    while (isDigit(text, i))
        ++i;
    return i;
}

// Whether a decimal number that does not fit a double is too large (rather than too small): the
// position of its first significant digit, moved by the exponent, lies left of the point.
bool overflows(QStringView mantissa, QStringView exponent)
{
    // Capped at each digit below, so an exponent of any length cannot overflow the variable.
    long long shift = 0;
    bool negativeExponent = false;
    for (QChar c : exponent) {
        if (c == u'-')
            negativeExponent = true;
        else if (c.isDigit())
            shift = std::min(shift * 10 + c.digitValue(), 1'000'000'000LL);
    }
    if (negativeExponent)
        shift = -shift;
    const auto firstSignificant = [](QStringView digits) -> qsizetype {
        for (qsizetype i = 0; i < digits.size(); ++i) {
            if (digits[i] >= u'1' && digits[i] <= u'9')
                return i;
        }
        return -1;
    };
    const qsizetype point = mantissa.indexOf(u'.');
    const QStringView whole = point < 0 ? mantissa : mantissa.first(point);
    const QStringView fraction = point < 0 ? QStringView() : mantissa.sliced(point + 1);
    const qsizetype first = firstSignificant(whole);
    // Counts the places from the first significant digit to the point: "12" gives 2, "0.005" gives
    // -2. Moved by the exponent, "1e400" reaches 401 and is too large, while "0.005e-400" reaches
    // -402 and is too small.
    const long long magnitude = first >= 0 ? whole.size() - first : -firstSignificant(fraction);
    return magnitude + shift > 0;
}

// The calendar day it is now where the user is; in an American evening UTC has moved on already.
QDate localToday(host::Clock &clock)
{
    return QDateTime::fromMSecsSinceEpoch(clock.nowMs(), Qt::LocalTime).date();
}

ui::FieldLook inputLook()
{
    ui::FieldLook look;
    // Edges at 3:1 against the panel; a hovered edge stronger still.
    look.border = ui::fixedColor(ui::fixed::zinc600);
    look.hoverBorder = ThemePalette::color(PaletteRole::Fg2);
    look.padding = {8, 0, 8, 0};
    look.font = ui::numFont(kCellPx);
    return look;
}

QLineEdit *textInput(const QString &name, const QString &placeholder, Qt::InputMethodHints hints = {})
{
    auto *input = new QLineEdit;
    input->setObjectName(name);
    input->setPlaceholderText(placeholder);
    input->setInputMethodHints(hints);
    input->setFixedHeight(kInputHeight);
    ui::setFieldLook(input, inputLook());
    return input;
}

} // namespace

// Reads the number at the start of the text and leaves the rest alone: "12abc" gives 12 with end
// 2. Text without a number gives NaN with end 0.
LeadingNumber readLeadingNumber(QStringView text)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    qsizetype i = 0;
    while (i < text.size() && isLeadingSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // 8 is the length of the word; "-Infinity" ends at 9.
    if (text.sliced(i).startsWith(u"Infinity"))
        return {negative ? -kInfinity : kInfinity, i + 8};

    const qsizetype start = i;
    i = skipDigits(text, i);
    bool digits = i > start;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype afterPoint = skipDigits(text, i + 1);
        // A point counts only next to a digit: "5." and ".5" are numbers, "." is not.
        if (digits || afterPoint > i + 1) {
            digits = true;
            i = afterPoint;
        }
    }
    if (!digits)
        return {kNaN, 0};
    // Starts behind the sign, which the return statement puts back: from_chars does not accept a
    // leading plus, and overflows() expects bare digits.
    const QStringView mantissa = text.sliced(start, i - start);
    QStringView exponent;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        // Without a digit after it the "e" is not part of the number: "3e+" gives 3 with end 1,
        // "3e2" gives 300 with end 3.
        if (isDigit(text, j)) {
            const qsizetype end = skipDigits(text, j);
            exponent = text.sliced(i + 1, end - i - 1);
            i = end;
        }
    }

    // Only ASCII from here; from_chars reads it the same in every locale.
    const std::string ascii = text.sliced(start, i - start).toLatin1().toStdString();
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // from_chars reports numbers that are too large and too small with the same error and leaves
    // value unset, so the text has to decide: "1e400" becomes infinity, "1e-400" becomes 0.
    if (error == std::errc::result_out_of_range)
        value = overflows(mantissa, exponent) ? kInfinity : 0.0;
    else if (error != std::errc() || end != ascii.data() + ascii.size())
        return {kNaN, 0};
    return {negative ? -value : value, i};
}

// A date picker whose text, while it is not a date, stays as typed: leaving the field does not put
// the previous date back, so the form can say what is wrong instead of sending another date.
class PurchaseDateEdit final : public QDateEdit
{
    Q_OBJECT
public:
    using QDateEdit::QDateEdit;

    // Judges the text as it stands; date() alone would not do, since it keeps the last valid date
    // while the text is not one.
    bool holdsDate() const { return hasAcceptableInput(); }

Q_SIGNALS:
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Both Enter keys become a signal and do not reach the base class, so the typed text is
        // not committed here; read() does that.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            Q_EMIT enterPressed();
            event->accept();
            return;
        }
        QDateEdit::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        // The base class interprets the text when focus leaves, which would put a valid date in
        // place of a wrong one. It therefore gets the event only when the text is a date.
        if (holdsDate()) {
            QDateEdit::focusOutEvent(event);
            return;
        }
        // The inner line edit normally hears of the lost focus through the handler skipped here,
        // so it is told directly, and QWidget after it.
        lineEdit()->event(event);
        QWidget::focusOutEvent(event);
    }
};

HoldingForm::HoldingForm(host::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_symbol(textInput(QStringLiteral("symbol"), QStringLiteral("AAPL")))
    , m_shares(textInput(QStringLiteral("shares"), QStringLiteral("0"), Qt::ImhFormattedNumbersOnly))
    , m_cost(textInput(QStringLiteral("cost"), QStringLiteral("0.00"), Qt::ImhFormattedNumbersOnly))
    , m_date(new PurchaseDateEdit)
    , m_notes(textInput(QStringLiteral("notes"), QStringLiteral("Tax lot / strategy / etc.")))
    , m_errorLabel(new QLabel)
    , m_grid(new QGridLayout(this))
{
    setObjectName(QStringLiteral("holdingForm"));
    m_grid->setContentsMargins(12, 12, 12, 12);
    m_grid->setSpacing(8);

    m_date->setObjectName(QStringLiteral("purchased"));
    m_date->setLocale(kUsEnglish);
    m_date->setDisplayFormat(QStringLiteral("MMM d, yyyy"));
    m_date->setCalendarPopup(true);
    m_date->setMinimumDate(QDate(1900, 1, 1));
    m_date->setDate(localToday(clock));
    m_date->setFixedHeight(kInputHeight);
    m_date->setToolTip(QStringLiteral("Purchase date (Alt+Down opens the calendar)"));
    ui::setFieldLook(m_date, inputLook());
    connect(m_date, &PurchaseDateEdit::enterPressed, this, &HoldingForm::submit);

    m_errorLabel->setObjectName(QStringLiteral("formError"));
    // Keeps a message with markup in it from being rendered as rich text.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    ui::setTextStyle(m_errorLabel, ui::bodyFont(11), ThemePalette::color(PaletteRole::Loss));
    m_errorLabel->hide();

    ui::ButtonLook look;
    look.border = ThemePalette::color(PaletteRole::BorderStrong);
    look.hoverBorder = ThemePalette::color(PaletteRole::Fg2);
    look.font = ui::captionFont(11, ui::metrics::trackingWider);
    look.padding = {12, 0, 12, 0};
    look.height = kInputHeight;
    m_submit = new ui::Button(QStringLiteral("Add holding"), look);
    m_submit->setObjectName(QStringLiteral("addHolding"));
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_submit, &QAbstractButton::clicked, this, &HoldingForm::submit);

    // The message shares the button's cell and sits above it. Cells are aligned at the bottom, so
    // the button stays level with the inputs when a message appears.
    auto *action = new QWidget;
    auto *actionLayout = new QVBoxLayout(action);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->setSpacing(4);
    actionLayout->addStretch(1);
    actionLayout->addWidget(m_errorLabel);
    actionLayout->addWidget(m_submit);

    // The order here is the order on screen, left to right or top to bottom. Notes are kept apart
    // because their cell spans the full width.
    m_cells = {field(QStringLiteral("Symbol"), m_symbol), field(QStringLiteral("Shares"), m_shares),
               field(QStringLiteral("Cost / share"), m_cost), field(QStringLiteral("Purchased"), m_date), action};
    m_notesCell = field(QStringLiteral("Notes (optional)"), m_notes);
    for (QLineEdit *input : {m_symbol, m_shares, m_cost, m_notes})
        connect(input, &QLineEdit::returnPressed, this, &HoldingForm::submit);
    arrange();
}

QWidget *HoldingForm::field(const QString &text, QWidget *input)
{
    auto *cell = new QWidget;
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel *label = ui::plainLabel(text, ui::labelFont(), PaletteRole::Fg3);
    label->setBuddy(input);
    input->setAccessibleName(text);
    // Pushes label and input to the bottom of the cell, so that inputs line up across a row.
    layout->addStretch(1);
    layout->addWidget(label);
    layout->addWidget(input);
    return cell;
}

// Returns the base type, as PurchaseDateEdit is defined only in this source file.
QDateEdit *HoldingForm::dateField() const
{
    return m_date;
}

void HoldingForm::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    arrange();
}

void HoldingForm::arrange()
{
    // Removing a cell from the grid leaves it a child of the form, so it can be added again
    // elsewhere. On the first call no cell is in the grid yet and nothing is removed.
    for (QWidget *cell : std::as_const(m_cells))
        m_grid->removeWidget(cell);
    m_grid->removeWidget(m_notesCell);
    const int columns = m_wide ? kColumns : 1;
    // With 5 columns the five cells fill row 0; with 1 column cell 3 goes to row 3.
    for (int i = 0; i < m_cells.size(); ++i)
        m_grid->addWidget(m_cells[i], i / columns, i % columns, Qt::AlignBottom);
    // The first free row is the number of cells divided by the columns, rounded up: (5 + 5 - 1) /
    // 5 = 1 when wide, (5 + 1 - 1) / 1 = 5 when narrow.
    m_grid->addWidget(m_notesCell, int(m_cells.size() + columns - 1) / columns, 0, 1, columns);
    // Runs over all five columns even when narrow, because a stretch left from the wide layout
    // would keep giving width to empty columns.
    for (int column = 0; column < kColumns; ++column)
        m_grid->setColumnStretch(column, column < columns ? 1 : 0);
}

void HoldingForm::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
}

void HoldingForm::setBusy(bool busy)
{
    // The flag is needed besides the disabled button, since Enter in a field reaches submit()
    // without it.
    m_busy = busy;
    m_submit->setText(busy ? QStringLiteral("Adding\u2026") : QStringLiteral("Add holding"));
    m_submit->setEnabled(!busy);
}

void HoldingForm::submit()
{
    if (m_busy)
        return;
    setError(std::nullopt);
    const std::optional<service::NewHolding> holding = read();
    if (!holding)
        return;
    // Stored before the signal, so a receiver may call clearSent() straight away. The order has to
    // match the list of fields there.
    m_sent = {m_symbol->text(), m_shares->text(), m_cost->text(), m_notes->text()};
    Q_EMIT submitted(*holding);
}

// A field is emptied only while it still holds the text that was sent, so a symbol typed in the
// meantime stays. The date is left as it is, and a second call finds nothing to clear.
void HoldingForm::clearSent()
{
    const QList<QLineEdit *> fields = {m_symbol, m_shares, m_cost, m_notes};
    for (qsizetype i = 0; i < fields.size() && i < m_sent.size(); ++i) {
        if (fields[i]->text() == m_sent[i])
            fields[i]->clear();
    }
    m_sent.clear();
}

std::optional<service::NewHolding> HoldingForm::read()
{
    // Shows the message and yields nullopt, so each check can end in a single return.
    const auto fail = [this](const char16_t *message) {
        setError(QString::fromUtf16(message));
        return std::nullopt;
    };
    // Blanks around a symbol are what copying and pasting leaves; a symbol never holds one.
    const QString symbol = m_symbol->text().trimmed();
    if (symbol.isEmpty())
        return fail(u"Symbol is required");

    // "1,000" would read as 1 share: a different holding from the one meant, so it is refused.
    const auto groupedAt = [](QStringView text, const LeadingNumber &number) {
        // Looks at the place where reading stopped: in "1,000" that is a comma with a digit behind
        // it. "5," passes as 5, since no digit follows.
        return std::isfinite(number.value) && number.end + 1 < text.size() && text[number.end] == u','
            && text[number.end + 1].isDigit();
    };
    const LeadingNumber shares = readLeadingNumber(m_shares->text());
    if (groupedAt(m_shares->text(), shares))
        return fail(u"Write shares without commas");
    // Comes before the next check, which would answer "1e999" with "Shares must be positive".
    if (shares.value == std::numeric_limits<double>::infinity())
        return fail(u"Shares are too large");
    // Also catches NaN, which an empty field gives, and minus infinity.
    if (!std::isfinite(shares.value) || shares.value <= 0)
        return fail(u"Shares must be positive");

    const LeadingNumber cost = readLeadingNumber(m_cost->text());
    if (groupedAt(m_cost->text(), cost))
        return fail(u"Write the cost without commas");
    if (cost.value == std::numeric_limits<double>::infinity())
        return fail(u"Cost basis is too large");
    // NaN is not less than 0, so text without a number passes on to the last check of the cost;
    // minus infinity stops here.
    if (cost.value < 0)
        return fail(u"Cost basis must be zero or more");
    if (!std::isfinite(cost.value))
        return fail(u"Cost basis must be a number");

    if (!m_date->holdsDate())
        return fail(u"Purchase date must be a valid date");
    // Takes over the typed text, which Enter has not committed. It has to follow the holdsDate()
    // check, because interpreting text that is not a date could replace it with a valid one.
    m_date->interpretText();
    const QDate date = m_date->date();
    // Today itself is allowed, by the user's local calendar.
    if (date > localToday(m_clock))
        return fail(u"Purchase date is in the future");

    service::NewHolding holding;
    holding.symbol = symbol.toUpper();
    holding.shares = shares.value;
    // "-0" is a cost of 0, sent without its sign.
    holding.costBasis = cost.value == 0 ? 0.0 : cost.value;
    // Writes the chosen day as midnight UTC without converting from local time, so the day cannot
    // shift: Mar 5, 2024 becomes 2024-03-05T00:00:00.000Z.
    holding.purchasedAt = QDateTime(date, QTime(0, 0), Qt::UTC).toString(Qt::ISODateWithMs);
    const QString notes = m_notes->text().trimmed();
    // Blank notes leave the member as the record initialises it.
    if (!notes.isEmpty())
        holding.notes = notes;
    return holding;
}

} // namespace veltroa::views

#include "holding_form.moc"
