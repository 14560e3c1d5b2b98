#pragma once

#include <QWidget>

namespace veltroa::views {

class RegisterView final : public QWidget
{
    Q_OBJECT
public:
    explicit RegisterView(QWidget *parent = nullptr);

Q_SIGNALS:
    void succeeded();
    void signInRequested();
};

} // namespace veltroa::views
