#pragma once

#include <QObject>

class QDialog;

namespace quillarium::ui::dialogs {

// Makes every dialog of the program fit its title and its wrapped texts when
// it is shown: at least as wide as its title needs beside the window
// manager's buttons, and as tall as its wrapped labels need at that width.
// Installed once on the application; dialogs need nothing of their own.
class DialogFitter : public QObject {
    Q_OBJECT

public:
    explicit DialogFitter(QObject* parent = nullptr);

    // Installs one fitter on the running application; later calls do nothing.
    static void install();

    // The least width at which `dialog`'s title is not cut.
    static int widthForTitle(const QDialog& dialog);
    // Grows `dialog` to that width and to the height its layout needs there.
    static void fit(QDialog& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace quillarium::ui::dialogs
