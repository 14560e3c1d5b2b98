// SPDX-License-Identifier: Apache-2.0
// Renders every registered scene to PNG files, at 1x and 2x, so that anyone can look at them.
// With --scale, the whole application runs at that scale (as QT_SCALE_FACTOR or a screen's own
// scale would make it), so that widgets paint at their real device pixel ratio, and each scene is
// saved once, as <name>@<scale>x-scaled.png.
// Usage: veltroa-screenshots [--scale 1.5] <output folder> [group…]
#include "gallery.h"

#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <map>

namespace veltroa::screenshots {

namespace {

// A static inside a function is constructed on first use. Registrations run during static
// initialisation in several files, whose order is not fixed; a plain global map could be used
// before it exists.
std::multimap<std::string, Scene> &scenes()
{
    static std::multimap<std::string, Scene> value;
    return value;
}

class FileGallery final : public Gallery
{
public:
    FileGallery(QString folder, QString scale)
        : m_folder(std::move(folder))
        , m_scale(std::move(scale))
    {
    }

    void save(const QString &name, QWidget *widget) override
    {
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        widget->show();
        QApplication::processEvents();
        const QList<qreal> ratios =
            m_scale.isEmpty() ? QList<qreal>{1.0, 2.0} : QList<qreal>{widget->devicePixelRatioF()};
        for (const qreal ratio : ratios) {
            QPixmap pixmap((QSizeF(widget->size()) * ratio).toSize());
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(ui::ThemePalette::color(ui::PaletteRole::Bg));
            widget->render(&pixmap, {}, {}, QWidget::DrawChildren);
            const QString suffix = !m_scale.isEmpty() ? u'@' + m_scale + QStringLiteral("x-scaled")
                : ratio > 1                           ? QStringLiteral("@2x")
                                                      : QString();
            const QString file = m_folder + u'/' + name + suffix + u".png";
            if (!pixmap.save(file))
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            else
                std::printf("%s\n", qPrintable(file));
        }
    }

private:
    QString m_folder;
    QString m_scale;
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
    QString scale;
    if (argc > 2 && std::strcmp(argv[1], "--scale") == 0) {
        scale = QString::fromLatin1(argv[2]);
        // Read when the application starts: it has to be set before.
        qputenv("QT_SCALE_FACTOR", argv[2]);
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    QApplication app(argc, argv);
    ui::applyTheme(app);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: veltroa-screenshots [--scale 1.5] <output folder> [group…]\n");
        return 2;
    }
    const QString folder = args.first();
    QDir().mkpath(folder);
    const QStringList groups = args.mid(1);
    screenshots::FileGallery gallery(folder, scale);
    for (auto &[group, scene] : screenshots::scenes()) {
        if (groups.isEmpty() || groups.contains(QString::fromStdString(group)))
            scene(gallery);
    }
    return 0;
}
