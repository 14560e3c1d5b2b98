// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "views/common/view_context.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

namespace veltroa::views {

struct InstallerEntry
{
    QString os;
    QString file;
    QString path;
};

// Windows, macOS and Linux, in this order.
const QList<InstallerEntry> &installerTable();

// The download route: the installers of the application on the service's origin, each opened
// in the system's browser. Nothing is downloaded here and nothing is shown about the outcome.
class ShareView final : public QWidget
{
    Q_OBJECT
public:
    explicit ShareView(const ViewContext &context, QWidget *parent = nullptr);

    // Where the entry of this operating system leads.
    QUrl address(const QString &os) const;

public Q_SLOTS:
    // As a fresh visit: the links built on the stored origin again.
    void refresh();

private:
    const ViewContext &m_context;
    // apiBase with one trailing "/" removed, taken when the view is shown.
    QString m_base;
};

} // namespace veltroa::views
