// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace veltroa::views {

// Cells of figures in equal columns, painted by one widget instead of one widget per cell. The
// look follows the dashboard's tiles: with Look::Tiles the cells sit on 1 px --border lines (the
// empty places of an incomplete last row show --border too); with Look::Rows they are transparent
// rows with 1 px --border lines between them.
//
// Every cell can be used like a button: hovered, clicked, reached with the arrow keys once Tab has
// brought the focus to the grid (Home and End go to the first and last cell), activated with Enter
// or Space, and drawn with an --accent focus ring while it has the keyboard focus. Screen readers
// see one accessible child per cell, a button where the cell can be activated, named by cellName()
// as one phrase. Changed figures are repainted without accessibility events, so live prices do not
// flood a screen reader.
class CellGrid : public QWidget
{
    Q_OBJECT
public:
    enum class Look { Tiles, Rows };
    // How hovering shows: the cell's background, or a 1 px --border-strong outline on the lines.
    enum class Hover { Background, Outline };

    explicit CellGrid(int columns, QWidget *parent = nullptr);
    ~CellGrid() override;

    int columns() const { return m_columns; }
    void setColumns(int columns);
    int cellCount() const { return m_count; }
    // Where a cell is, in this widget's coordinates; empty for an index out of range.
    QRect cellRect(int index) const;
    int cellAt(const QPoint &position) const;
    int hoveredCell() const { return m_hovered; }
    // The cell that arrow keys, Enter and Space act on.
    int currentCell() const { return m_current; }
    void setCurrentCell(int index);
    bool showsFocusRing() const;

    // The cell as a screen reader speaks it, in one phrase; and a short extra (such as the symbol).
    virtual QString cellName(int index) const = 0;
    virtual QString cellDescription(int index) const;
    // Whether activating the cell does something (it is then a button).
    virtual bool isCellActive(int index) const;

    // Figures older than their refresh allows, with the time they are from ("14:32"): painted in
    // muted colours, and the time said on hover and to a screen reader. Nothing: the figures are fresh.
    void setStale(const std::optional<QString> &asOf);
    const std::optional<QString> &staleAsOf() const { return m_staleAsOf; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Figures of the last paint that did not fit their place even at the smallest size.
    int cutFigures() const { return m_cutFigures; }
    static constexpr int kMinFigurePx = 9;

Q_SIGNALS:
    void activated(int index);

protected:
    void setCellCount(int count);
    void setLook(Look look) { m_look = look; }
    void setHover(Hover hover) { m_hover = hover; }
    // Hover backgrounds fade over 150 ms.
    void setFade(bool fade) { m_fade = fade; }
    // Look::Rows: a line under the last row too.
    void setTrailingLine(bool line) { m_trailingLine = line; }
    // The background of a cell at rest and while hovered (Look::Rows: transparent at rest).
    QColor restColor() const;
    // Every row has the same height.
    virtual int rowHeight() const = 0;
    // The natural width of one cell, for the size hint.
    virtual int cellWidthHint() const = 0;
    // Paints a cell's content; its background is already painted.
    virtual void paintCell(QPainter &painter, int index, const QRect &rect) const = 0;
    // The cell's background before the content: its hover colour, or for tinted cells their tint.
    virtual QColor cellBackground(int index) const;
    // A strip above the cells (column heads), painted by paintHeader.
    virtual int headerHeight() const;
    virtual void paintHeader(QPainter &painter, const QRect &rect) const;
    // A figure (a price, a change) is drawn whole: in the painter's font when it fits rect, else at
    // the largest smaller pixel size that does. A label beside it may be cut; a figure never is.
    void drawFigure(QPainter &painter, const QRect &rect, Qt::Alignment alignment, const QString &text) const;
    // The font, or the largest smaller pixel size of it, at which width() fits available; counted
    // in cutFigures() when even the smallest does not.
    QFont figureFont(const QFont &font, int available, const std::function<int(const QFont &)> &width) const;
    // The font at which the widest of texts fits available: figures of one kind in a grid keep one
    // size, so that a row reads evenly. drawFigure still fits each one on its own.
    QFont sharedFigureFont(const QFont &font, int available, const QStringList &texts) const;
    // Whether a click at a position in an active cell activates it (the whole cell by default).
    virtual bool isClickTarget(int index, const QPoint &position) const;

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setHovered(int index);
    void fadeTo(int index, const QColor &target);
    void announceFocus();

    int m_columns;
    int m_count = 0;
    int m_hovered = -1;
    int m_pressed = -1;
    int m_current = 0;
    bool m_keyboardFocus = false;
    bool m_fade = false;
    bool m_trailingLine = false;
    mutable int m_cutFigures = 0;
    Look m_look = Look::Tiles;
    Hover m_hover = Hover::Background;
    std::optional<QString> m_staleAsOf;
    // Per cell while a fade runs or has run: its background now.
    QList<QColor> m_backgrounds;
    QList<QVariantAnimation *> m_fades;
};

} // namespace veltroa::views
