// The pictures as SVG, drawn by Qt Svg at whatever size they are asked for.
#include "assets/inkengine.h"
#include "assets/inkicon.h"
#include "assets/pictures.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace zentaro::assets {

namespace {

// Keeps the SVG's bytes and re-renders them on every paint with that mode's ink substituted, so a
// palette change shows at the next paint.
class InkIconEngine final : public InkEngineBase {
public:
    explicit InkIconEngine(QByteArray svg) : svg_(std::move(svg)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Q_UNUSED(state);
        // A new renderer parses the recoloured SVG on each paint; nothing is cached.
        QSvgRenderer renderer(Inked(InkColour(mode)));
        renderer.render(painter, rect);
    }

    QIconEngine* clone() const override { return new InkIconEngine(svg_); }

private:
    QByteArray Inked(const QColor& ink) const {
        QByteArray svg = svg_;
        const QByteArray name = ink.name(QColor::HexRgb).toLatin1();
        // HexRgb drops alpha, so both ink colours become the opaque "#rrggbb" of the mode's
        // colour.
        svg.replace("#3a3a3a", name).replace("#000000", name);
        // The dropped alpha returns as an opacity on the root element; for example, alpha 128
        // gives opacity="0.502".
        if (ink.alpha() < 255) // drawn faded as a whole
            svg.replace("<svg", "<svg opacity=\"" + QByteArray::number(ink.alphaF(), 'f', 3) + '"');
        return svg;
    }

    QByteArray svg_;
};

} // namespace

QIcon InkIcon(const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return QIcon(resource);
    return QIcon(new InkIconEngine(file.readAll()));
}

QIcon PictureIcon(const QString& resource) {
    return QIcon(resource);
}

QPixmap PicturePixmap(const QString& resource, QSize size, qreal ratio, bool keepProportions) {
    // The pixmap holds size × ratio device pixels while rendering targets the logical size, so the
    // painter scales through the device pixel ratio.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    if (keepProportions)
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

} // namespace zentaro::assets
