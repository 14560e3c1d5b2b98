// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace veltroa::host {
struct StoreStatus;
}

namespace veltroa::frame {

// What the user is told about their store: that nothing can be saved, or that a damaged store
// was set aside and a fresh one started. Nothing while all is well.
std::optional<QString> storeNoticeText(const host::StoreStatus &status);

// One line under the header, for the whole run, with the text above (cut with "…" when the
// window is too narrow; the tooltip and the accessible name keep all of it).
class StoreNotice final : public QWidget
{
    Q_OBJECT
public:
    explicit StoreNotice(const QString &text, QWidget *parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
    QLabel *m_label;
};

} // namespace veltroa::frame
