#pragma once

#include <QWidget>

namespace veltroa::views {

class QuoteView final : public QWidget
{
    Q_OBJECT
public:
    explicit QuoteView(QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);

Q_SIGNALS:
    void articleOpened(const QString &uuid);

private:
    QString m_symbol;
};

} // namespace veltroa::views
