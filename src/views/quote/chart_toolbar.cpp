// SPDX-License-Identifier: Apache-2.0
#include "views/quote/chart_toolbar.h"

#include "host/clock.h"
#include "service/service_client.h"
#include "state/persisted_state.h"
#include "ui/controls.h"
#include "ui/theme.h"
#include "views/common/search_result_name.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace veltroa::views {

using namespace std::chrono_literals;
using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// As long as the header's search box waits for the typing to pause.
constexpr auto kSearchDelay = 180ms;
// Caps only the buttons shown. The full list stays in m_results, so Enter can still take a best
// match that has no button.
constexpr qsizetype kMaxMatches = 5;

// Symbols must be written in upper case here: add() upper-cases what it is given, and
// showComparisons() looks the symbol up by exact text.
struct Preset
{
    const char *symbol;
    const char *name;
};
// m_presets holds one button per entry in this same order, and showComparisons() uses one index
// for both.
constexpr Preset kPresets[] = {{"^GSPC", "S&P 500"}, {"^IXIC", "Nasdaq Composite"}, {"^DJI", "Dow Jones"}};

// Averages switch between the two looks. Presets keep the off look and comparison chips the on
// look, so only averages need restyling after they are built.
ui::ButtonLook toggleLook(bool on)
{
    ui::ButtonLook look;
    look.padding = QMargins(8, 2, 8, 2);
    look.radius = ui::metrics::radiusSmall;
    look.font = ui::captionFont(10, ui::metrics::trackingWider);
    look.border = ThemePalette::color(PaletteRole::Border);
    if (on) {
        look.background = ThemePalette::color(PaletteRole::Surface2);
        look.text = ThemePalette::color(PaletteRole::Fg);
    } else {
        look.text = ThemePalette::color(PaletteRole::Fg3);
        look.hoverText = ThemePalette::color(PaletteRole::Fg);
    }
    return look;
}

ui::ButtonLook matchLook()
{
    ui::ButtonLook look;
    look.text = ThemePalette::color(PaletteRole::Fg);
    look.hoverBackground = ThemePalette::color(PaletteRole::Surface2);
    look.padding = QMargins(8, 2, 8, 2);
    look.font = ui::bodyFont(12);
    return look;
}

// Later, because the button clicked may be among them.
void clear(QHBoxLayout *layout)
{
    // takeAt() returns null once the layout is empty, which ends the loop. It also hands over the
    // item, which must be deleted here. Deleting the item does not delete its widget, so the
    // widget is dealt with separately.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, so without this the old button would stay on
            // screen beside its replacements until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

// Choices leave through signals. A comparison the user adds or removes shows up in the row only
// once the owner answers with setComparisons(), while an average button changes at once by itself.
ChartToolbar::ChartToolbar(service::ServiceClient &service, host::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_pending(clock.createTimer(this))
{
    setObjectName(QStringLiteral("chartToolbar"));
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    rows->addLayout(row);

    // Button i stands for kChartAverageWindows[i]. setAverages() and averages() rely on that
    // match, so nothing else may go into m_averageButtons.
    for (const int window : state::kChartAverageWindows) {
        auto *button = new ui::Button(u"SMA " + QString::number(window), toggleLook(false), this);
        button->setObjectName(u"average:" + QString::number(window));
        // The name is what the button shows; the description says it in words.
        button->setAccessibleName(button->text());
        button->setAccessibleDescription(u"Simple moving average of " + QString::number(window) + u" points");
        button->setCheckable(true);
        connect(button, &QAbstractButton::toggled, this, [this, button](bool on) {
            button->setLook(toggleLook(on));
            Q_EMIT averagesChanged(averages());
        });
        m_averageButtons.push_back(button);
        row->addWidget(button);
    }
    row->addStretch(1);

    m_chips = new QHBoxLayout;
    m_chips->setSpacing(4);
    row->addLayout(m_chips);
    for (const Preset &preset : kPresets) {
        const QString symbol = QString::fromLatin1(preset.symbol);
        auto *button = new ui::Button(QString::fromLatin1(preset.name), toggleLook(false), this);
        button->setObjectName(u"comparePreset:" + symbol);
        button->setAccessibleName(u"Compare with " + QString::fromLatin1(preset.name));
        // Going through add() means that a preset click also drops a half-typed search.
        connect(button, &QAbstractButton::clicked, this, [this, symbol] { add(symbol); });
        m_presets.push_back(button);
        row->addWidget(button);
    }

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("compareField"));
    m_field->setPlaceholderText(QStringLiteral("Compare…"));
    m_field->setAccessibleName(QStringLiteral("Compare with a symbol or company"));
    m_field->setFixedWidth(140);
    ui::FieldLook look;
    look.padding = {8, 2, 8, 2};
    look.font = ui::bodyFont(12);
    ui::setFieldLook(m_field, look);
    row->addWidget(m_field);

    m_matchRow = new QWidget(this);
    m_matchRow->setObjectName(QStringLiteral("compareMatches"));
    m_matches = new QHBoxLayout(m_matchRow);
    m_matches->setContentsMargins(0, 0, 0, 0);
    m_matches->setSpacing(4);
    m_matchRow->hide();
    rows->addWidget(m_matchRow);

    // Each edit restarts the timer, so only a pause in typing asks the service. With keys at 0 ms
    // and 100 ms, one search runs, at 280 ms.
    m_pending->setSingleShot(true);
    connect(m_pending, &host::Timer::timeout, this, &ChartToolbar::search);
    // textEdited comes from the user's typing only, not from clear(), so add() has to reset the
    // search state itself. The old results are dropped at once so that Enter cannot take a match
    // for the previous text.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_enterPending = false;
        m_queryLatest.next();
        m_results.clear();
        if (text.trimmed().isEmpty()) {
            m_pending->stop();
            showMatches({});
        } else {
            m_pending->start(kSearchDelay);
        }
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_field->text().trimmed().isEmpty())
            return;
        // Enter meets one of three states: the timer still runs, so the search starts now; a best
        // match is at hand, so it is added; or there is none yet, so the flag leaves the choice to
        // the next reply. A new edit withdraws that flag.
        if (m_pending->isActive()) {
            // The matches for this text are not asked for yet: ask now, and take the best.
            m_pending->stop();
            // Set before search(), so that the flag is in place whenever the reply runs.
            m_enterPending = true;
            search();
        } else if (const std::optional<QString> best = bestSearchMatch(m_results, m_field->text())) {
            add(*best);
        } else {
            m_enterPending = true;
        }
    });
    // Comes last because it works on the chips, the presets and the field built above.
    showComparisons();
}

// Windows without a button are ignored, and duplicates make no difference.
void ChartToolbar::setAverages(const std::vector<int> &windows)
{
    for (std::size_t i = 0; i < m_averageButtons.size(); ++i) {
        const bool on = std::find(windows.begin(), windows.end(), state::kChartAverageWindows[i]) != windows.end();
        // Blocks toggled, so a value set by the owner is not sent back to it as averagesChanged.
        // The handler that restyles the button is blocked too, hence the setLook() below.
        QSignalBlocker quiet(m_averageButtons[i]);
        m_averageButtons[i]->setChecked(on);
        m_averageButtons[i]->setLook(toggleLook(on));
    }
}

// The result follows the order of the buttons, not the order once given to setAverages().
std::vector<int> ChartToolbar::averages() const
{
    std::vector<int> windows;
    for (std::size_t i = 0; i < m_averageButtons.size(); ++i) {
        if (m_averageButtons[i]->isChecked())
            windows.push_back(state::kChartAverageWindows[i]);
    }
    return windows;
}

// Replaces the whole list without a signal. The symbols should be in upper case, or add() will not
// recognise a duplicate.
void ChartToolbar::setComparisons(const QStringList &symbols)
{
    m_comparisons = symbols;
    showComparisons();
}

void ChartToolbar::search()
{
    const QString query = m_field->text();
    // The query is captured by value, so the best match is judged against the text that was asked
    // for.
    m_service.searchSymbols(query, this, m_queryLatest.bind([this, query](const QList<service::SearchResult> &results) {
        m_results = results;
        // Reads and clears the flag in one step, so one Enter adds at most one symbol. If nothing
        // fits well enough, the matches are shown to choose from.
        if (std::exchange(m_enterPending, false)) {
            if (const std::optional<QString> best = bestSearchMatch(results, query)) {
                add(*best);
                return;
            }
        }
        showMatches(results);
    }));
}

void ChartToolbar::showMatches(const QList<service::SearchResult> &results)
{
    clear(m_matches);
    // Eight results give five buttons, three give three.
    for (qsizetype i = 0; i < std::min(results.size(), kMaxMatches); ++i) {
        const service::SearchResult &result = results[i];
        const QString name = searchResultName(result);
        auto *button =
            new ui::Button(name.isEmpty() ? result.symbol : result.symbol + u" · " + name, matchLook(), m_matchRow);
        button->setObjectName(u"compareMatch:" + result.symbol);
        button->setAccessibleName(u"Compare with " + (name.isEmpty() ? result.symbol : result.symbol + u", " + name));
        // The symbol is copied into the handler because the result list may be gone by the time of
        // the click.
        connect(button, &QAbstractButton::clicked, this, [this, symbol = result.symbol] { add(symbol); });
        m_matches->addWidget(button);
    }
    // Keeps the buttons to the left. clear() removes the stretch as well, so it is added anew each
    // time.
    m_matches->addStretch(1);
    m_matchRow->setVisible(!results.isEmpty());
}

// The search is reset before the checks, so a refused symbol also empties the field and closes the
// matches.
void ChartToolbar::add(const QString &symbol)
{
    const QString upper = symbol.trimmed().toUpper();
    m_queryLatest.next();
    m_pending->stop();
    m_enterPending = false;
    m_results.clear();
    m_field->clear();
    showMatches({});
    // " aapl " becomes "AAPL" and is refused if it is already compared or if three symbols are.
    if (upper.isEmpty() || m_comparisons.contains(upper) || m_comparisons.size() >= kMaxComparisons)
        return;
    Q_EMIT comparisonAdded(upper);
}

void ChartToolbar::showComparisons()
{
    // A chip removed from the keyboard hands the focus on to the field.
    const QWidget *focused = QApplication::focusWidget();
    // Has to be found out before clear(), since hiding a focused chip moves the focus away.
    const bool chipFocused = focused && isAncestorOf(focused) && focused->objectName().startsWith(u"comparison:");
    clear(m_chips);
    for (const QString &symbol : std::as_const(m_comparisons)) {
        auto *chip = new ui::Button(symbol + u" \u2715", toggleLook(true), this);
        chip->setObjectName(u"comparison:" + symbol);
        chip->setAccessibleName(u"Stop comparing with " + symbol);
        connect(chip, &QAbstractButton::clicked, this, [this, symbol] { Q_EMIT comparisonRemoved(symbol); });
        m_chips->addWidget(chip);
    }
    const bool full = m_comparisons.size() >= kMaxComparisons;
    // A preset already compared is hidden, as its chip stands for it. With three comparisons all
    // presets and the field go.
    for (std::size_t i = 0; i < m_presets.size(); ++i)
        m_presets[i]->setVisible(!full && !m_comparisons.contains(QString::fromLatin1(kPresets[i].symbol)));
    m_field->setVisible(!full);
    if (full)
        showMatches({});
    // Follows the visibility changes because a hidden widget cannot take the focus. When the list
    // is full the field is hidden, so the last average button gets it instead.
    if (chipFocused)
        (full ? static_cast<QWidget *>(m_averageButtons.back()) : m_field)->setFocus(Qt::OtherFocusReason);
}

} // namespace veltroa::views
