/*
 * Builds a light and a dark palette and installs either one for the whole application together
 * with the Fusion style. light() copies Fusion's standard palette and changes only its selection
 * colours. dark() sets every role on a default palette and then overrides the disabled group.
 * apply() accepts the names without regard to case or surrounding spaces.
 */
#include "ui/style/ColorSchemes.h"

#include <QApplication>
#include <QColor>
#include <QStyle>
#include <QStyleFactory>

namespace quillarium::ui::style {

QPalette ColorSchemes::light() {
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    // Without a Fusion style, the default palette is used as the base. The created style is
    // deleted once its palette has been copied.
    QPalette palette = fusion != nullptr ? fusion->standardPalette() : QPalette();
    delete fusion;
    // Fusion's own blue gives white text only 3.7:1; a deeper one reads.
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0x1f, 0x5f, 0xa6));
    // Only the active and inactive highlights are changed, so disabled selections keep Fusion's
    // colour.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x1f, 0x5f, 0xa6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

QPalette ColorSchemes::dark() {
    const QColor window(0x2b, 0x2d, 0x30);
    const QColor base(0x1e, 0x1f, 0x22);
    const QColor text(0xe8, 0xe8, 0xe8);
    const QColor disabledText(0x8a, 0x8c, 0x90);
    const QColor highlight(0x3d, 0x6f, 0xb4);

    // setColor() without a group sets all three groups. The disabled overrides below must
    // therefore come after it, or they would be overwritten.
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3c, 0x40));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x6b, 0x6b));
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4c, 0x50));
    palette.setColor(QPalette::Midlight, QColor(0x40, 0x42, 0x46));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x32, 0x35));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x19, 0x1b));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    palette.setColor(QPalette::LinkVisited, QColor(0xc5, 0x8a, 0xf9));
    // Disabled text of every kind shares one dimmer colour, the same one used for placeholder
    // text.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x52, 0x56));
    return palette;
}

bool ColorSchemes::apply(const QString& name) {
    // " Dark " is normalised to "dark" and accepted.
    const QString scheme = name.trimmed().toLower();
    if (scheme != QStringLiteral("light") && scheme != QStringLiteral("dark"))
        return false;
    // The palette is set after the style, so the scheme's palette is the last one installed.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(scheme == QStringLiteral("dark") ? dark() : light());
    return true;
}

} // namespace quillarium::ui::style
