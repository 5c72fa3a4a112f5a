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

    // Days after which trashed notes are deleted at start-up; 0 keeps them.
    virtual int trashRetentionDays() const = 0;
    virtual bool setTrashRetentionDays(int days, QString* error) = 0;
    // What the window remembers between runs (geometry, tabs, zoom, ...), by
    // key; an empty text when nothing is stored.
    virtual QString windowStateValue(const QString& key) const = 0;
    virtual bool setWindowStateValue(const QString& key, const QString& value, QString* error) = 0;
};

} // namespace quillarium::core::repositories
