// SPDX-License-Identifier: Apache-2.0
#include "ui/elided_label.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace veltroa::ui {

namespace {

// A screen reader hears the whole text, also where the label shows it cut.
class ElidedLabelAccessible final : public QAccessibleWidget
{
public:
    explicit ElidedLabelAccessible(ElidedLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // An accessible name set by the caller wins; otherwise the name is the stored text, not
        // displayedText.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const ElidedLabel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// The name check makes the cast valid; null leaves the object to Qt's other factories.
QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(ElidedLabel::staticMetaObject.className()) && object->isWidgetType())
        return new ElidedLabelAccessible(static_cast<ElidedLabel *>(object));
    return nullptr;
}

} // namespace

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    // Runs with the first label only; the factory then serves the whole process.
    [[maybe_unused]] static const bool registered = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString &text)
{
    QString oneLine = text;
    // Replaced one for one, so "\r\n" turns into two spaces and the length stays the same.
    for (QChar &c : oneLine) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    // Compared after the replacement: setting "A\nB" over "A B" changes nothing and causes no
    // layout, repaint or event.
    if (oneLine == m_text)
        return;
    // Stored before the calls below, since the size hints, painting and the accessible name all
    // read it.
    m_text = oneLine;
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString ElidedLabel::displayedText() const
{
    // Measured the way sizeHint measures, so a label given its size hint never elides.
    const int width = contentsRect().width();
    // elidedText is called only when the text is really too wide, since its own measure could
    // differ by a fraction and cut a text that fits.
    if (textWidth() <= width)
        return m_text;
    return fontMetrics().elidedText(m_text, Qt::ElideRight, width);
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

int ElidedLabel::textWidth() const
{
    // Rounded up, because a width cut down to whole pixels would be too narrow: 80.4 px needs 81.
    // With margins of 4 px on each side the hint is 89.
    return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text)));
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {textWidth() + margins.left() + margins.right(), fontMetrics().height() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // Room for the ellipsis alone, so a layout short of space can narrow the label far below its
    // text.
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // The cut is worked out at each paint from the current width, so a resize needs no handling of
    // its own.
    painter.drawText(contentsRect(), int(m_alignment) | Qt::TextSingleLine, displayedText());
}

void ElidedLabel::changeEvent(QEvent *event)
{
    // Both size hints are measured in the font, so the layout has to ask for them again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace veltroa::ui
