#include "ui/dialogs/DialogFitter.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLayout>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace quillarium::ui::dialogs {
namespace {

// Room beside the title for the window icon and the title bar's buttons.
constexpr int TitleBarChrome = 160;
// Input dialogs are never narrower than this, so that a short label and its
// field do not leave the title cramped.
constexpr int InputDialogMinimumWidth = 360;

} // namespace

DialogFitter::DialogFitter(QObject* parent)
    : QObject(parent) {}

void DialogFitter::install() {
    static QPointer<DialogFitter> installed;
    auto* app = QCoreApplication::instance();
    if (app == nullptr || installed != nullptr)
        return;
    installed = new DialogFitter(app);
    app->installEventFilter(installed);
}

int DialogFitter::widthForTitle(const QDialog& dialog) {
    // Title bars commonly draw their text in bold.
    QFont font = dialog.font();
    font.setBold(true);
    int width = QFontMetrics(font).horizontalAdvance(dialog.windowTitle()) + TitleBarChrome;
    if (qobject_cast<const QInputDialog*>(&dialog) != nullptr)
        width = std::max(width, InputDialogMinimumWidth);
    return width;
}

void DialogFitter::fit(QDialog& dialog) {
    const QScreen* screen = dialog.screen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    int least = widthForTitle(dialog);
    if (available.isValid())
        least = std::min(least, available.width());
    if (dialog.minimumWidth() < least)
        dialog.setMinimumWidth(least);

    const int width = std::max(dialog.width(), least);
    int height = dialog.height();
    if (QLayout* layout = dialog.layout(); layout != nullptr && layout->hasHeightForWidth()) {
        layout->activate();
        height = std::max(height, layout->totalHeightForWidth(width));
        if (available.isValid())
            height = std::min(height, available.height());
    }
    if (width != dialog.width() || height != dialog.height())
        dialog.resize(width, height);
}

bool DialogFitter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog != nullptr && dialog->isWindow())
            fit(*dialog);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillarium::ui::dialogs
