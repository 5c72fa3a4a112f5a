#pragma once

#include <QColor>

namespace quillarium::ui::style {

// Colour contrast as the WCAG defines it, for the few colours the window
// chooses itself instead of taking them from the palette.
namespace contrast {

// Body text needs at least this ratio against its background.
inline constexpr double MinimumTextRatio = 4.5;

// Relative luminance, 0 (black) to 1 (white), of the colour's sRGB value.
double relativeLuminance(const QColor& color);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ratio(const QColor& first, const QColor& second);
// Black or white, whichever reads better on `background`.
QColor textOn(const QColor& background);

} // namespace contrast

} // namespace quillarium::ui::style
