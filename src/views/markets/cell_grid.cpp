// SPDX-License-Identifier: Apache-2.0
#include "views/markets/cell_grid.h"

#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Lays out, paints and drives a grid of equally high cells, and shows each cell to screen readers
// as a child of its own. cellRect is the one source of geometry: painting, hit testing, partial
// repaints and accessible rectangles go through it. Mouse, keyboard and accessible actions all end
// in activated() with a cell index. Hover, press and current cell are kept as indices, and
// setCellCount must bring them and the per-cell lists into line before any cell is used.
constexpr int kFadeMs = 150;
// Text at this opacity over the surfaces reads about as --fg-3 does, the muted colour.
constexpr double kStaleOpacity = 0.6;

// Mixes each channel in a straight line, alpha included, so a transparent colour can fade into a
// solid one: alpha 0 to 1 at t = 0.5 gives 0.5.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// One cell as a screen reader sees it: a button (or static text) with the cell's phrase.
class CellAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    CellAccessible(CellGrid *grid, int index)
        : m_grid(grid)
        , m_index(index)
    {
    }

    int index() const { return m_index; }

    // A screen reader may keep this object after the grid has gone or shrunk. The QPointer covers
    // the first case, the count the second; the methods that ask the grid about the cell check
    // this first.
    bool isValid() const override { return m_grid && m_index < m_grid->cellCount(); }
    // A cell is no QObject, so Qt can't find its interface through one; CellGridAccessible
    // registers it and keeps the id instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_grid.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        switch (kind) {
        case QAccessible::Name:
            return m_grid->cellName(m_index);
        case QAccessible::Description: {
            const QString description = m_grid->cellDescription(m_index);
            if (!m_grid->staleAsOf())
                return description;
            // The age follows the cell's own description: "up 1.2%" with "14:32" reads "up 1.2%,
            // as of 14:32", and an empty description leaves "as of 14:32".
            const QString asOf = u"as of " + *m_grid->staleAsOf();
            return description.isEmpty() ? asOf : description + u", " + asOf;
        }
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect cell = m_grid->cellRect(m_index);
        return {m_grid->mapToGlobal(cell.topLeft()), cell.size()};
    }

    QAccessible::Role role() const override
    {
        return isValid() && m_grid->isCellActive(m_index) ? QAccessible::Button : QAccessible::StaticText;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !m_grid->isVisible();
        state.focusable = m_grid->focusPolicy() != Qt::NoFocus;
        state.focused = m_grid->hasFocus() && m_grid->currentCell() == m_index;
        state.hotTracked = m_grid->hoveredCell() == m_index;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The class has two bases, so the cast must adjust the pointer: the caller takes the
        // returned void pointer for a QAccessibleActionInterface.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid())
            return {};
        QStringList names{setFocusAction()};
        if (m_grid->isCellActive(m_index))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        if (name == setFocusAction()) {
            // The cell is chosen before the focus moves, so that focusInEvent announces this cell
            // and not the former one. If the grid already has the focus, setCurrentCell makes the
            // announcement itself.
            m_grid->setCurrentCell(m_index);
            m_grid->setFocus(Qt::OtherFocusReason);
        } else if (name == pressAction() && m_grid->isCellActive(m_index)) {
            // Sends the same signal as a click, but leaves the current cell where it was.
            Q_EMIT m_grid->activated(m_index);
        }
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<CellGrid> m_grid;
    int m_index;
};

// The grid as a screen reader sees it: a group with one child per cell.
class CellGridAccessible final : public QAccessibleWidget
{
public:
    explicit CellGridAccessible(CellGrid *grid)
        : QAccessibleWidget(grid, QAccessible::Grouping)
    {
    }

    // The cell interfaces were registered by hand in child(), so they are deleted by id here,
    // together with their parent.
    ~CellGridAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return grid()->cellCount(); }

    // Creates a cell's interface on first request and returns the same one afterwards, so a screen
    // reader meets a stable object. Entries stay when the grid shrinks; the range check keeps them
    // from being handed out until the index exists again.
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= grid()->cellCount())
            return nullptr;
        if (const auto found = m_children.constFind(index); found != m_children.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto *cell = new CellAccessible(grid(), index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The interface passed in may be of another class, and a cell may belong to another grid;
        // both give -1.
        const auto *cell = dynamic_cast<const CellAccessible *>(child);
        return cell && cell->parent() == this ? cell->index() : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // A point on a line or outside the cells gives -1 from cellAt, which child() turns into
        // null.
        return child(grid()->cellAt(grid()->mapFromGlobal(QPoint(x, y))));
    }

    QAccessibleInterface *focusChild() const override
    {
        return grid()->hasFocus() ? child(grid()->currentCell()) : nullptr;
    }

private:
    CellGrid *grid() const { return static_cast<CellGrid *>(widget()); }

    // Mutable because child() is const in Qt's interface yet has to remember what it created.
    mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface *cellGridAccessible(const QString &, QObject *object)
{
    if (auto *grid = qobject_cast<CellGrid *>(object))
        return new CellGridAccessible(grid);
    return nullptr;
}

} // namespace

CellGrid::CellGrid(int columns, QWidget *parent)
    : QWidget(parent)
    , m_columns(std::max(1, columns))
{
    // The factory serves the whole process, so a static installs it once, with the first grid. It
    // returns null for objects that are not a CellGrid, which leaves them to other factories.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(cellGridAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab reaches the grid, but a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
}

CellGrid::~CellGrid() = default;

void CellGrid::setColumns(int columns)
{
    // At least one column, because cellRect and sizeHint divide by the number.
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    updateGeometry();
    update();
}

void CellGrid::setCellCount(int count)
{
    m_count = std::max(0, count);
    // Each fade's handler holds a cell index, so a running fade must not outlive the lists it
    // writes to.
    for (QVariantAnimation *fade : std::as_const(m_fades))
        delete fade;
    m_fades = QList<QVariantAnimation *>(m_count, nullptr);
    // Invalid colours mean that no fade has set a background. This list and m_fades must stay
    // m_count long, as they are indexed without a range check.
    m_backgrounds = QList<QColor>(m_count);
    m_hovered = m_hovered < m_count ? m_hovered : -1;
    // A press begun before the refill must not end as a click on whatever cell now has that index.
    m_pressed = -1;
    // An empty grid keeps 0 here, which names no cell, so users of m_current check the count or
    // the index too.
    m_current = std::clamp(m_current, 0, std::max(0, m_count - 1));
    updateGeometry();
    update();
}

QRect CellGrid::cellRect(int index) const
{
    if (index < 0 || index >= m_count)
        return {};
    // Columns share the width less the lines between them; the spare pixels go one each to the
    // first columns, so every line stays exactly 1 px.
    const int available = std::max(0, width() - (m_columns - 1));
    const int column = index % m_columns;
    const int row = index / m_columns;
    const int base = available / m_columns;
    const int spare = available % m_columns;
    // A 405 px wide grid of 4 columns has 402 px for cells: base 100, spare 2. The widths are 101,
    // 101, 100 and 100 and the left edges 0, 102, 204 and 305, so the last cell ends exactly at
    // 405.
    const int x = column * (base + 1) + std::min(column, spare);
    const int w = base + (column < spare ? 1 : 0);
    return {x, headerHeight() + row * (rowHeight() + 1), w, rowHeight()};
}

// Gives -1 on the lines, in the header and in unfilled places of the last row. It asks cellRect
// for each cell in turn, so it can't disagree with what is painted.
int CellGrid::cellAt(const QPoint &position) const
{
    for (int index = 0; index < m_count; ++index) {
        if (cellRect(index).contains(position))
            return index;
    }
    return -1;
}

void CellGrid::setCurrentCell(int index)
{
    // An index out of range is ignored rather than clamped, and setting the same cell again
    // announces nothing.
    if (index < 0 || index >= m_count || index == m_current)
        return;
    update(cellRect(m_current));
    m_current = index;
    update(cellRect(m_current));
    if (hasFocus())
        announceFocus();
}

bool CellGrid::showsFocusRing() const
{
    return hasFocus() && m_keyboardFocus && m_count > 0;
}

QString CellGrid::cellDescription(int) const
{
    return {};
}

void CellGrid::setStale(const std::optional<QString> &asOf)
{
    if (asOf == m_staleAsOf)
        return;
    m_staleAsOf = asOf;
    setToolTip(asOf ? u"As of " + *asOf : QString());
    update();
}

bool CellGrid::isCellActive(int index) const
{
    return index >= 0 && index < m_count;
}

QSize CellGrid::sizeHint() const
{
    // Rounds up, so a part-filled row counts: 10 cells in 4 columns make (10 + 3) / 4 = 3 rows.
    const int rows = (m_count + m_columns - 1) / m_columns;
    const int lines = rows > 0 && m_look == Look::Rows && m_trailingLine ? 1 : 0;
    // Each row brings one line and the last gives its line back: 3 rows of 40 px take 3 * 41 - 1 =
    // 122 px. A trailing line adds 1, and no rows give 0 instead of -1.
    return {m_columns * cellWidthHint() + m_columns - 1,
            headerHeight() + std::max(0, rows * (rowHeight() + 1) - 1) + lines};
}

QSize CellGrid::minimumSizeHint() const
{
    // Columns may get narrower than their content, which is then cut with "…": the grid follows
    // the width it is given rather than pushing the view into sideways scrolling.
    return {m_columns * 2 - 1, sizeHint().height()};
}

QColor CellGrid::restColor() const
{
    return m_look == Look::Rows ? QColor(Qt::transparent) : ThemePalette::color(PaletteRole::Surface);
}

int CellGrid::headerHeight() const
{
    return 0;
}

void CellGrid::paintHeader(QPainter &, const QRect &) const
{
}

bool CellGrid::isClickTarget(int, const QPoint &) const
{
    return true;
}

QColor CellGrid::cellBackground(int index) const
{
    // A colour set by a fade wins over the hover state, so a cell left by the pointer can still be
    // on its way back.
    if (m_backgrounds[index].isValid())
        return m_backgrounds[index];
    const bool hovered = index == m_hovered && m_hover == Hover::Background && isCellActive(index);
    return hovered ? ThemePalette::color(PaletteRole::Surface2) : restColor();
}

bool CellGrid::event(QEvent *event)
{
    // The size hints are built from row, header and cell sizes that may follow the font, so the
    // layout has to ask for them again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
    return QWidget::event(event);
}

// Tries the font's own size and then each smaller one, as far as kMinFigurePx. Were that 11, a 14
// px font would be measured at 14, 13, 12 and finally 11. The font must be sized in pixels, since
// pixelSize() is -1 for one sized in points.
QFont CellGrid::figureFont(const QFont &font, int available, const std::function<int(const QFont &)> &width) const
{
    QFont fitted = font;
    for (int px = font.pixelSize(); px > kMinFigurePx; --px) {
        fitted.setPixelSize(px);
        if (width(fitted) <= available)
            return fitted;
    }
    // The minimum keeps a font that was already smaller than kMinFigurePx at its own size instead
    // of enlarging it.
    fitted.setPixelSize(std::min(font.pixelSize(), kMinFigurePx));
    if (width(fitted) > available)
        ++m_cutFigures;
    return fitted;
}

// Finds one size at which every text fits, so figures shown side by side match and the widest
// decides. Unlike figureFont, it does not count a text that is still too wide at the smallest
// size.
QFont CellGrid::sharedFigureFont(const QFont &font, int available, const QStringList &texts) const
{
    QFont fitted = font;
    for (int px = font.pixelSize(); px > kMinFigurePx; --px) {
        fitted.setPixelSize(px);
        const QFontMetricsF metrics(fitted);
        const bool fits = std::all_of(texts.begin(), texts.end(), [&](const QString &text) {
            // Rounded up, since a width of 50.2 px does not fit into 50.
            return int(std::ceil(metrics.horizontalAdvance(text))) <= available;
        });
        if (fits)
            return fitted;
    }
    fitted.setPixelSize(std::min(font.pixelSize(), kMinFigurePx));
    return fitted;
}

void CellGrid::drawFigure(QPainter &painter, const QRect &rect, Qt::Alignment alignment, const QString &text) const
{
    // Kept so that the shrunken font does not carry over to what the caller draws next.
    const QFont font = painter.font();
    painter.setFont(figureFont(font, rect.width(), [&text](const QFont &fitted) {
        return int(std::ceil(QFontMetricsF(fitted).horizontalAdvance(text)));
    }));
    // Not clipped to rect: a figure too wide even at the smallest size runs into the inset whole.
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine | Qt::TextDontClip, text);
    painter.setFont(font);
}

void CellGrid::paintEvent(QPaintEvent *event)
{
    // Counted anew in each paint, as figureFont adds to it while the cells are drawn.
    m_cutFigures = 0;
    QPainter painter(this);
    const QColor line = ThemePalette::color(PaletteRole::Border);
    // Tiles get their lines from this fill: the cells are painted over it and leave the 1 px gaps
    // showing.
    if (m_look == Look::Tiles)
        painter.fillRect(rect(), line);
    if (const int header = headerHeight(); header > 0) {
        painter.save();
        paintHeader(painter, QRect(0, 0, width(), header));
        painter.restore();
    }
    for (int index = 0; index < m_count; ++index) {
        const QRect cell = cellRect(index);
        // Widened by a pixel because the lines beside a cell are drawn along with it.
        if (!event->rect().intersects(cell.adjusted(-1, -1, 1, 1)))
            continue;
        const QColor background = cellBackground(index);
        if (background.alpha() > 0)
            painter.fillRect(cell, background);
        // paintCell may change pen, font or opacity; restoring them keeps the lines and the next
        // cell unaffected.
        painter.save();
        // Muted as a whole, so that every colour a cell uses (gain, loss, text) steps back alike.
        if (m_staleAsOf)
            painter.setOpacity(kStaleOpacity);
        paintCell(painter, index, cell);
        painter.restore();
        // With 8 cells in 4 columns, cells 0 to 3 have a line below, and 4 to 7 only with
        // m_trailingLine. The line is a pixel longer in all but the last column, which fills the
        // crossing with the vertical line.
        if (m_look == Look::Rows) {
            // The lines between rows and between columns; after the last only when asked for.
            if (index + m_columns < m_count || (m_trailingLine && index / m_columns == (m_count - 1) / m_columns))
                painter.fillRect(cell.left(), cell.bottom() + 1, cell.width() + (index % m_columns < m_columns - 1), 1,
                                 line);
            if (index % m_columns < m_columns - 1 && index + 1 < m_count)
                painter.fillRect(cell.right() + 1, cell.top(), 1, cell.height(), line);
        }
    }
    if (m_hover == Hover::Outline && m_hovered >= 0 && isCellActive(m_hovered)) {
        // On the lines around the cell, above its neighbours; at the grid's edge, where there is no
        // line, on the cell's own outer pixels.
        const QRect cell = cellRect(m_hovered);
        // QRect's right and bottom are the last pixels inside, hence the limits of width() - 1 and
        // height() - 1. In a 405 px grid the last cell's right is 404, so the outline stays at 404
        // instead of 405.
        const QRect outline(QPoint(std::max(0, cell.left() - 1), std::max(0, cell.top() - 1)),
                            QPoint(std::min(width() - 1, cell.right() + 1), std::min(height() - 1, cell.bottom() + 1)));
        const QColor strong = ThemePalette::color(PaletteRole::BorderStrong);
        painter.fillRect(outline.left(), outline.top(), outline.width(), 1, strong);
        painter.fillRect(outline.left(), outline.bottom(), outline.width(), 1, strong);
        painter.fillRect(outline.left(), outline.top(), 1, outline.height(), strong);
        painter.fillRect(outline.right(), outline.top(), 1, outline.height(), strong);
    }
    if (showsFocusRing()) {
        painter.setPen(ThemePalette::color(PaletteRole::Accent));
        painter.setBrush(Qt::NoBrush);
        // A one pixel pen draws a rectangle one pixel wider and higher than its size, so it is
        // reduced to keep the ring inside the cell.
        painter.drawRect(cellRect(m_current).adjusted(0, 0, -1, -1));
    }
}

void CellGrid::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    const int index = cellAt(position);
    setHovered(index);
    setCursor(isCellActive(index) && isClickTarget(index, position) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CellGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    const int index = cellAt(position);
    // Only a left press on an active cell's click target is kept; others go to the base class.
    m_pressed = event->button() == Qt::LeftButton && isCellActive(index) && isClickTarget(index, position) ? index : -1;
    if (m_pressed < 0)
        QWidget::mousePressEvent(event);
}

void CellGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    const int index = cellAt(position);
    // A click needs press and release on the same cell, so dragging off a cell before letting go
    // cancels it.
    const bool click =
        event->button() == Qt::LeftButton && m_pressed >= 0 && index == m_pressed && isClickTarget(index, position);
    m_pressed = -1;
    if (!click) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Set before the signal, so that a receiver finds the clicked cell as the current one.
    m_current = index;
    Q_EMIT activated(index);
}

void CellGrid::leaveEvent(QEvent *event)
{
    setHovered(-1);
    QWidget::leaveEvent(event);
}

void CellGrid::keyPressEvent(QKeyEvent *event)
{
    int target = m_current;
    switch (event->key()) {
    case Qt::Key_Left:
        target = m_current - 1;
        break;
    case Qt::Key_Right:
        target = m_current + 1;
        break;
    case Qt::Key_Up:
        target = m_current - m_columns;
        break;
    case Qt::Key_Down:
        target = m_current + m_columns;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = m_count - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (isCellActive(m_current))
            Q_EMIT activated(m_current);
        // Accepted on an inactive cell too, so that the key does not go on to a parent widget.
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even when there is no cell to move to. With 10 cells in 4 columns, Down from 7 aims
    // at 11 and stays put, while Left from 4 goes to 3, the end of the row above.
    event->accept();
    m_keyboardFocus = true;
    if (target >= 0 && target < m_count)
        setCurrentCell(target);
}

void CellGrid::focusInEvent(QFocusEvent *event)
{
    // Like a browser's focus-visible: a ring for keyboard focus, none after a click.
    m_keyboardFocus = event->reason() != Qt::MouseFocusReason;
    update(cellRect(m_current));
    announceFocus();
    QWidget::focusInEvent(event);
}

void CellGrid::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    update(cellRect(m_current));
    QWidget::focusOutEvent(event);
}

void CellGrid::setHovered(int index)
{
    if (index == m_hovered)
        return;
    const int previous = m_hovered;
    m_hovered = index;
    if (m_hover == Hover::Outline) {
        // The outline lies on the lines around the cell.
        if (previous >= 0)
            update(cellRect(previous).adjusted(-1, -1, 1, 1));
        if (index >= 0)
            update(cellRect(index).adjusted(-1, -1, 1, 1));
        return;
    }
    const QColor hover = ThemePalette::color(PaletteRole::Surface2);
    if (previous >= 0)
        fadeTo(previous, restColor());
    if (index >= 0 && isCellActive(index))
        fadeTo(index, hover);
}

void CellGrid::fadeTo(int index, const QColor &target)
{
    if (!m_fade || !isVisible()) {
        // An invalid colour hands the choice back to cellBackground, which goes by m_hovered;
        // setHovered has updated that by now.
        m_backgrounds[index] = QColor();
        update(cellRect(index));
        return;
    }
    QVariantAnimation *&fade = m_fades[index];
    const QColor from = cellBackground(index).isValid() ? cellBackground(index) : restColor();
    if (!fade) {
        fade = new QVariantAnimation(this);
        fade->setDuration(kFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
    }
    fade->stop();
    // A cell's animation is reused, and its former handler still holds the old colours. Left
    // connected, both handlers would write the background at each step.
    fade->disconnect(this);
    connect(fade, &QVariantAnimation::valueChanged, this, [this, index, from, target](const QVariant &value) {
        m_backgrounds[index] = mix(from, target, value.toDouble());
        update(cellRect(index));
    });
    fade->start();
}

void CellGrid::announceFocus()
{
    // Skips the work when no assistive technology is listening. In an empty grid m_current names
    // no cell.
    if (!QAccessible::isActive() || m_count == 0)
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    // The event names the grid and a child index, which Qt resolves through
    // CellGridAccessible::child().
    focus.setChild(m_current);
    QAccessible::updateAccessibility(&focus);
}

} // namespace veltroa::views
