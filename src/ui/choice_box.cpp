// SPDX-License-Identifier: Apache-2.0
#include "ui/choice_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cmath>

namespace veltroa::ui {

namespace {

// Its choice is also its text, read-only, which is where an AT-SPI reader looks for the value of
// a box that is not a number.
class ChoiceBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ChoiceBoxAccessible(ChoiceBox *box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
    }

    // The text interface is a second base class, so its part of the object lies at another address
    // than the first. The pointer has to be cast to that base before it turns into void *, or the
    // caller would use the wrong part.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return current();
        // A caption set with setAccessibleName wins and comes from the base class below; only a
        // box without one is named by its choice.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return current();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
    }

    void doAction(const QString &action) override
    {
        // Both actions open the list; names added by the base class go on to it.
        if (action == showMenuAction() || action == pressAction())
            return box()->showPopup();
        QAccessibleWidget::doAction(action);
    }

    // The text interface, over the current choice.
    QString text(int startOffset, int endOffset) const override
    {
        // The end offset is exclusive: for "Daily", 1 and 3 give "ai".
        return current().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(current().size()); }
    // Nothing can be selected, but the caller still reads both offsets, so they are written as the
    // empty range 0 to 0.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }

private:
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }
    QString current() const { return box()->currentText(); }
};

// Qt offers the factories one object after another, of whatever class. The class name must match
// before the cast below is valid; a null answer leaves the object to the other factories.
QAccessibleInterface *choiceBoxAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(ChoiceBox::staticMetaObject.className()) && object->isWidgetType())
        return new ChoiceBoxAccessible(static_cast<ChoiceBox *>(object));
    return nullptr;
}

} // namespace

ChoiceBox::ChoiceBox(QWidget *parent)
    : QComboBox(parent)
{
    // A static local is initialised once per process, so the first box installs the factory and
    // later boxes skip it.
    [[maybe_unused]] static const bool registered = [] {
        QAccessible::installFactory(choiceBoxAccessible);
        return true;
    }();
    // As wide as its longest choice unless the layout has room to spare; never narrower.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    QAbstractItemModel *items = model();
    // Each of these signals can mean a longer or shorter longest choice, so each discards the
    // measured width.
    connect(items, &QAbstractItemModel::rowsInserted, this, &ChoiceBox::refit);
    connect(items, &QAbstractItemModel::rowsRemoved, this, &ChoiceBox::refit);
    connect(items, &QAbstractItemModel::dataChanged, this, &ChoiceBox::refit);
    connect(items, &QAbstractItemModel::modelReset, this, &ChoiceBox::refit);
    connect(items, &QAbstractItemModel::layoutChanged, this, &ChoiceBox::refit);
}

QSize ChoiceBox::sizeHint() const
{
    QSize size = QComboBox::sizeHint();
    // The stock width stays the lower bound: with 90 from Qt and 94 fitted the hint is 94, with
    // 100 and 94 it is 100. The height is left as Qt gives it.
    size.setWidth(std::max(size.width(), fittedWidth()));
    return size;
}

QSize ChoiceBox::minimumSizeHint() const
{
    QSize size = QComboBox::minimumSizeHint();
    size.setWidth(std::max(size.width(), fittedWidth()));
    return size;
}

void ChoiceBox::changeEvent(QEvent *event)
{
    // The base class goes first, so it has taken in the new font or style before refit makes the
    // layout ask for the hints again.
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        refit();
}

int ChoiceBox::fittedWidth() const
{
    // Both size hints come through here, so the choices are measured once and the result is kept
    // until refit resets it.
    if (m_fittedWidth >= 0)
        return m_fittedWidth;
    // Widths are compared as fractions and rounded up once, at the end: a widest choice of 57.3 px
    // becomes 58, and 60 with the inset. An empty box gets contents 2 px wide.
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(this);
    // The label is drawn 1 px in from each side of its place.
    const QSize contents(int(std::ceil(widest)) + 2, fontMetrics().height());
    // The style turns the contents' size into that of the whole box, adding what its own frame and
    // arrow take.
    m_fittedWidth = style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this).width();
    return m_fittedWidth;
}

void ChoiceBox::refit()
{
    // Reset before updateGeometry, so that the layout's next question measures again instead of
    // getting the old width.
    m_fittedWidth = -1;
    updateGeometry();
}

} // namespace veltroa::ui
