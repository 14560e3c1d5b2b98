// SPDX-License-Identifier: Apache-2.0
#include "frame/store_notice.h"

#include "host/key_value_store.h"
#include "ui/theme.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>

namespace veltroa::frame {

using ui::PaletteRole;
using ui::ThemePalette;

// Turns the state of the settings store into at most one sentence, and shows such a sentence as a
// single line above a thin border. A store that cannot be written wins over a damaged file that
// was set aside, so only the first is told when both hold. The widget keeps the full sentence
// apart from its label, because the label's text is cut again at each resize.
std::optional<QString> storeNoticeText(const host::StoreStatus &status)
{
    if (!status.writable)
        return QStringLiteral("Settings and lists cannot be saved: the settings file is read-only or in use by "
                              "another program.");
    if (!status.setAsidePath.isEmpty())
        return QStringLiteral("Damaged settings file kept as %1; settings and lists start afresh.")
            .arg(QFileInfo(status.setAsidePath).fileName());
    return std::nullopt;
}

StoreNotice::StoreNotice(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("storeNotice"));
    setFixedHeight(28);
    m_label->setObjectName(QStringLiteral("storeNoticeText"));
    m_label->setTextFormat(Qt::PlainText);
    ui::setTextStyle(m_label, ui::bodyFont(ui::metrics::extraSmallTextPx), ThemePalette::color(PaletteRole::Fg2));
    // The whole text, also when the line cuts it.
    m_label->setAccessibleName(text);
    m_label->setToolTip(text);
    m_label->setText(text);
}

QString StoreNotice::text() const
{
    return m_text;
}

void StoreNotice::resizeEvent(QResizeEvent *)
{
    // Leaves 16 px at either side and the bottom pixel for the border: a widget 400 wide gives the
    // text 368.
    const QRect line = rect().adjusted(16, 0, -16, -1);
    m_label->setGeometry(line);
    // Cuts from m_text and not from what the label shows now, so a line that was shortened grows
    // back when the window widens.
    m_label->setText(m_label->fontMetrics().elidedText(m_text, Qt::ElideRight, line.width()));
}

void StoreNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemePalette::color(PaletteRole::Surface));
    painter.fillRect(QRect(0, height() - 1, width(), 1), ThemePalette::color(PaletteRole::Border));
}

} // namespace veltroa::frame
