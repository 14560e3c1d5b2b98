// Renders every registered scene to PNG files, at 1x and 2x, so that anyone can look at them.
// Usage: veltroa-screenshots <output folder> [group…]
#include "gallery.h"

#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <map>

namespace veltroa::screenshots {

namespace {

std::multimap<std::string, Scene> &scenes()
{
    static std::multimap<std::string, Scene> value;
    return value;
}

class FileGallery final : public Gallery
{
public:
    explicit FileGallery(QString folder)
        : m_folder(std::move(folder))
    {
    }

    void save(const QString &name, QWidget *widget) override
    {
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        widget->show();
        QApplication::processEvents();
        for (const qreal ratio : {1.0, 2.0}) {
            QPixmap pixmap(widget->size() * ratio);
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(ui::ThemePalette::color(ui::PaletteRole::Bg));
            widget->render(&pixmap, {}, {}, QWidget::DrawChildren);
            const QString file = m_folder + u'/' + name + (ratio > 1 ? QStringLiteral("@2x") : QString()) + u".png";
            if (!pixmap.save(file))
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            else
                std::printf("%s\n", qPrintable(file));
        }
    }

private:
    QString m_folder;
};

} // namespace

Registration::Registration(const char *group, Scene scene)
{
    scenes().emplace(group, std::move(scene));
}

void runScenes(const char *group, Gallery &gallery)
{
    const auto [first, last] = scenes().equal_range(group);
    for (auto it = first; it != last; ++it)
        it->second(gallery);
}

} // namespace veltroa::screenshots

int main(int argc, char **argv)
{
    using namespace veltroa;
    QApplication app(argc, argv);
    ui::applyTheme(app);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: veltroa-screenshots <output folder> [group…]\n");
        return 2;
    }
    const QString folder = args.first();
    QDir().mkpath(folder);
    const QStringList groups = args.mid(1);
    screenshots::FileGallery gallery(folder);
    for (auto &[group, scene] : screenshots::scenes()) {
        if (groups.isEmpty() || groups.contains(QString::fromStdString(group)))
            scene(gallery);
    }
    return 0;
}
