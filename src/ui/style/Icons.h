#pragma once

#include <QIcon>
#include <QString>

namespace quillarium::ui::style {

// The icons of the window's controls, menus and tray. Each is looked up by its
// freedesktop name in the desktop's icon theme, so that it matches the other
// programs there; where the theme has none (Windows, bare desktops) a bundled
// drawing of the same name is used, tinted with the palette's text colours and
// rendered at the exact size asked for, so it stays sharp at any scale.
class Icons {
public:
    // The icon for a freedesktop icon name, e.g. "document-new".
    static QIcon named(const QString& themeName);
    // The bundled drawing only, ignoring the theme; null for an unknown name.
    static QIcon bundled(const QString& themeName);
    // The program's own icon.
    static QIcon program();
};

} // namespace quillarium::ui::style
