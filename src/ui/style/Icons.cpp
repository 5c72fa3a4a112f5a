#include "ui/style/Icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

#include <memory>

// Outside any namespace, as the resource macro requires.
static void initialiseBundledResources() {
    Q_INIT_RESOURCE(resources);
}

namespace quillarium::ui::style {
namespace {

void ensureResources() {
    static const bool done = [] {
        initialiseBundledResources();
        return true;
    }();
    Q_UNUSED(done);
}

QString bundledPath(const QString& themeName) {
    return QStringLiteral(":/icons/actions/%1.svg").arg(themeName);
}

// Draws a bundled SVG whose strokes and fills are written as "currentColor",
// replaced at paint time with the palette's button text colour (its disabled
// variant for disabled controls, the highlighted text colour when selected).
class TintedSvgIconEngine : public QIconEngine {
public:
    explicit TintedSvgIconEngine(QByteArray svg)
        : m_svg(std::move(svg)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QSvgRenderer renderer(tinted(mode));
        renderer.render(painter, QRectF(rect));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // QIcon asks for `size` in device pixels already; `scale` is the ratio
    // the pixmap is drawn at.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QIconEngine* clone() const override { return new TintedSvgIconEngine(m_svg); }
    QString key() const override { return QStringLiteral("quillarium-tinted-svg"); }

private:
    QByteArray tinted(QIcon::Mode mode) const {
        const QPalette palette = QGuiApplication::palette();
        QColor color;
        switch (mode) {
        case QIcon::Disabled:
            color = palette.color(QPalette::Disabled, QPalette::ButtonText);
            break;
        case QIcon::Selected:
            color = palette.color(QPalette::Active, QPalette::HighlightedText);
            break;
        default:
            color = palette.color(QPalette::Active, QPalette::ButtonText);
            break;
        }
        QByteArray svg = m_svg;
        svg.replace("currentColor", color.name().toLatin1());
        return svg;
    }

    QByteArray m_svg;
};

} // namespace

QIcon Icons::bundled(const QString& themeName) {
    ensureResources();
    QFile file(bundledPath(themeName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QIcon(new TintedSvgIconEngine(file.readAll()));
}

QIcon Icons::named(const QString& themeName) {
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return bundled(themeName);
}

QIcon Icons::program() {
    ensureResources();
    return QIcon(QStringLiteral(":/icons/Quillarium.png"));
}

} // namespace quillarium::ui::style
