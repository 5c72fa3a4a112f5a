#pragma once

#include <QString>

namespace quillarium::core::repositories {

class DesktopRepository {
public:
    virtual ~DesktopRepository() = default;

    virtual bool closeToTrayEnabled() const = 0;
    virtual bool setCloseToTrayEnabled(bool enabled, QString* error) = 0;
    virtual bool notificationsEnabled() const = 0;
    virtual bool setNotificationsEnabled(bool enabled, QString* error) = 0;
    virtual QString editorFontFamily() const = 0;
    virtual int editorFontSize() const = 0;
    virtual bool setEditorFont(const QString& family, int pointSize, QString* error) = 0;
};

} // namespace quillarium::core::repositories
