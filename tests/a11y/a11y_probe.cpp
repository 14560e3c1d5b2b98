// SPDX-License-Identifier: Apache-2.0
// The application as it ships (same start-up, facilities and window), plus one thing for the
// accessibility harness: on the session bus, com.veltroa.A11yProbe answers Snapshot() with what
// the window paints right now, as JSON, so the harness can hold it against what AT-SPI reads.
//
// Snapshot: {"route": "home", "texts": [{"text", "x", "y", "w", "h", "widget", "area"}],
//            "widgets": [{"class", "name", "x", "y", "w", "h", "area"}]}
// in global coordinates (the ones AT-SPI reports); area is "content" for the shown view and
// "frame" for everything around it.
#include "app/application.h"
#include "frame/app_frame.h"
#include "frame/route.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QScrollArea>
#include <QTextItem>
#include <QWidget>

#include <cstdio>

namespace {

// Keeps the text a widget paints, with where it goes; draws nothing.
class TextRecorder final : public QPaintEngine
{
public:
    // One run of text as the painter handed it over, placed relative to the top left of the widget
    // being rendered until Snapshot() moves it to global coordinates.
    struct Item
    {
        QString text;
        QRectF rect;
    };

    // Claiming every feature keeps QPainter from emulating what an engine lacks, so text arrives
    // as text together with its transform.
    TextRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // Only a changed transform is flagged here, so the last one is kept and applies to all text
    // that follows.
    void updateState(const QPaintEngineState &changed) override
    {
        if (changed.state() & QPaintEngine::DirtyTransform)
            m_transform = changed.transform();
    }
    // Whatever isn't text is dropped. Text that a widget has first painted into a pixmap arrives
    // as a pixmap and is therefore not recorded.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawEllipse(const QRect &) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPoints(const QPoint *, int) override {}
    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        // The origin lies on the baseline, so the box starts one ascent above it: origin (10, 30),
        // ascent 12, descent 4 and width 50 give a box at (10, 18) of 50 by 16. Under a
        // translation by (5, 100) it is stored at (15, 118).
        const QRectF box(origin.x(), origin.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        items.push_back({item.text(), m_transform.mapRect(box)});
    }

    std::vector<Item> items;

private:
    QTransform m_transform;
};

class RecordingDevice final : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }
    TextRecorder &recorder() const { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 100000;
        case PdmWidthMM:
        case PdmHeightMM:
            // Millimetres at 96 dpi in whole numbers, 25.4 / 96 being written as 254 / 960: 100000
            // px give 26458 mm. It has to be changed together with the size and the dpi.
            return 100000 * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            // A ratio of 1 keeps the recorded boxes in the same logical pixels as widget sizes and
            // mapToGlobal().
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this metric by the same scale, so the scale itself stands for a ratio of
            // 1.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Mutable because paintEngine() is const yet has to hand out an engine that can be written to.
    mutable TextRecorder m_engine;
};

QJsonObject place(const QRectF &rect)
{
    return {{QStringLiteral("x"), rect.x()},
            {QStringLiteral("y"), rect.y()},
            {QStringLiteral("w"), rect.width()},
            {QStringLiteral("h"), rect.height()}};
}

// Exported through its slots, so the slot's name and the interface name in the class info are what
// a D-Bus caller has to use. The window is its parent and deletes it, which keeps m_window valid
// for as long as the probe lives.
class Probe final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.veltroa.A11yProbe")
public:
    explicit Probe(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
    }

public Q_SLOTS:
    // Renders each visible widget by itself into a fresh device and gathers the recorded text
    // under that widget's entry. Without an AppFrame the route is empty; without a "content"
    // scroll area everything is reported as "frame".
    QString Snapshot()
    {
        auto *frame = m_window->findChild<veltroa::frame::AppFrame *>();
        auto *content = m_window->findChild<QScrollArea *>(QStringLiteral("content"));
        QJsonArray texts;
        QJsonArray widgets;
        // The window's own children, and the search list, which hangs from the window too.
        for (QWidget *widget : m_window->findChildren<QWidget *>()) {
            if (!widget->isVisible())
                continue;
            // A widget is not its own ancestor, so the scroll area itself counts as "frame" and
            // what lies inside it as "content".
            const QString area =
                content && content->isAncestorOf(widget) ? QStringLiteral("content") : QStringLiteral("frame");
            const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
            QJsonObject entry = place(global);
            entry.insert(QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className()));
            entry.insert(QStringLiteral("name"), widget->objectName());
            entry.insert(QStringLiteral("area"), area);
            widgets.append(entry);

            RecordingDevice device;
            // Empty flags leave out DrawChildren: children have their own turn in this loop, and
            // their text would otherwise be recorded again for every ancestor.
            widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
            for (const TextRecorder::Item &item : device.recorder().items) {
                if (item.text.trimmed().isEmpty())
                    continue;
                // Text recorded at (15, 118) in a widget whose corner is at (200, 50) on the
                // screen is reported at (215, 168).
                QJsonObject text = place(item.rect.translated(global.topLeft()));
                text.insert(QStringLiteral("text"), item.text);
                // The index of this widget's entry, right only because the entry was appended
                // before its texts.
                text.insert(QStringLiteral("widget"), widgets.size() - 1);
                text.insert(QStringLiteral("area"), area);
                texts.append(text);
            }
        }
        const QJsonObject snapshot{
            {QStringLiteral("route"), frame ? veltroa::frame::routeId(frame->route()) : QString()},
            {QStringLiteral("texts"), texts},
            {QStringLiteral("widgets"), widgets},
        };
        return QString::fromUtf8(QJsonDocument(snapshot).toJson(QJsonDocument::Compact));
    }

private:
    QWidget *m_window;
};

} // namespace

int main(int argc, char **argv)
{
    veltroa::app::ApplicationHooks hooks;
    hooks.firstPaint = [](QWidget *window) {
        auto *probe = new Probe(window);
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The object goes first, so a harness that waits for the service name finds the probe in
        // place once the name appears. If either step fails, the application runs on and only
        // stderr tells.
        if (!bus.registerObject(QStringLiteral("/probe"), probe, QDBusConnection::ExportAllSlots)
            || !bus.registerService(QStringLiteral("com.veltroa.A11yProbe")))
            std::fprintf(stderr, "a11y probe: could not offer com.veltroa.A11yProbe on the session bus\n");
    };
    return veltroa::app::runApplication(argc, argv, hooks);
}

#include "a11y_probe.moc"
