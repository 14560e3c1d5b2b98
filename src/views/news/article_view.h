// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/latest.h"
#include "service/records.h"
#include "views/common/view_context.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace veltroa::views {

class ArticleBody;

// The route "newsArticle": one story read inside the application, with its publisher, age and
// the body the service extracted (or a note and the link to the publisher's page), and more
// market headlines under it. Every change of article passes through the loading face; answers
// for an article that is no longer the current one, or that come after the view has gone, are
// dropped.
class ArticleView final : public QWidget
{
    Q_OBJECT
public:
    explicit ArticleView(const ViewContext &context, QWidget *parent = nullptr);
    ~ArticleView() override;

    enum class Face { Loading, NotFound, Article };
    Face face() const { return m_face; }
    QString article() const { return m_uuid; }
    void setArticle(const QString &uuid);
    // Where backRequested leads ("News", "Markets", "AAPL"): the text of the way back.
    void setBackLabel(const QString &label);
    QString backLabel() const { return m_backLabel; }
    // The body, while the article face shows one.
    ArticleBody *body() const;

    // "~12k chars" for a body length: thousands rounded to the nearest, halves up; under a
    // thousand, "<1k chars".
    static QString lengthText(double length);

public Q_SLOTS:
    // Loads the current article again, as a fresh visit would.
    void refresh();

Q_SIGNALS:
    // "All →": the news list.
    void backToNews();
    // "← News" and the "News" step of the header: back to where the user came from.
    void backRequested();
    void articleOpened(const QString &uuid);

private:
    void load();
    void showFace(Face face);
    QWidget *buildLoading();
    QWidget *buildNotFound();
    QWidget *buildArticle();
    QWidget *buildArticlePanel();
    QWidget *buildBodyBlock();
    QWidget *buildNotice();
    QWidget *buildMoreNews();
    void openExternal(const QString &address);

    const ViewContext &m_context;
    QString m_uuid;
    QString m_backLabel = QStringLiteral("News");
    host::Latest m_latest;
    Face m_face = Face::Loading;
    std::optional<service::NewsArticle> m_article;
    QList<service::NewsItem> m_moreNews;

    QVBoxLayout *m_layout;
    QPointer<QWidget> m_current;
    QPointer<ArticleBody> m_body;
};

} // namespace veltroa::views
