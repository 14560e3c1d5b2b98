// SPDX-License-Identifier: Apache-2.0
#include "frame/search_box.h"

#include "host/clock.h"
#include "service/service_client.h"
#include "ui/controls.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace veltroa::frame {

using namespace std::chrono_literals;

namespace {

// Turns typing into symbol lookups and shows the matches in a list hung below the field. A change
// of text goes to queryChanged(), which restarts a timer; when it fires, search() asks the
// service, and the answer fills m_results and the list. A pick by mouse, Enter or screen reader
// ends in choose(), which emits the symbol and clears the field, and that clearing in turn empties
// and hides the list. m_queryLatest numbers the queries and m_answered holds the number last
// answered, which is how Enter knows whether the results belong to the present text.
constexpr auto kSearchDelay = 180ms;
constexpr auto kCloseDelay = 120ms;
constexpr int kMaxRows = 8;
constexpr int kListGap = 4;
constexpr int kRowPadX = 12;
constexpr int kRowPadY = 6;
constexpr int kPartGap = 12;
constexpr int kRadius = ui::metrics::radiusMedium;

QColor fixed(QRgb rgb)
{
    return ui::fixedColor(rgb);
}

QFont symbolFont()
{
    return ui::bodyFont(ui::metrics::smallTextPx, ui::Weight::Medium);
}

QFont nameFont()
{
    return ui::bodyFont(ui::metrics::smallTextPx);
}

QFont exchangeFont()
{
    return ui::bodyFont(11);
}

// Shared by the list's own frame and the clipping of its rows, so that their corners agree.
QPainterPath listShape(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, kRadius, kRadius);
    return path;
}

// One match: symbol, name and exchange spread across the row. It is chosen when the mouse button
// goes down on it. The keyboard focus stays in the field, which walks the rows with the arrow keys;
// a screen reader presses the row as a button.
class SearchResultRow final : public QAbstractButton
{
public:
    SearchResultRow(const service::SearchResult &result, SearchResultList *list)
        : QAbstractButton(list)
        , m_result(result)
        , m_list(list)
    {
        // The dash is there even without an exchange, so a result with symbol ABC and none is
        // named "searchResult:ABC-".
        setObjectName(u"searchResult:" + result.symbol + u'-' + result.exchange.value_or(QString()));
        QStringList spoken{result.symbol};
        if (const QString name = searchResultName(result); !name.isEmpty())
            spoken << name;
        if (result.exchange && !result.exchange->isEmpty())
            spoken << *result.exchange;
        setAccessibleName(spoken.join(QStringLiteral(", ")));
        // Serves presses that do not come from the mouse, such as a screen reader's.
        // mousePressEvent() does not call the base class, so a mouse press does not lead to
        // clicked() and the symbol is not chosen twice.
        connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT m_list->chosen(m_result.symbol); });
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(2 * kRowPadY + ui::metrics::smallLineHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QString symbol() const { return m_result.symbol; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            Q_EMIT m_list->chosen(m_result.symbol);
    }

    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Rows are clipped to the list's rounded corners.
        painter.setClipPath(listShape(QRectF(m_list->rect()).adjusted(1, 1, -1, -1)).translated(-QPointF(pos())));
        const bool current = m_list->currentRow() >= 0 && m_list->row(m_list->currentRow()) == this;
        if (underMouse() || current)
            painter.fillRect(rect(), fixed(ui::fixed::zinc800));
        if (current) {
            painter.setPen(QPen(ui::ThemePalette::color(ui::PaletteRole::Accent), 1));
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }

        const QRect inner = rect().adjusted(kRowPadX, kRowPadY, -kRowPadX, -kRowPadY);
        const QFontMetrics symbolMetrics(symbolFont());
        const QFontMetrics nameMetrics(nameFont());
        const QFontMetrics exchangeMetrics(exchangeFont());
        const QString exchange = m_result.exchange.value_or(QString());
        const QString name = searchResultName(m_result);
        const int symbolWidth = symbolMetrics.horizontalAdvance(m_result.symbol);
        const int exchangeWidth = exchangeMetrics.horizontalAdvance(exchange);
        // Symbol and exchange get their full width first and the name takes what is left. With 376
        // px inside the padding, a 40 px symbol and a 50 px exchange, the name may have 376 - 40 -
        // 50 - 24 = 262 px. In a very narrow row the result would be negative, so it stops at 0.
        const int nameRoom = std::max(0, inner.width() - symbolWidth - exchangeWidth - 2 * kPartGap);
        // Rounded up, so that a name 119.4 px wide gets 120 px and does not lose its last pixel
        // column.
        const int natural = int(std::ceil(QFontMetricsF(nameFont()).horizontalAdvance(name)));
        const int nameWidth = std::min(nameRoom, natural);
        // Spread across the width: the free space is shared by the two gaps.
        const int spare = inner.width() - symbolWidth - nameWidth - exchangeWidth;
        // Continuing with 376 px: a 120 px name leaves 166 px, so each gap is 83 px. A 300 px name
        // is cut to 262 px, which leaves 24 px and gaps of 12 px.
        const int gap = std::max(kPartGap, spare / 2);

        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        painter.setFont(symbolFont());
        painter.setPen(ui::ThemePalette::color(ui::PaletteRole::Fg));
        painter.drawText(QRect(inner.left(), inner.top(), symbolWidth, inner.height()), flags, m_result.symbol);
        painter.setFont(nameFont());
        painter.setPen(fixed(ui::fixed::zinc500));
        painter.drawText(QRect(inner.left() + symbolWidth + gap, inner.top(), nameWidth, inner.height()), flags,
                         natural <= nameRoom ? name : nameMetrics.elidedText(name, Qt::ElideRight, nameWidth));
        painter.setFont(exchangeFont());
        painter.setPen(fixed(ui::fixed::zinc500));
        painter.drawText(QRect(inner.right() + 1 - exchangeWidth, inner.top(), exchangeWidth, inner.height()), flags,
                         exchange);
    }

private:
    service::SearchResult m_result;
    SearchResultList *m_list;
};

} // namespace

SearchResultList::SearchResultList(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("searchResults"));
    setAccessibleName(QStringLiteral("Search results"));
    auto *layout = new QVBoxLayout(this);
    // Leaves room for the 1 px border that paintEvent() draws, which the rows would otherwise
    // cover.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 48));
    shadow->setOffset(0, 14);
    shadow->setBlurRadius(25);
    setGraphicsEffect(shadow);
}

void SearchResultList::clear()
{
    // A row may be the one whose mouse press brought us here, so it goes once that event is over.
    for (QWidget *old : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Taken out of the layout at once, because rowCount() and row() read the layout and must
        // not see rows that are merely waiting to be deleted.
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_current = -1;
    m_noMatches = false;
}

void SearchResultList::setResults(const QList<service::SearchResult> &results)
{
    clear();
    // Only the first eight results get a row. SearchBox keeps the full list, so chooseBest() also
    // considers those that are not shown.
    for (qsizetype i = 0; i < std::min<qsizetype>(results.size(), kMaxRows); ++i)
        layout()->addWidget(new SearchResultRow(results[i], this));
    adjustSize();
}

void SearchResultList::setNoMatches()
{
    clear();
    m_noMatches = true;
    auto *line = new QLabel(QStringLiteral("No matches"), this);
    line->setObjectName(QStringLiteral("searchNoMatches"));
    line->setTextFormat(Qt::PlainText);
    line->setContentsMargins(kRowPadX, kRowPadY, kRowPadX, kRowPadY);
    line->setFixedHeight(2 * kRowPadY + ui::metrics::smallLineHeight);
    ui::setTextStyle(line, nameFont(), fixed(ui::fixed::zinc500));
    layout()->addWidget(line);
    adjustSize();
}

void SearchResultList::setCurrentRow(int index)
{
    // The index stops at both ends instead of wrapping: Down on the last row stays there, and Up
    // on row 0 gives -1, meaning no row is current. With no rows the only possible value is -1.
    index = std::clamp(index, -1, rowCount() - 1);
    if (index == m_current)
        return;
    m_current = index;
    update();
    for (int i = 0; i < rowCount(); ++i)
        row(i)->update();
    // The focus stays in the field; a screen reader follows the current row as if it had it.
    if (QWidget *current = row(m_current); current && QAccessible::isActive()) {
        QAccessibleEvent event(current, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

QString SearchResultList::currentSymbol() const
{
    // The cast relies on m_current pointing at a result row or being -1. The "No matches" label
    // sits in the same layout, but rowCount() is 0 then, so setCurrentRow() cannot reach it.
    const auto *current = static_cast<const SearchResultRow *>(row(m_current));
    return current ? current->symbol() : QString();
}

int SearchResultList::rowCount() const
{
    // The "No matches" label is an item of the layout but not a row that can be picked.
    return m_noMatches ? 0 : layout()->count();
}

QWidget *SearchResultList::row(int index) const
{
    QLayoutItem *item = index >= 0 ? layout()->itemAt(index) : nullptr;
    return item ? item->widget() : nullptr;
}

void SearchResultList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(fixed(ui::fixed::zinc800), 1));
    painter.setBrush(fixed(ui::fixed::zinc900));
    painter.drawPath(listShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
}

SearchBox::SearchBox(service::ServiceClient &service, host::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_clock(clock)
    , m_field(new QLineEdit(this))
    , m_pending(clock.createTimer(this))
{
    setObjectName(QStringLiteral("searchBox"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaximumWidth(448);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);

    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(QStringLiteral("Search symbol or company…"));
    m_field->setAccessibleName(QStringLiteral("Search symbol or company"));
    ui::FieldLook look;
    look.background = fixed(ui::fixed::zinc900);
    look.border = fixed(ui::fixed::zinc600);
    look.focusBorder = ui::ThemePalette::color(ui::PaletteRole::Accent);
    look.radius = kRadius;
    look.padding = {12, 6, 12, 6};
    look.font = ui::bodyFont(ui::metrics::smallTextPx);
    ui::setFieldLook(m_field, look);
    m_field->installEventFilter(this);

    m_pending->setSingleShot(true);
    connect(m_pending, &host::Timer::timeout, this, &SearchBox::search);
    // textEdited comes only from the user's typing, so clearing the field from code does not open
    // the list; textChanged covers both and keeps the query up to date.
    connect(m_field, &QLineEdit::textEdited, this, [this] { setOpen(true); });
    connect(m_field, &QLineEdit::textChanged, this, &SearchBox::queryChanged);

    m_list = new SearchResultList(this);
    m_list->hide();
    connect(m_list, &SearchResultList::chosen, this, &SearchBox::choose);
}

SearchBox::~SearchBox()
{
    // The list lives in the window, above the content; it goes with the box.
    delete m_list.data();
    if (m_window)
        m_window->removeEventFilter(this);
}

bool SearchBox::isListShown() const
{
    // Asks whether the list was hidden on purpose. isVisible() would also be false whenever the
    // window itself is not on screen.
    return m_list && !m_list->isHidden();
}

// Sees the field's events before the field does. Keys that handleKey() uses stop here; everything
// else goes on to the field. The filter also sits on the window, whose resizing calls for the list
// to be placed anew.
bool SearchBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
            return true;
        if (event->type() == QEvent::FocusIn)
            setOpen(true);
        else if (event->type() == QEvent::FocusOut)
            host::singleShot(m_clock, kCloseDelay, this, [this] { setOpen(false); });
    } else if (watched == m_window && event->type() == QEvent::Resize) {
        placeList();
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key was used, and false to let the field treat it as usual.
bool SearchBox::handleKey(const QKeyEvent *event)
{
    // Combinations such as Shift+Down are left to the field. The keypad flag is let through
    // because the keypad's Enter carries it.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Down:
        if (!isListShown()) {
            // Brings back a list closed with Escape.
            setOpen(true);
            // Still hidden means there is nothing to show, so the key is passed on.
            return isListShown();
        }
        m_list->setCurrentRow(m_list->currentRow() + 1);
        return true;
    case Qt::Key_Up:
        if (!isListShown())
            return false;
        m_list->setCurrentRow(m_list->currentRow() - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A row picked out with the arrows wins over the best match.
        if (isListShown() && m_list->currentRow() >= 0) {
            choose(m_list->currentSymbol());
            return true;
        }
        if (m_field->text().trimmed().isEmpty())
            return false;
        // True only if the answer belongs to the text as it stands and said something. After a
        // failed lookup m_results is empty and m_foundNothing is false, so Enter goes on to ask
        // again.
        if (m_queryLatest.isCurrent(m_answered) && (!m_results.isEmpty() || m_foundNothing)) {
            // Brings "No matches" back after Escape.
            if (!chooseBest())
                setOpen(true);
            return true;
        }
        // The answer for this query is not in (or the search failed): ask now rather than after
        // the pause, and pick when the answer comes.
        m_enterPending = true;
        setOpen(true);
        // Two cases need a new request: the lookup for this text has failed, or the timer has not
        // fired yet. Otherwise a request is already under way, and m_enterPending alone makes its
        // answer pick the match.
        if (m_queryLatest.isCurrent(m_answered) || m_pending->isActive()) {
            m_pending->stop();
            search();
        }
        return true;
    case Qt::Key_Escape:
        // With no list to close, Escape is left for others to handle.
        if (!isListShown())
            return false;
        setOpen(false);
        return true;
    default:
        return false;
    }
}

void SearchBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeList();
}

void SearchBox::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeList();
}

void SearchBox::queryChanged(const QString &query)
{
    // From here on m_answered no longer counts as current, so Enter cannot take the best match
    // from the results of the previous text.
    m_queryLatest.next();
    // Typing on after Enter withdraws the pick that was waiting for an answer.
    m_enterPending = false;
    m_pending->stop();
    // A blank query is not sent; it empties the list at once. For any other text the old rows stay
    // up until the new answer arrives, so the list does not flicker at every letter.
    if (query.trimmed().isEmpty()) {
        m_results.clear();
        m_foundNothing = false;
        m_list->setResults(m_results);
        updateList();
        return;
    }
    // Each change starts the pause afresh: letters typed 100 ms apart lead to one lookup, 180 ms
    // after the last.
    m_pending->start(kSearchDelay);
}

void SearchBox::search()
{
    // Sent exactly as typed, blanks included.
    m_service.lookUpSymbols(
        m_field->text(), this,
        m_queryLatest.bind([this](const service::ServiceResult<QList<service::SearchResult>> &result) {
            m_answered = m_queryLatest.current();
            m_results = result ? result.value() : QList<service::SearchResult>();
            // Only an answer can say that nothing matches; a failure says nothing at all.
            m_foundNothing = result && m_results.isEmpty();
            if (m_foundNothing)
                m_list->setNoMatches();
            else
                m_list->setResults(m_results);
            // The flag is cleared whether or not a match is found, so one Enter picks at most
            // once. After a pick the list has already been dealt with through the cleared field;
            // without one it is shown as usual.
            if (std::exchange(m_enterPending, false) && chooseBest())
                return;
            updateList();
        }));
}

bool SearchBox::chooseBest()
{
    const std::optional<QString> best = views::bestSearchMatch(m_results, m_field->text());
    if (!best)
        return false;
    choose(*best);
    return true;
}

void SearchBox::choose(const QString &symbol)
{
    // Emitted before the field is cleared, so a receiver called directly still finds the query
    // there. Clearing runs queryChanged() with an empty text, which drops the results and hides
    // the list.
    Q_EMIT picked(symbol);
    m_field->clear();
}

void SearchBox::setOpen(bool open)
{
    m_open = open;
    updateList();
}

void SearchBox::updateList()
{
    // Being open is not enough; there must also be rows or a "No matches" line. An answer that
    // comes in while the list is closed fills it without showing it, and Escape keeps the results,
    // so Down can bring them back without a new lookup.
    const bool show = m_open && (!m_results.isEmpty() || m_foundNothing);
    if (!show) {
        // A list that is opened again starts with no current row, so Enter does not pick a
        // forgotten one.
        m_list->setCurrentRow(-1);
        m_list->hide();
        return;
    }
    // Placed before it is shown, so that it does not appear at an old position first.
    placeList();
    m_list->show();
    m_list->raise();
}

void SearchBox::placeList()
{
    // The list hangs from the window rather than the box, so it is drawn over the content below
    // the header instead of being clipped to the header or pushing anything down.
    QWidget *top = window();
    // True on the first call and whenever the box has moved to another window. The event filter
    // has to move along, or resizing the new window would not reach eventFilter().
    if (m_window != top) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        m_window->installEventFilter(this);
        // setParent() hides a widget, so its state is noted here and restored afterwards.
        const bool visible = !m_list->isHidden();
        m_list->setParent(top == this ? this : top);
        m_list->setVisible(visible);
    }
    // A box 32 px high at (200, 10) in the window puts the list at (200, 46), 4 px below it. If
    // the box is itself the window, its own coordinates already fit.
    const QPoint origin = top == this ? QPoint(0, height() + kListGap) : mapTo(top, QPoint(0, height() + kListGap));
    // As wide as the box and as high as its lines need, so it must run again when either changes.
    m_list->setGeometry(origin.x(), origin.y(), width(), m_list->sizeHint().height());
}

} // namespace veltroa::frame
