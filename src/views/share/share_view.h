#pragma once

#include <QWidget>

namespace veltroa::views {

class ShareView final : public QWidget
{
    Q_OBJECT
public:
    explicit ShareView(QWidget *parent = nullptr);
};

} // namespace veltroa::views
