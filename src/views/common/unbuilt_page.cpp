// SPDX-License-Identifier: Apache-2.0
#include "views/common/unbuilt_page.h"

#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace veltroa::views {

// Gives the view a vertical layout holding a heading and a muted note. The view must not have a
// layout yet, since Qt does not replace an existing one.
void buildUnbuiltPage(QWidget *view, const QString &title)
{
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    auto *heading = new QLabel(title, view);
    // QLabel would otherwise guess the format and could render a title that looks like markup.
    heading->setTextFormat(Qt::PlainText);
    ui::setTextStyle(heading, ui::bodyFont(18, ui::Weight::Semibold, ui::metrics::trackingTight),
                     ui::ThemePalette::color(ui::PaletteRole::Fg));
    auto *note = new QLabel(QStringLiteral("This view is not part of this build yet."), view);
    note->setObjectName(QStringLiteral("unbuiltNote"));
    ui::setTextStyle(note, ui::bodyFont(ui::metrics::smallTextPx), ui::ThemePalette::color(ui::PaletteRole::Fg3));
    layout->addWidget(heading);
    layout->addWidget(note);
    // Takes the spare height, which keeps both labels at the top.
    layout->addStretch(1);
}

} // namespace veltroa::views
