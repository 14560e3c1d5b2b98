// SPDX-License-Identifier: Apache-2.0
#include "ui/page_header.h"

#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace veltroa::ui {

// Builds a title band from a left column, which holds title and subtitle and takes the spare
// width, and the caller's widget on the right. The constructor creates both labels empty and fills
// them through the public setters, so later calls follow the same rules.
PageHeader::PageHeader(const QString &title, const QString &subtitle, QWidget *rightContent, QWidget *parent)
    : QWidget(parent)
    , m_title(plainLabel({}, bodyFont(18, Weight::Semibold, metrics::trackingTight), PaletteRole::Fg))
    , m_subtitle(plainLabel({}, captionFont(11, metrics::trackingWider), PaletteRole::Fg3))
    , m_layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("pageHeader"));
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_layout->setContentsMargins(4, 4, 4, 8);
    m_layout->setSpacing(12);

    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    leftLayout->addWidget(m_title);
    leftLayout->addWidget(m_subtitle);
    m_layout->addWidget(left, 1, Qt::AlignLeft | Qt::AlignBottom);

    setTitle(title);
    // Runs once the subtitle has a parent, as setVisible(true) on a parentless label would open a
    // window.
    setSubtitle(subtitle);
    setRightContent(rightContent);
}

void PageHeader::setTitle(const QString &title)
{
    m_title->setText(title);
}

void PageHeader::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    // A hidden label takes neither row nor spacing, so a lone title sits on the band's bottom.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void PageHeader::setRightContent(QWidget *content)
{
    // Deleting a widget also takes it out of its layout; on the first call m_right is null and
    // nothing happens.
    delete m_right;
    m_right = content;
    if (content)
        m_layout->addWidget(content, 0, Qt::AlignRight | Qt::AlignBottom);
}

} // namespace veltroa::ui
