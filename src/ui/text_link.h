#pragma once

#include <QAbstractButton>
#include <QColor>

namespace veltroa::ui {

// A text-only button: its text in one colour, another while hovered, optionally underlined while
// hovered. It never takes part in a form's default-button handling. Tab reaches it (a click leaves
// the focus where it was); Enter or Space activate it.
class TextLink final : public QAbstractButton
{
    Q_OBJECT
public:
    TextLink(const QString &text, const QColor &color, const QColor &hoverColor, bool underlineOnHover,
               QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    // The colour and underline as drawn now.
    QColor currentColor() const { return m_hovered ? m_hoverColor : m_color; }
    bool isUnderlined() const { return m_hovered && m_underlineOnHover; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QColor m_color;
    QColor m_hoverColor;
    bool m_underlineOnHover;
    bool m_hovered = false;
};

} // namespace veltroa::ui
