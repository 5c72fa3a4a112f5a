#pragma once

#include <QPalette>
#include <QString>

namespace quillarium::ui::style {

// The two palettes the window is checked against: a light one and a dark one
// for the Fusion style. Where the desktop gives no dark palette of its own,
// QUILLARIUM_COLOR_SCHEME=dark (or light) at start-up chooses one of these.
class ColorSchemes {
public:
    static QPalette light();
    static QPalette dark();
    // Applies the scheme named "light" or "dark" (with the Fusion style);
    // false, changing nothing, for any other name.
    static bool apply(const QString& name);
};

} // namespace quillarium::ui::style
