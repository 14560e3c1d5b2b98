#pragma once

#include <QWidget>

namespace veltroa::views {

class SignInView final : public QWidget
{
    Q_OBJECT
public:
    explicit SignInView(QWidget *parent = nullptr);

Q_SIGNALS:
    void succeeded();
    void registerRequested();
};

} // namespace veltroa::views
