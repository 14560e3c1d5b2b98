// SPDX-License-Identifier: Apache-2.0
#include "gallery.h"

#include "ui/controls.h"
#include "ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

namespace veltroa::screenshots {

namespace {

using namespace ui;

// Inputs with the default look (left) and with a form's look (right), one of them focused; and a
// scroll area's bar.
void inputs(Gallery &gallery)
{
    // Inputs fill columns 0 and 1, five rows each, and the scroll area spans those rows in column
    // 2. The layout makes them children of canvas, which destroys them when it goes out of scope.
    QWidget canvas;
    canvas.setAutoFillBackground(true);
    auto *grid = new QGridLayout(&canvas);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);

    FieldLook form;
    form.background = fixedColor(fixed::zinc900);
    form.border = fixedColor(fixed::zinc800);
    form.hoverBorder = fixedColor(fixed::zinc700);
    form.focusBorder = fixedColor(fixed::zinc600);
    form.radius = metrics::radiusMedium;
    form.padding = {12, 6, 12, 6};

    // Set in the pass for column 1, so the focus later lands on the AAPL field with the form's
    // look.
    QLineEdit *focused = nullptr;
    for (int column = 0; column < 2; ++column) {
        const auto styled = [&](QWidget *input) {
            if (column == 1)
                setFieldLook(input, form);
            return input;
        };
        auto *empty = new QLineEdit;
        empty->setPlaceholderText(QStringLiteral("Symbol"));
        auto *filled = new QLineEdit(QStringLiteral("AAPL"));
        if (column == 1)
            focused = filled;
        auto *spin = new QDoubleSpinBox;
        // The range comes before the value, because a spin box clamps to its range and the default
        // maximum of 99.99 would cut 187.25 down.
        spin->setRange(0, 100000);
        spin->setValue(187.25);
        auto *combo = new QComboBox;
        combo->addItems({QStringLiteral("Above"), QStringLiteral("Below")});
        auto *date = new QDateEdit(QDate(2025, 12, 16));
        date->setCalendarPopup(true);
        int row = 0;
        // The casts give the braced list a single element type, without which the loop could not
        // deduce one.
        for (QWidget *input :
             {static_cast<QWidget *>(empty), static_cast<QWidget *>(filled), static_cast<QWidget *>(spin),
              static_cast<QWidget *>(combo), static_cast<QWidget *>(date)})
            grid->addWidget(styled(input), row++, column);
    }

    auto *scroll = new QScrollArea;
    auto *tall = new QLabel(QStringLiteral("A scroll area\nwith more lines\nthan it shows"));
    // A height of 400 inside an area of 120 makes the content overflow, so the bar has something
    // to scroll.
    tall->setMinimumHeight(400);
    tall->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(tall);
    scroll->setFixedHeight(120);
    grid->addWidget(scroll, 0, 2, 5, 1);

    canvas.resize(620, 220);
    // A widget takes the focus only in an active window, so the canvas is shown and activated
    // before setFocus. This attribute lets that happen without a window on the screen.
    canvas.setAttribute(Qt::WA_DontShowOnScreen);
    canvas.show();
    QApplication::setActiveWindow(&canvas);
    focused->setFocus();
    QApplication::processEvents();
    gallery.save(QStringLiteral("controls-inputs"), &canvas);
}

const Registration controls("controls", [](Gallery &gallery) { inputs(gallery); });

} // namespace

} // namespace veltroa::screenshots
