#pragma once

#include "service/records.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>

#include <utility>

class QGridLayout;
class QLabel;
class QVariantAnimation;

namespace veltroa::ui {
class NumberText;
}

namespace veltroa::views {

// A button that holds ordinary child widgets (which never take the mouse) and paints --surface, or
// --surface-2 while hovered. With a fade the colour change takes 150 ms.
class TileButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TileButton(QWidget *parent = nullptr);

    void setFade(bool fade) { m_fade = fade; }
    // No background at rest, --surface-2 on hover (rows of a list rather than cells of a grid).
    void setTransparentAtRest(bool transparent);
    QColor backgroundColor() const { return m_background; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    QColor restColor() const;
    void setHovered(bool hovered);

    bool m_fade = false;
    bool m_transparentAtRest = false;
    QColor m_background;
    QColor m_from;
    QColor m_to;
    QVariantAnimation *m_animation = nullptr;
};

// Cells in equal columns with 1 px --border lines between them; the empty places of an incomplete
// last row show --border too. A highlighted cell gets a 1 px --border-strong outline on the lines
// around it.
class TileGrid final : public QWidget
{
    Q_OBJECT
public:
    explicit TileGrid(int columns, QWidget *parent = nullptr);

    void addCell(QWidget *cell);
    void setColumns(int columns);
    int columns() const { return m_columns; }
    int cellCount() const { return int(m_cells.size()); }
    QWidget *cell(int index) const { return m_cells[index]; }
    void setHighlighted(QWidget *cell);
    QWidget *highlighted() const { return m_highlighted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int rowHeight(int row) const;
    void place();

    QList<QWidget *> m_cells;
    QWidget *m_highlighted = nullptr;
    int m_columns;
};

// Blocks side by side in equal columns 8 px apart, or stacked in one column; a block may span
// several columns.
class PanelRow final : public QWidget
{
    Q_OBJECT
public:
    // wideColumns: the columns of the wide layout; the narrow one stacks the blocks.
    explicit PanelRow(int wideColumns, QWidget *parent = nullptr);

    void addBlock(QWidget *block, int span = 1);
    void setWide(bool wide);
    int columns() const { return m_columns; }

private:
    void arrange();

    QGridLayout *m_grid;
    QList<std::pair<QWidget *, int>> m_blocks;
    int m_wideColumns;
    int m_columns = 1;
};

// A 1 px --border line across the width.
class RuleLine final : public QWidget
{
    Q_OBJECT
public:
    explicit RuleLine(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A change shown as a NumberText coloured by the sign of the change, where the instrument or its
// member may be missing. A missing member leaves the text in the surrounding --fg; a member present
// as null is --flat.
void setDeltaText(ui::NumberText *text, const QString &content, const service::Field<double> *delta);

// A small note in a panel header's action slot (a count, a source) in the numeric style and --fg-3.
QLabel *headerNote(const QString &text);

// Line height of body text at a pixel size (1.5 times the size).
int lineHeight(int pixelSize);

} // namespace veltroa::views
