/*
 * Computes relative luminance and the contrast ratio as WCAG defines them. textOn() uses that
 * ratio to pick black or white text for a given background.
 */
#include "ui/style/Contrast.h"

#include <QtMath>

#include <algorithm>

namespace quillarium::ui::style::contrast {
namespace {

double linear(double channel) {
    // Turns a gamma-encoded sRGB channel (0 to 1) into linear light, with a straight segment near
    // black.
    return channel <= 0.04045 ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double ratio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // Black against white gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor textOn(const QColor& background) {
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // A tie goes to black.
    return ratio(black, background) >= ratio(white, background) ? black : white;
}

} // namespace quillarium::ui::style::contrast
