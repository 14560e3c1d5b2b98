#pragma once

#include <QWidget>

namespace veltroa::views {

class ArticleView final : public QWidget
{
    Q_OBJECT
public:
    explicit ArticleView(QWidget *parent = nullptr);
    QString article() const { return m_uuid; }
    void setArticle(const QString &uuid);

Q_SIGNALS:
    void backToNews();
    void articleOpened(const QString &uuid);

private:
    QString m_uuid;
};

} // namespace veltroa::views
