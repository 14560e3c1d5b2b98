// SPDX-License-Identifier: Apache-2.0
#include "views/news/news_widgets.h"

#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace veltroa::views {

namespace {

// Two widgets paint their own text: one wraps it at a fixed line height, the other keeps it on one
// line and cuts the end. WrappedText measures and paints through layoutAt(), so the height it
// reports and the lines it draws come from the same computation. The factory here describes
// WrappedText to assistive technology as static text and returns null for other objects, which
// leaves them to Qt's other factories.
QAccessibleInterface *wrappedTextAccessible(const QString &, QObject *object)
{
    if (auto *text = qobject_cast<WrappedText *>(object))
        return new QAccessibleWidget(text, QAccessible::StaticText);
    return nullptr;
}

} // namespace

WrappedText::WrappedText(const QString &text, const QFont &font, const QColor &color, double lineHeight,
                         QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
    , m_lineHeight(lineHeight)
{
    // A local static is initialised once, so the first WrappedText registers the factory and later
    // ones do not.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&wrappedTextAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Replaced one for one in m_text itself, so text(), the accessible name and the painted lines
    // agree; "a\r\nb" gets two spaces.
    for (QChar &c : m_text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u' ';
    }
    setFont(font);
    setAccessibleName(m_text);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WrappedText::~WrappedText() = default;

QTextLayout &WrappedText::layoutAt(int width) const
{
    // Holds the lines for one width at a time; asking for another width replaces them.
    if (!m_layout || width != m_layoutWidth) {
        m_layout = std::make_unique<QTextLayout>(m_text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout->setTextOption(option);
        m_layout->setCacheEnabled(true);
        double y = 0;
        m_layout->beginLayout();
        for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
            line.setLineWidth(std::max(1, width));
            // Centres the font's line in the fixed height: at a line height of 20 and a natural
            // height of 16, the first line starts at 2 and the second at 22.
            line.setPosition(QPointF(0, y + (m_lineHeight - line.height()) / 2));
            y += m_lineHeight;
        }
        m_layout->endLayout();
        m_layoutWidth = width;
    }
    return *m_layout;
}

int WrappedText::lineCount(int width) const
{
    return layoutAt(width).lineCount();
}

int WrappedText::heightForWidth(int width) const
{
    // Rounded up so that no fraction of a line is cut: 3 lines of 16.5 take 50.
    return int(std::ceil(std::max(1, lineCount(width)) * m_lineHeight));
}

QSize WrappedText::sizeHint() const
{
    // Asks for the text on one line plus a spare pixel, up to 720: a text 300.2 wide gives 302, a
    // very long one 720 and the height of its wrapped lines.
    const int width = std::min(720, int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text))) + 1);
    return {width, heightForWidth(width)};
}

QSize WrappedText::minimumSizeHint() const
{
    return {40, int(std::ceil(m_lineHeight))};
}

void WrappedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(ui::themed(m_color));
    layoutAt(width()).draw(&painter, QPointF(0, 0));
}

ElidedLink::ElidedLink(const QString &text, const QFont &font, const QColor &color, const QColor &hoverColor,
                       QWidget *parent)
    : PaintedButton(parent)
    , m_color(color)
    , m_hoverColor(hoverColor)
{
    QString oneLine = text;
    for (QChar &c : oneLine) {
        if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    setText(oneLine);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ElidedLink::displayedText() const
{
    // The 4 pixels are the margins of 2 that paintEvent() leaves on each side. sizeHint() adds the
    // same 4, so a link at its hinted width, when that is under 720, shows its whole text.
    return QFontMetrics(font()).elidedText(text(), Qt::ElideRight, std::max(0, width() - 4));
}

QSize ElidedLink::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {std::min(720, metrics.horizontalAdvance(text()) + 4), metrics.height() + 2};
}

QSize ElidedLink::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // Room for the ellipsis alone, so a layout may squeeze the link far below the width of its
    // text.
    return {metrics.horizontalAdvance(QStringLiteral("\u2026")) + 4, metrics.height() + 2};
}

void ElidedLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(ui::themed(currentColor()));
    painter.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     displayedText());
    painter.setRenderHint(QPainter::Antialiasing);
    paintFocusRing(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2);
}

} // namespace veltroa::views
