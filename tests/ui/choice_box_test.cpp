// SPDX-License-Identifier: Apache-2.0
#include "support/qt_wait.h"
#include "support/theme_environment.h"
#include "ui/choice_box.h"
#include "ui/controls.h"
#include "ui/currencies.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <gtest/gtest.h>

#include <string>

namespace veltroa::ui {
namespace {

// Checks that a choice box is announced by its caption, reports its current choice as its value,
// and never gets too narrow for its longest choice. Each case puts one box into a window's row
// layout and takes it through three text sizes and three window widths, letting pending events run
// before anything is measured. Expected widths come from the style's own edit field and the font's
// advances, so they follow the style in use. A longer item added last must widen the box again.
const auto *const kTheme = testing::AddGlobalTestEnvironment(new test::ThemeEnvironment);

QStringList currencyChoices()
{
    QStringList items;
    for (const QString &code : knownCurrencyCodes())
        items << code + u" \u2014 " + currencyName(code);
    return items;
}

// The room the box gives its text at `width`, less the label's inset of 1 px on each side.
qreal textRoom(const ChoiceBox &box, int width)
{
    // The option is filled from the live box but given its own rectangle, so the style can be
    // asked about a width the box does not have, such as its hint.
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.rect = QRect(0, 0, width, box.sizeHint().height());
    return box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box).width() - 2;
}

qreal widestChoice(const ChoiceBox &box)
{
    // Fractional metrics keep the part of a pixel an advance ends on, so a choice that needs 80.4
    // px is not taken to fit in 80.
    const QFontMetricsF metrics(box.font());
    qreal widest = 0;
    for (int i = 0; i < box.count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(box.itemText(i)));
    return widest;
}

TEST(ChoiceBoxTest, NamedByItsCaptionValuedByItsChoiceAndNeverCut)
{
    const struct
    {
        const char *caption;
        QStringList items;
        // An index into items, so it must lie within the list: the expected value is read back as
        // items[current].
        int current;
        QMargins padding;
    } cases[] = {
        {"Direction",
         {u"crosses above"_qs, u"crosses below"_qs, u"moves up more than"_qs, u"moves down more than"_qs,
          u"moves either way more than"_qs},
         4,
         {8, 4, 8, 4}},
        {"Home currency", currencyChoices(), 1, {8, 4, 8, 4}},
        {"Appearance", {u"System"_qs, u"Dark"_qs, u"Light"_qs}, 2, {8, 4, 8, 4}},
        {"Gain/loss colours", {u"Green\u2013Red"_qs, u"Blue\u2013Orange"_qs}, 1, {16, 4, 16, 4}},
    };
    for (const auto &c : cases) {
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *box = new ChoiceBox(&window);
        box->setAccessibleName(QString::fromUtf8(c.caption));
        box->addItems(c.items);
        box->setCurrentIndex(c.current);
        row->addWidget(box);
        window.show();
        // With no items widestChoice would return 0, and the width checks below would pass without
        // measuring anything.
        ASSERT_GT(box->count(), 0) << c.caption;

        // The same box is given each look in turn, so a new font size has to replace what was
        // measured for the last one. The 22 px look is still in place when the longer item is
        // added.
        for (const int px : {metrics::extraSmallTextPx, metrics::smallTextPx, 22}) {
            FieldLook look;
            look.font = bodyFont(px);
            look.padding = c.padding;
            setFieldLook(box, look);
            // A narrow window cannot squeeze the box below its longest choice.
            for (const int width : {60, 420, 1600}) {
                SCOPED_TRACE(std::string(c.caption) + " at " + std::to_string(px) + " px in " + std::to_string(width));
                window.resize(width, 120);
                test::drainEvents();

                QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(box);
                ASSERT_NE(spoken, nullptr);
                EXPECT_EQ(spoken->role(), QAccessible::ComboBox);
                EXPECT_EQ(spoken->text(QAccessible::Name), QString::fromUtf8(c.caption));
                EXPECT_EQ(spoken->text(QAccessible::Value), c.items[c.current]);
                ASSERT_NE(spoken->textInterface(), nullptr);
                EXPECT_EQ(spoken->textInterface()->text(0, spoken->textInterface()->characterCount()),
                          c.items[c.current]);

                EXPECT_GE(textRoom(*box, box->sizeHint().width()), widestChoice(*box));
                // At 60 px the window asks for less than the box wants; the layout must still give
                // it its whole hint.
                EXPECT_GE(box->width(), box->sizeHint().width());
                EXPECT_GE(textRoom(*box, box->width()), widestChoice(*box));
            }
        }

        // A longer choice added later widens the box.
        const int before = box->sizeHint().width();
        box->addItem(c.items.last() + u" and a good deal more");
        test::drainEvents();
        EXPECT_GT(box->sizeHint().width(), before) << c.caption;
        EXPECT_GE(textRoom(*box, box->width()), widestChoice(*box)) << c.caption;
    }
}

} // namespace
} // namespace veltroa::ui
