// SPDX-License-Identifier: Apache-2.0
#include "views/settings/settings_view.h"

#include "alerts/alert_engine.h"
#include "host/clock.h"
#include "host/host_config.h"
#include "host/key_value_store.h"
#include "host/status_icon.h"
#include "ui/choice_box.h"
#include "ui/controls.h"
#include "ui/currencies.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "views/common/fixed_form.h"
#include "views/common/theme_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace veltroa::views {

namespace {

using namespace ui::fixed;
using namespace std::chrono_literals;

// Builds the settings page and its interval field. Edits go into m_settings, a working copy loaded
// from the store; save() writes it, takes back what saveSettings() returns and shows that, while
// refresh() loads again and so drops unsaved edits. The drop-downs report through activated, which
// Qt emits for a user's choice and not for setCurrentIndex(), so showSettings() can fill them
// without an edit coming back. The check box and the average toggles report through toggled, which
// setChecked() emits too, so each of these has its own guard.
constexpr double kLowestStep = 15;
// Taken by intervalEdited() when the typed text is empty, no finite number or zero.
constexpr double kFallbackInterval = 30;
constexpr auto kSavedNoticeTime = 1500ms;

// The constructor asks twice: for the allow-list that judges the typed origin and for the sentence
// that names the origins. Both come from the same configuration, so the hint lists what the check
// accepts.
QStringList reachableOrigins()
{
    return host::buildHostConfig().httpOrigins;
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList &items)
{
    // Also keeps an empty list away from first(size - 1) below, which would ask for -1 items. No
    // items give an empty string, one item gives itself.
    if (items.size() < 2)
        return items.join(QString());
    // With a, b and c, first(2) joins to "a, b" and the last item follows as " and c".
    return items.first(items.size() - 1).join(u", ") + u" and " + items.last();
}

QString intervalText(const state::AppSettings &settings)
{
    // Settings without a number show an empty field, not a zero.
    const std::optional<double> seconds = settings.refreshSecondsNumber();
    return seconds ? ui::formatShortest(*seconds) : QString();
}

// A chart average's toggle, filled while on.
ui::ButtonLook chartAverageLook(bool on)
{
    // Fill and text colour are fixed by the state passed in, so showSettings() and
    // chartAveragesChosen() build a new look after the checked state may have changed.
    ui::ButtonLook look;
    look.border = ui::ThemePalette::color(ui::PaletteRole::Border);
    look.background = on ? ui::ThemePalette::color(ui::PaletteRole::Surface2) : QColor();
    look.text = ui::ThemePalette::color(on ? ui::PaletteRole::Fg : ui::PaletteRole::Fg3);
    look.hoverText = ui::ThemePalette::color(ui::PaletteRole::Fg);
    look.padding = QMargins(8, 2, 8, 2);
    look.font = ui::bodyFont(12);
    return look;
}

} // namespace

IntervalField::IntervalField(QWidget *parent)
    : QAbstractSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(true);
    // QLineEdit emits textEdited for typing but not for its setText(). That keeps setText() below
    // silent, and is why stepBy() has to emit edited() itself.
    connect(lineEdit(), &QLineEdit::textEdited, this, &IntervalField::edited);
    connect(lineEdit(), &QLineEdit::returnPressed, this, &IntervalField::submitted);
}

QString IntervalField::text() const
{
    return lineEdit()->text();
}

void IntervalField::setText(const QString &text)
{
    lineEdit()->setText(text);
}

QValidator::State IntervalField::validate(QString &input, int &) const
{
    // What a number field takes: digits, sign, point and exponent. Whether they form a number
    // is the view's rule.
    static const QRegularExpression numberCharacters(QStringLiteral("^[0-9+\\-.eE]*$"));
    // Intermediate is not used: empty text and half-typed text such as "1e" are Acceptable, so
    // only a character outside the set is refused. A comma is one of those.
    return numberCharacters.match(input).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

// Stepping up stays enabled whatever the text is; without a number stepBy() simply returns.
// Stepping down needs a value above 15: at 15 it is off, at 15.5 it is on and leads to 15.
QAbstractSpinBox::StepEnabled IntervalField::stepEnabled() const
{
    const std::optional<double> value = readDecimal(text());
    StepEnabled enabled = StepUpEnabled;
    if (value && *value > kLowestStep)
        enabled |= StepDownEnabled;
    return enabled;
}

void IntervalField::stepBy(int steps)
{
    const std::optional<double> read = readDecimal(text());
    // Text that is no finite number has nothing to step from and stays as typed.
    if (!read || !std::isfinite(*read) || steps == 0)
        return;
    const double value = *read;
    // A fraction first steps to the whole number in the direction of the step.
    double next = value + steps;
    // From 20.5, one step up gives 21 and three give 23; one step down gives 20. The rounding
    // itself uses up the first step, hence steps - 1 going up and steps + 1 (steps being negative)
    // going down.
    if (value != std::floor(value))
        next = steps > 0 ? std::ceil(value) + (steps - 1) : std::floor(value) + (steps + 1);
    // From 7, one step up gives 8, which is raised to 15. From 20, ten steps down give 10, which
    // ends at 15 as well.
    next = std::max(next, kLowestStep);
    // A typed 7 stepped down would come out of the line above as 15, higher than before, so the
    // field is left alone.
    if (steps < 0 && next > value)
        return;
    setText(ui::formatShortest(next));
    lineEdit()->selectAll();
    // Comes after setText(), since text() reads the line edit. Without this signal the view's
    // working copy would keep the value from before the step.
    Q_EMIT edited(text());
}

// Creates the controls from top to bottom, connects them and lets refresh() fill them at the end,
// when every pointer that showSettings() uses is set. The context is kept as a reference, so it
// must outlive the view.
SettingsView::SettingsView(const ViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_reachable(reachableOrigins())
    , m_reachableText(u"Unreachable: the app may only call " + listed(reachableOrigins()) + u'.')
{
    setObjectName(QStringLiteral("settingsView"));
    QVBoxLayout *layout = addPageCard(this, QStringLiteral("settingsCard"), 512, QStringLiteral("Settings"));
    // The controls are made as children of the card, so Qt deletes them with it and the raw member
    // pointers need no clean-up.
    QWidget *card = layout->parentWidget();

    const QFont body = ui::bodyFont(ui::metrics::smallTextPx);
    const QFont small = ui::bodyFont(11);
    // Needs the field it names, so a field is created before its caption although it stands below
    // it in the layout.
    const auto caption = [&](const QString &text, QWidget *field) {
        auto *label = new FieldCaption(text, field, card);
        ui::setTextStyle(label, body, ui::fixedColor(zinc400));
        label->setBuddy(field);
        return label;
    };
    const auto help = [&](const QString &text, QWidget *field) {
        // An origin in the text never breaks at its slashes: U+2060 WORD JOINER, which nothing
        // shows, follows each of them on screen.
        QString shown = text;
        shown.replace(u'/', QStringLiteral("/\u2060"));
        auto *label = new FieldCaption(shown, field, card);
        // Assistive technology gets the text without the word joiners, here and in the field's
        // description.
        label->setAccessibleName(text);
        ui::setTextStyle(label, small, ui::fixedColor(zinc500));
        label->setWordWrap(true);
        // For the API base this is only the first value: updateOriginHint() writes the description
        // again, with the hint in front while that shows.
        field->setAccessibleDescription(text);
        return label;
    };

    m_apiBase = new QLineEdit(card);
    m_apiBase->setObjectName(QStringLiteral("apiBase"));
    m_apiBase->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    ui::setFieldLook(m_apiBase, fixedFieldLook());
    layout->addWidget(caption(QStringLiteral("API base"), m_apiBase));
    layout->addSpacing(4);
    layout->addWidget(m_apiBase);
    m_originHint = new ui::ElidedLabel(m_reachableText, card);
    m_originHint->setObjectName(QStringLiteral("originHint"));
    ui::setTextStyle(m_originHint, small, ui::fixedColor(amber200));
    m_originHint->setAccessibleName(m_reachableText);
    layout->addSpacing(4);
    layout->addWidget(m_originHint);
    layout->addSpacing(4);
    // Kept as a member because updateOriginHint() composes the field's description from it later.
    m_apiBaseHelp = u"The desktop app calls this origin for quotes, charts, and search. Defaults to "
        + QString::fromUtf16(host::kDefaultServiceOrigin) + u'.';
    layout->addWidget(help(m_apiBaseHelp, m_apiBase));
    layout->addSpacing(12);

    m_interval = new IntervalField(card);
    m_interval->setObjectName(QStringLiteral("refreshSeconds"));
    m_interval->setFixedWidth(128);
    ui::setFieldLook(m_interval, fixedFieldLook());
    layout->addWidget(caption(QStringLiteral("Refresh interval (seconds)"), m_interval));
    layout->addSpacing(4);
    layout->addWidget(m_interval);
    layout->addSpacing(4);
    layout->addWidget(help(QStringLiteral("How often the alert engine checks prices. Minimum 15s."), m_interval));
    layout->addSpacing(12);

    m_homeCurrency = new ui::ChoiceBox(card);
    m_homeCurrency->setObjectName(QStringLiteral("homeCurrency"));
    m_homeCurrency->setAccessibleName(QStringLiteral("Home currency"));
    // The code is stored as item data beside the readable text. showSettings() finds the entry by
    // that data and homeCurrencyChosen() reads it back, so the wording of an entry can change
    // freely.
    for (const QString &code : ui::knownCurrencyCodes())
        m_homeCurrency->addItem(code + u" \u2014 " + ui::currencyName(code), code);
    ui::setFieldLook(m_homeCurrency, fixedFieldLook());
    layout->addWidget(caption(QStringLiteral("Home currency"), m_homeCurrency));
    layout->addSpacing(4);
    layout->addWidget(m_homeCurrency, 0, Qt::AlignLeft);
    layout->addSpacing(4);
    layout->addWidget(help(QStringLiteral("Portfolio totals are converted into this currency at the latest rates "
                                          "the service quotes."),
                           m_homeCurrency));
    layout->addSpacing(12);

    // Alerts while the window is closed: only where the desktop can show the status icon.
    m_keepCheckingAlerts = new QCheckBox(QStringLiteral("Keep checking alerts when the window is closed"), card);
    m_keepCheckingAlerts->setObjectName(QStringLiteral("keepCheckingAlerts"));
    ui::setTextStyle(m_keepCheckingAlerts, body, ui::fixedColor(zinc400));
    layout->addWidget(m_keepCheckingAlerts, 0, Qt::AlignLeft);
    layout->addSpacing(4);
    // Empty for now: showKeepCheckingAlerts() chooses between two texts, depending on whether
    // there is a status icon.
    m_keepCheckingHelp = help(QString(), m_keepCheckingAlerts);
    m_keepCheckingHelp->setObjectName(QStringLiteral("keepCheckingAlertsHelp"));
    layout->addWidget(m_keepCheckingHelp);
    layout->addSpacing(12);
    connect(m_keepCheckingAlerts, &QCheckBox::toggled, this, [this](bool on) {
        // setChecked() in showKeepCheckingAlerts() arrives here too. When no status icon is
        // available it unticks a box it has just disabled, and this test keeps that from
        // overwriting the stored choice, so a later save does not lose it.
        if (m_keepCheckingAlerts->isEnabled())
            m_settings.setKeepsCheckingAlerts(on);
    });
    // A drop-down with its caption and help. The theme: the desktop's or a fixed one, and gain/loss
    // colours that also read with red-green colour blindness.
    const auto choice = [&](const QString &name, const QString &caption_, const QString &helpText,
                            const QList<std::pair<QString, int>> &items) {
        // Each item carries its value as an int, which the handlers cast back to the enum.
        // Selection goes by findData(), except for the privacy box, so the other lists can be
        // reordered.
        QComboBox *box = new ui::ChoiceBox(card);
        box->setObjectName(name);
        box->setAccessibleName(caption_);
        for (const auto &[text, value] : items)
            box->addItem(text, value);
        ui::setFieldLook(box, fixedFieldLook());
        box->setMinimumWidth(128); // as wide as the interval field, and room for "System"
        layout->addWidget(caption(caption_, box));
        layout->addSpacing(4);
        layout->addWidget(box, 0, Qt::AlignLeft);
        layout->addSpacing(4);
        layout->addWidget(help(helpText, box));
        layout->addSpacing(12);
        return box;
    };
    m_appearance = choice(QStringLiteral("appearance"), QStringLiteral("Appearance"),
                          QStringLiteral("System follows the desktop's light or dark setting."),
                          {{QStringLiteral("System"), int(state::AppearanceSetting::System)},
                           {QStringLiteral("Dark"), int(state::AppearanceSetting::Dark)},
                           {QStringLiteral("Light"), int(state::AppearanceSetting::Light)}});
    m_gainLoss = choice(QStringLiteral("gainLossColours"), QStringLiteral("Gain/loss colours"),
                        QStringLiteral("Blue\u2013Orange stays clear with red-green colour blindness. Changes always "
                                       "carry their sign."),
                        {{QStringLiteral("Green\u2013Red"), int(state::GainLossSetting::GreenRed)},
                         {QStringLiteral("Blue\u2013Orange"), int(state::GainLossSetting::BlueOrange)}});
    // showSettings() picks this box's entry by position, 0 for shown and 1 for hidden, so these
    // two items must stay in this order. privacyChosen() reads the data as a bool.
    m_privacy = choice(QStringLiteral("privacyMode"), QStringLiteral("Portfolio amounts"),
                       QStringLiteral("Hidden shows every money amount of the portfolio as \u2022\u2022\u2022, for "
                                      "sharing a screen. Ctrl+Shift+H on the portfolio switches it too."),
                       {{QStringLiteral("Shown"), 0}, {QStringLiteral("Hidden (privacy mode)"), 1}});

    // The price chart's own settings: its averages and the clock of its day charts.
    auto *averages = new QWidget(card);
    averages->setObjectName(QStringLiteral("chartAverages"));
    auto *averageRow = new QHBoxLayout(averages);
    averageRow->setContentsMargins(0, 0, 0, 0);
    averageRow->setSpacing(4);
    // The toggles are stored in the order of kChartAverageWindows. showSettings() and
    // chartAveragesChosen() pair toggle i with window i, so nothing else may be added to
    // m_chartAverages.
    for (const int window : state::kChartAverageWindows) {
        auto *toggle = new ui::Button(u"SMA " + QString::number(window), chartAverageLook(false), averages);
        toggle->setObjectName(u"chartAverage:" + QString::number(window));
        toggle->setAccessibleName(toggle->text());
        toggle->setAccessibleDescription(u"Simple moving average of " + QString::number(window) + u" points");
        toggle->setCheckable(true);
        connect(toggle, &QAbstractButton::toggled, this, &SettingsView::chartAveragesChosen);
        m_chartAverages.push_back(toggle);
        averageRow->addWidget(toggle);
    }
    averageRow->addStretch(1);
    // A caption belongs to one field, so the first toggle stands for the row. front() needs at
    // least one window, and the loop above must have run.
    layout->addWidget(caption(QStringLiteral("Chart averages"), m_chartAverages.front()));
    layout->addSpacing(4);
    layout->addWidget(averages);
    layout->addSpacing(12);

    m_chartTimes = choice(QStringLiteral("chartTimes"), QStringLiteral("Chart times"),
                          QStringLiteral("The clock the times of one- and five-day charts are read on."),
                          {{QStringLiteral("Local"), int(state::ChartTimes::Local)},
                           {QStringLiteral("Exchange"), int(state::ChartTimes::Exchange)},
                           {QStringLiteral("UTC"), int(state::ChartTimes::Utc)}});
    connect(m_chartTimes, &QComboBox::activated, this,
            [this](int index) { m_settings.setChartTimes(state::ChartTimes(m_chartTimes->itemData(index).toInt())); });

    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_save = new ui::Button(QStringLiteral("Save"), primaryButtonLook(), card);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setAccessibleName(QStringLiteral("Save settings"));
    actions->addWidget(m_save, 0, Qt::AlignVCenter);
    m_saved = ui::plainLabel(QStringLiteral("Saved."), ui::bodyFont(ui::metrics::extraSmallTextPx),
                             ui::fixedColor(emerald400), card);
    m_saved->setObjectName(QStringLiteral("savedNotice"));
    // Keeps its place while hidden, so the row does not move when the notice comes and goes.
    QSizePolicy keep = m_saved->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_saved->setSizePolicy(keep);
    m_saved->hide();
    actions->addWidget(m_saved, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    layout->addLayout(actions);
    // A write the store refused is said in words, as the alerts view says it.
    m_failure = ui::plainLabel(QString(), ui::bodyFont(ui::metrics::extraSmallTextPx), ui::fixedColor(rose400), card);
    m_failure->setObjectName(QStringLiteral("failure"));
    m_failure->setContentsMargins(0, 8, 0, 0); // room above only while it shows
    m_failure->hide();
    layout->addWidget(m_failure);

    // The fill by refresh() at the end does not come back through these: setting the text or the
    // current index from code emits neither textEdited nor activated.
    connect(m_apiBase, &QLineEdit::textEdited, this, &SettingsView::apiBaseEdited);
    connect(m_interval, &IntervalField::edited, this, &SettingsView::intervalEdited);
    connect(m_homeCurrency, &QComboBox::activated, this, &SettingsView::homeCurrencyChosen);
    connect(m_appearance, &QComboBox::activated, this, &SettingsView::appearanceChosen);
    connect(m_gainLoss, &QComboBox::activated, this, &SettingsView::gainLossChosen);
    connect(m_privacy, &QComboBox::activated, this, &SettingsView::privacyChosen);
    connect(m_save, &ui::Button::clicked, this, &SettingsView::save);
    connect(m_apiBase, &QLineEdit::returnPressed, this, &SettingsView::save);
    connect(m_interval, &IntervalField::submitted, this, &SettingsView::save);

    refresh();
}

bool SettingsView::isSavedNoticeShown() const
{
    // isHidden() reads the label's own state, so the answer does not depend on whether the window
    // is on screen; isVisible() would be false in a window not yet shown.
    return !m_saved->isHidden();
}

bool SettingsView::isOriginHintShown() const
{
    return !m_originHint->isHidden();
}

void SettingsView::refresh()
{
    // The message belongs to a save whose edits are dropped here. A "Saved." notice is left for
    // its timer to end.
    m_failure->hide();
    m_settings = state::loadSettings(m_context.store);
    showSettings();
}

// Copies m_settings into every control, after a load and after a successful save. It must not
// change the working copy on the way, which is why the toggles are blocked below.
void SettingsView::showSettings()
{
    m_apiBase->setText(m_settings.apiBaseText());
    m_interval->setText(intervalText(m_settings));
    const QString code = m_settings.homeCurrencyCode();
    int index = m_homeCurrency->findData(code);
    // Happens once per unknown code: the added entry carries the code as data, so the next call
    // finds it.
    if (index < 0) {
        // A code this machine's currency data does not list stays choosable as it was stored.
        m_homeCurrency->addItem(code, code);
        index = m_homeCurrency->count() - 1;
    }
    m_homeCurrency->setCurrentIndex(index);
    showKeepCheckingAlerts();
    m_appearance->setCurrentIndex(m_appearance->findData(int(m_settings.appearanceSetting())));
    m_gainLoss->setCurrentIndex(m_gainLoss->findData(int(m_settings.gainLossSetting())));
    m_privacy->setCurrentIndex(m_settings.privacyMode() ? 1 : 0);
    const std::vector<int> windows = m_settings.chartAverageWindows();
    for (std::size_t i = 0; i < m_chartAverages.size(); ++i) {
        // Unblocked, each setChecked() that changes a toggle would run chartAveragesChosen() in
        // the middle of the fill and write a half-updated set of averages into m_settings.
        const QSignalBlocker quiet(m_chartAverages[i]);
        m_chartAverages[i]->setChecked(std::find(windows.begin(), windows.end(), state::kChartAverageWindows[i])
                                       != windows.end());
        // The blocked signal would otherwise have led to this new look, so it is set by hand.
        m_chartAverages[i]->setLook(chartAverageLook(m_chartAverages[i]->isChecked()));
    }
    m_chartTimes->setCurrentIndex(m_chartTimes->findData(int(m_settings.chartTimesChoice())));
    // Comes after the API base is set, because it reads the field, and setText() does not reach
    // apiBaseEdited().
    updateOriginHint();
}

void SettingsView::chartAveragesChosen()
{
    // The list is rebuilt from all toggles at each change, so it follows the order of the windows
    // and not that of the clicks. With every toggle off it is empty.
    std::vector<int> windows;
    for (std::size_t i = 0; i < m_chartAverages.size(); ++i) {
        m_chartAverages[i]->setLook(chartAverageLook(m_chartAverages[i]->isChecked()));
        if (m_chartAverages[i]->isChecked())
            windows.push_back(state::kChartAverageWindows[i]);
    }
    m_settings.setChartAverages(windows);
}

void SettingsView::showKeepCheckingAlerts()
{
    // The status icon pointer may be null, which counts as not available.
    const bool available = m_context.statusIcon && m_context.statusIcon->isAvailable();
    // Without a status area the setting is off, whatever is stored, and says why.
    m_keepCheckingAlerts->setEnabled(available);
    // Must follow setEnabled(): the toggled handler ignores a disabled box. In the other order,
    // unticking a box that was still enabled would write "off" into the working copy.
    m_keepCheckingAlerts->setChecked(available && m_settings.keepsCheckingAlerts());
    const QString text = available ? QStringLiteral("Closing the window leaves Veltroa running with an icon in the "
                                                    "status area, whose menu opens the window or quits.")
                                   : QStringLiteral("This desktop has no status area for the icon, so closing the "
                                                    "window always quits.");
    m_keepCheckingHelp->setText(text);
    m_keepCheckingHelp->setAccessibleName(text);
    m_keepCheckingAlerts->setAccessibleDescription(text);
}

void SettingsView::privacyChosen(int index)
{
    m_settings.setPrivacyMode(m_privacy->itemData(index).toBool());
}

void SettingsView::homeCurrencyChosen(int index)
{
    // Also works for an entry showSettings() added for an unlisted code, since that has its code
    // as data too.
    m_settings.setHomeCurrency(m_homeCurrency->itemData(index).toString());
}

void SettingsView::appearanceChosen(int index)
{
    // Only the working copy changes; the page applies the theme in save(). The same goes for the
    // gain/loss colours.
    m_settings.setAppearance(state::AppearanceSetting(m_appearance->itemData(index).toInt()));
}

void SettingsView::gainLossChosen(int index)
{
    m_settings.setGainLoss(state::GainLossSetting(m_gainLoss->itemData(index).toInt()));
}

void SettingsView::apiBaseEdited(const QString &text)
{
    m_settings.setApiBase(text);
    // Runs at each keystroke, so the hint comes and goes while the origin is being typed.
    updateOriginHint();
}

void SettingsView::intervalEdited(const QString &text)
{
    const std::optional<double> seconds = readDecimal(text);
    // The minimum of 15 is not applied here: someone typing 120 passes through 1 and 12, and
    // raising those would spoil the input.
    if (seconds && std::isfinite(*seconds) && *seconds != 0) {
        m_settings.setRefreshSeconds(*seconds);
        return;
    }
    // Nothing, no number or zero: the default, shown at once and selected, so that typing on
    // replaces it.
    m_settings.setRefreshSeconds(kFallbackInterval);
    // setText() is silent, so this does not call intervalEdited() again. The working copy has the
    // same value already.
    m_interval->setText(ui::formatShortest(kFallbackInterval));
    m_interval->selectAll();
}

void SettingsView::updateOriginHint()
{
    // Reads the field, not m_settings, so callers set the text first. One closing slash is
    // dropped, so that "x/" and "x" both lead to the test address "x/api/".
    QString base = m_apiBase->text();
    if (base.endsWith(u'/'))
        base.chop(1);
    // refusal() yields a value when the allow-list turns the address down, and nothing when it may
    // be called.
    const bool unreachable = m_reachable.refusal(base + u"/api/").has_value();
    m_originHint->setVisible(unreachable);
    // A screen reader hears the hint with the field, not only where it is drawn.
    m_apiBase->setAccessibleDescription(unreachable ? m_reachableText + u' ' + m_apiBaseHelp : m_apiBaseHelp);
}

void SettingsView::save()
{
    try {
        // If this throws, the assignment does not take place: m_settings keeps the edits, the
        // controls stay as they are and Save can be pressed again. The early return also skips the
        // theme, the alert engine and the notice.
        m_settings = state::saveSettings(m_context.store, m_settings);
    } catch (const host::StoreError &) {
        m_failure->setText(QStringLiteral("The settings could not be saved."));
        m_failure->show();
        return;
    }
    m_failure->hide();
    // Shows what saveSettings() returned, so the controls match the new working copy even where
    // that differs from what was typed.
    showSettings();
    applyThemeSettings(m_settings);
    // The context may come without an alert engine. It is started after the save, so a refused
    // write never gets this far.
    if (m_context.alerts)
        m_context.alerts->startAlertEngine();
    // Pressed at 0 and again at 1000 ms, the notice goes at 1500 ms, when the first timer fires;
    // the second, at 2500 ms, finds it hidden already.
    m_saved->show();
    // Each press has its own timer; the earliest one still running ends the notice.
    host::singleShot(m_context.clock, kSavedNoticeTime, this, [this] { m_saved->hide(); });
}

} // namespace veltroa::views
