// How the window looks: icons, steady rows, one status line, the trash bar,
// dialogs that fit, the editor's room at the smallest size, and the contrast
// of the colours the window chooses itself in a light and a dark palette.
#include "support/WindowFixture.h"
#include "ui/dialogs/DialogFitter.h"
#include "ui/style/ColorSchemes.h"
#include "ui/style/Contrast.h"
#include "ui/style/Icons.h"
#include "ui/windows/EmptyListHint.h"
#include "ui/windows/MainWindow.h"
#include "ui/windows/NoteListModel.h"
#include "ui/windows/NoteListRoles.h"
#include "ui/windows/NoteRowDelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace quillarium;
using namespace quillarium::tests;
using ui::windows::MainWindow;
namespace contrast = ui::style::contrast;

namespace {

// Lines of body text the editor shows at the window's smallest size, with a
// note's tab open (the rows' controls that do not fit wait in their "»" menus).
constexpr int MinimumEditorLines = 8;

// The one label that keeps the last outcome (the status tests of every area
// find it the same way).
QLabel* outcomeLabel(QWidget* window) {
    // Takes the first label whose flags include TextSelectableByMouse, even when other flags are
    // set as well.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse))
            return label;
    }
    return nullptr;
}

// Pixels of `image` that are not fully transparent.
int paintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Counts any pixel with alpha above zero, however faint.
            if (qAlpha(image.pixel(x, y)) > 0)
                ++count;
        }
    }
    return count;
}

} // namespace

// Each test builds its own fixture or objects. Tests that change the application's palette or font
// set the earlier one back before they end.
class AppearanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bundledIconsDrawSharplyAtEveryScale_data();
    void bundledIconsDrawSharplyAtEveryScale();
    void formattingLettersKeepTheirTextsInTheirStyle();
    void contrastRatioMatchesKnownPairs();
    void paletteColoursReadInLightAndDark_data();
    void paletteColoursReadInLightAndDark();
    void searchHighlightReadsInLightAndDark_data();
    void searchHighlightReadsInLightAndDark();
    void topRowStaysWhenSwitchingViews();
    void oneStatusLine();
    void trashedNoteShowsTheBar();
    void inputDialogFitsItsTitle();
    void settingsTextsAreNotClippedAtLargeFonts();
    void editorKeepsRoomAtMinimumSize();
    void currentTabStaysInSight();
    void lockScreenIsACentredCard();
    void relativeTimes_data();
    void relativeTimes();
    void noteRowsFitTheirText();
    void folderTagsFitTheirRows_data();
    void folderTagsFitTheirRows();
    void folderTagsFollowTheFolders();
    void emptyListsSayWhatToDo();
};

void AppearanceTest::bundledIconsDrawSharplyAtEveryScale_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"document-new",
                             "document-import",
                             "document-export",
                             "document-print",
                             "system-lock-screen",
                             "folder-new",
                             "user-trash",
                             "edit-undo",
                             "edit-redo",
                             "format-list-unordered",
                             "format-list-ordered",
                             "checkbox",
                             "insert-link",
                             "format-justify-left",
                             "format-justify-center",
                             "format-justify-right",
                             "format-justify-fill",
                             "format-indent-more",
                             "format-indent-less",
                             "edit-find",
                             "preferences-system"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void AppearanceTest::bundledIconsDrawSharplyAtEveryScale() {
    QFETCH(QString, name);
    // Each name must exist among the bundled icons and also resolve through Icons::named.
    const QIcon icon = ui::style::Icons::bundled(name);
    QVERIFY2(!icon.isNull(), qPrintable(name));
    QVERIFY(!ui::style::Icons::named(name).isNull());
    // Drawn at the device size asked for, never a scaled-up small bitmap.
    for (const qreal scale : {1.0, 2.0}) {
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), scale);
        QCOMPARE(pixmap.devicePixelRatio(), scale);
        // At scale 2, a 16 by 16 request gives a 32 by 32 device-pixel map with a ratio of 2.
        QCOMPARE(pixmap.size(), QSize(16, 16) * scale);
        // The map must have something painted on it, not just be the right size.
        QVERIFY(paintedPixels(pixmap.toImage()) > 0);
    }
    // Disabled controls get the palette's disabled colour.
    const QImage active = icon.pixmap(16, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(16, QIcon::Disabled).toImage();
    // The normal and disabled renders must differ, so the disabled state really recolours the
    // icon.
    QVERIFY(active != disabled);
    // An unknown name gives a null icon rather than a fallback.
    QVERIFY(ui::style::Icons::bundled(QStringLiteral("no-such-icon")).isNull());
}

void AppearanceTest::formattingLettersKeepTheirTextsInTheirStyle() {
    WindowFixture fixture;
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    // Buttons are found by their text through findWidgetNamed's second pass over button captions.
    const auto letter = [&window](const char* text) {
        return findNamed<QToolButton>(&window, QString::fromLatin1(text));
    };
    QVERIFY(letter("B") && letter("B")->font().bold());
    QVERIFY(letter("I") && letter("I")->font().italic());
    QVERIFY(letter("U") && letter("U")->font().underline());
    QVERIFY(letter("S") && letter("S")->font().strikeOut());
    // The word buttons show an icon; their texts stay their names.
    for (const char* text :
         {"List", "1.", "Link", "Left", "Center", "Right", "Just", "<", ">", "Undo", "Redo"}) {
        QToolButton* button = letter(text);
        QVERIFY2(button != nullptr, text);
        QVERIFY2(!button->icon().isNull(), text);
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
    // The New note push button must also carry an icon.
    QVERIFY(!findNamed<QPushButton>(&window, QStringLiteral("New note"))->icon().isNull());
}

void AppearanceTest::contrastRatioMatchesKnownPairs() {
    // By the relative-luminance formula, white 1.0 and black 0.0 give (1.0 + 0.05) / (0.0 + 0.05)
    // = 21.
    QCOMPARE(qRound(contrast::ratio(Qt::black, Qt::white)), 21);
    // The ratio is symmetric: swapping text and background gives the same value.
    QCOMPARE(contrast::ratio(Qt::white, Qt::black), contrast::ratio(Qt::black, Qt::white));
    // Identical colours give the lowest ratio, 1.
    QCOMPARE(contrast::ratio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
    // #767676 on white is the classic borderline grey: just above 4.5.
    const double grey = contrast::ratio(QColor(0x76, 0x76, 0x76), Qt::white);
    QVERIFY2(grey > 4.5 && grey < 4.6, qPrintable(QString::number(grey)));
    // textOn picks black on a light yellow and white on a near-black.
    QCOMPARE(contrast::textOn(QColor(0xff, 0xe0, 0x8a)), QColor(Qt::black));
    QCOMPARE(contrast::textOn(QColor(0x1e, 0x1f, 0x22)), QColor(Qt::white));
}

void AppearanceTest::paletteColoursReadInLightAndDark_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << ui::style::ColorSchemes::light();
    QTest::newRow("dark") << ui::style::ColorSchemes::dark();
}

// The pairs the window draws with: list and editor text, selected rows, the
// status line, buttons, and the trash bar (tooltip colours).
void AppearanceTest::paletteColoursReadInLightAndDark() {
    QFETCH(QPalette, palette);
    const QList<std::pair<QPalette::ColorRole, QPalette::ColorRole>> pairs{
        {QPalette::Text, QPalette::Base},
        {QPalette::WindowText, QPalette::Window},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
    };
    for (const auto& [text, background] : pairs) {
        // Only the Active colour group is checked.
        const double ratio = contrast::ratio(palette.color(QPalette::Active, text),
                                             palette.color(QPalette::Active, background));
        QVERIFY2(ratio >= contrast::MinimumTextRatio,
                 qPrintable(QStringLiteral("roles %1 on %2: %3")
                                .arg(int(text))
                                .arg(int(background))
                                .arg(ratio)));
    }
}

void AppearanceTest::searchHighlightReadsInLightAndDark_data() {
    // Uses the same light and dark rows as the palette test.
    paletteColoursReadInLightAndDark_data();
}

// The marks on search matches in the open note set both their colours, so
// they read on either palette.
void AppearanceTest::searchHighlightReadsInLightAndDark() {
    QFETCH(QPalette, palette);
    const QPalette before = QApplication::palette();
    // Set before the fixture builds the window, so the window takes this palette.
    QApplication::setPalette(palette);
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    // The note is created before create(), so the window opens with it loaded.
    const auto id = fixture.notes().createNote(&error);
    QVERIFY2(id, qPrintable(error));
    QVERIFY(fixture.notes().updateNote(id->id, QStringLiteral("Plans"),
                                       QStringLiteral("<p>garden plans for spring</p>"), &error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    findNamed<QLineEdit>(&window, QStringLiteral("Search notes"))
        ->setText(QStringLiteral("garden"));
    // Gives the search time to mark the matches in the open note's editor.
    processEvents(20);
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    const auto selections = editor->extraSelections();
    QVERIFY(!selections.isEmpty());
    for (const auto& selection : selections) {
        const QColor background = selection.format.background().color();
        const QColor foreground = selection.format.foreground().color();
        // The foreground must be set explicitly, not left to follow the palette's text colour.
        QVERIFY(selection.format.hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(contrast::ratio(foreground, background) >= contrast::MinimumTextRatio);
    }
    QApplication::setPalette(before);
}

void AppearanceTest::topRowStaysWhenSwitchingViews() {
    WindowFixture fixture;
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* views = findNamed<QComboBox>(&window, QStringLiteral("Note view"));
    // The row being checked is the parent of the view combo box.
    QWidget* row = views->parentWidget();
    // The smallest size matches editorKeepsRoomAtMinimumSize; the others are a middle size and a
    // large one.
    for (const QSize size : {QSize(640, 400), QSize(860, 560), QSize(1600, 1000)}) {
        window.resize(size);
        views->setCurrentIndex(0);
        processEvents(20);
        QHash<QWidget*, QRect> placed;
        // Positions are taken in the first view, and only for direct children of the row.
        for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            placed.insert(child, child->geometry());
        for (int view = 1; view < views->count(); ++view) {
            views->setCurrentIndex(view);
            processEvents(20);
            for (auto it = placed.cbegin(); it != placed.cend(); ++it) {
                // Hidden widgets are skipped: a view may hide controls, but any that stay visible
                // must not move.
                if (it.key()->isVisible()) {
                    QVERIFY2(it.key()->geometry() == it.value(),
                             qPrintable(QStringLiteral("%1 in view %2 at %3 px")
                                            .arg(it.key()->accessibleName())
                                            .arg(views->itemText(view))
                                            .arg(size.width())));
                }
            }
        }
    }
}

void AppearanceTest::oneStatusLine() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    QVERIFY2(fixture.notes().createNote(&error), qPrintable(error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    QLabel* outcome = outcomeLabel(&window);
    QVERIFY(outcome != nullptr);
    // The outcome sits in the status bar; nothing under the editor repeats it.
    QVERIFY(window.statusBar()->isAncestorOf(outcome));
    int selectable = 0;
    for (QLabel* label : window.findChildren<QLabel*>())
        selectable += label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse) ? 1 : 0;
    QCOMPARE(selectable, 1);

    // A passing message covers the outcome; when it ends, the outcome shows again.
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    editor->setFocus();
    // Typing one letter leaves an unsaved edit, which sets both the outcome text and the passing
    // message.
    QTest::keyClicks(editor, QStringLiteral("x"));
    QCOMPARE(outcome->text(), QStringLiteral("Unsaved changes"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Saving shortly…"));
    // While the temporary message shows, the outcome label is hidden.
    QVERIFY(!outcome->isVisible());
    window.statusBar()->clearMessage();
    QVERIFY(outcome->isVisible());
}

void AppearanceTest::trashedNoteShowsTheBar() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    const auto id = fixture.notes().createNote(&error);
    QVERIFY2(id, qPrintable(error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    // The bar is found by its object name.
    QWidget* bar = findNamed<QWidget>(&window, QStringLiteral("trashedNoteBar"));
    QVERIFY(bar != nullptr);
    QVERIFY(!bar->isVisible());

    // Trashes the note that is open in the editor.
    QVERIFY(clickButton(&window, QStringLiteral("Move to Trash")));
    processEvents(20);
    QVERIFY(bar->isVisible());
    bool says = false;
    for (QLabel* label : bar->findChildren<QLabel*>())
        says = says || label->text() == QStringLiteral("This note is in the trash.");
    QVERIFY(says);
    auto* restore = findNamed<QPushButton>(&window, QStringLiteral("Restore"));
    // Restore must be inside the bar and enabled.
    QVERIFY(restore != nullptr && bar->isAncestorOf(restore) && restore->isEnabled());
    // The bar sits above the editor.
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    // Tops are compared in window coordinates.
    QVERIFY(bar->mapTo(&window, QPoint(0, 0)).y() < editor->mapTo(&window, QPoint(0, 0)).y());

    // Clicking through the bar finds the Restore button inside it, not another one elsewhere in
    // the window.
    QVERIFY(clickButton(bar, QStringLiteral("Restore")));
    processEvents(20);
    QVERIFY(!bar->isVisible());

    // Delete Permanently in the bar asks first, then deletes the note for good.
    QVERIFY(clickButton(&window, QStringLiteral("Move to Trash")));
    processEvents(20);
    QVERIFY(bar->isVisible());
    // Armed before the click, because the confirmation runs its own exec() and blocks the click
    // until it closes.
    answerNextModal([](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box != nullptr);
        // Clicks the first button with a destructive, accept or yes role; a box with none is
        // closed, which leaves the note in place.
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole ||
                box->buttonRole(button) == QMessageBox::AcceptRole ||
                box->buttonRole(button) == QMessageBox::YesRole) {
                button->click();
                return;
            }
        }
        dialog->close();
    });
    QVERIFY(clickButton(bar, QStringLiteral("Delete Permanently")));
    processEvents(20);
    // Once deleted for good, the note can no longer be fetched, even from the trash.
    QVERIFY(!fixture.notes().note(id->id, &error));
    QVERIFY(!bar->isVisible());
}

void AppearanceTest::inputDialogFitsItsTitle() {
    // Installed for the whole application before any dialog is shown.
    ui::dialogs::DialogFitter::install();
    for (const QString& title :
         {QStringLiteral("Rename Folder"), QStringLiteral("Set App Lock Password"),
          QStringLiteral("Export All Notes")}) {
        QInputDialog dialog;
        dialog.setWindowTitle(title);
        dialog.setLabelText(QStringLiteral("Folder name"));
        dialog.show();
        processEvents();
        QFont bold = dialog.font();
        bold.setBold(true);
        // The width must hold the title in bold plus 100 px: a title 200 px wide needs at least
        // 300 px, and every dialog at least 360 px.
        QVERIFY2(dialog.width() >= QFontMetrics(bold).horizontalAdvance(title) + 100,
                 qPrintable(title));
        QVERIFY(dialog.width() >= 360);
        dialog.close();
    }
}

void AppearanceTest::settingsTextsAreNotClippedAtLargeFonts() {
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(14);
    // Set before the fixture, so the window and its dialogs are built with 14 pt text.
    QApplication::setFont(large);
    WindowFixture fixture;
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    int checked = 0;
    QStringList clipped;
    // Armed before showSettings, whose modal dialog blocks until this answer closes it.
    answerNextModal([&checked, &clipped](QWidget* dialog) {
        // Lets the dialog lay out at the large font before any heights are measured.
        processEvents(20);
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // Only visible, word-wrapped labels are checked; the others do not change their height
            // with their text.
            if (!label->isVisible() || !label->wordWrap())
                continue;
            ++checked;
            // heightForWidth gives the height the text needs at the label's present width.
            const int needed = label->heightForWidth(label->width());
            if (label->height() < needed) {
                clipped << QStringLiteral("%1: %2 < %3")
                               .arg(label->text().left(30))
                               .arg(label->height())
                               .arg(needed);
            }
        }
        dialog->close();
    });
    window.showSettings();
    // Put back only after the dialog has closed.
    QApplication::setFont(before);
    // Exactly two labels must be checked, so the test cannot pass by finding none.
    QCOMPARE(checked, 2);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

void AppearanceTest::editorKeepsRoomAtMinimumSize() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    QVERIFY2(fixture.notes().createNote(&error), qPrintable(error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    window.resize(640, 400);
    processEvents(20);
    // Confirms the window really took 640 by 400, meaning its minimum size is no larger.
    QCOMPARE(window.size(), QSize(640, 400));
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    // Whole lines only: a viewport 180 px high with 20 px line spacing gives 9.
    const int lines = editor->viewport()->height() / QFontMetrics(editor->font()).lineSpacing();
    qInfo("editor lines at 640x400: %d", lines);
    QVERIFY2(lines >= MinimumEditorLines, qPrintable(QString::number(lines)));
}

void AppearanceTest::currentTabStaysInSight() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    std::vector<qint64> ids;
    // Eight long titles, so the tabs together need more width than the bar has.
    for (int i = 0; i < 8; ++i) {
        QString error;
        auto note = fixture.notes().createNote(&error);
        QVERIFY2(note, qPrintable(error));
        QVERIFY(fixture.notes().updateNote(note->id,
                                           QStringLiteral("A rather long title %1").arg(i),
                                           QStringLiteral("<p>x</p>"), &error));
        ids.push_back(note->id);
    }
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    window.resize(860, 560);
    processEvents(20);
    auto* tabs = window.findChild<QTabBar*>();
    QVERIFY(tabs != nullptr);
    // The menu bar's rectangle in its own coordinates.
    const QRect bar = window.menuBar()->rect();
    for (const qint64 id : ids) {
        // Loading a note opens its tab and makes that tab current.
        window.loadNote(id);
        processEvents(5);
        // The open note's tab lies inside the menu bar, fully in sight.
        const QRect current = tabs->tabRect(tabs->currentIndex());
        // The tab's rectangle moved into menu-bar coordinates, so it can be compared with bar.
        const QRect shown(tabs->mapTo(window.menuBar(), current.topLeft()), current.size());
        QVERIFY2(bar.contains(shown) && tabs->rect().contains(current),
                 qPrintable(QStringLiteral("tab %1 at %2,%3 %4x%5")
                                .arg(tabs->currentIndex())
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())));
        // Each tab's data holds its note's id.
        QCOMPARE(tabs->tabData(tabs->currentIndex()).toLongLong(), id);
    }
    // Every tab stays open after all eight notes are loaded.
    QVERIFY(tabs->count() == 8);
    const QRect tabsShown(tabs->mapTo(window.menuBar(), QPoint()), tabs->size());
    QVERIFY(bar.contains(tabsShown));
}

void AppearanceTest::lockScreenIsACentredCard() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    // The password is set before create(), so the window starts locked.
    QVERIFY(fixture.security().setLockPassword(QStringLiteral("pw-1234"), &error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    window.resize(1600, 1000);
    processEvents(20);
    QWidget* card = findNamed<QWidget>(&window, QStringLiteral("lockCard"));
    QVERIFY(card != nullptr && card->isVisible());
    // The card keeps a fixed width of 320 px even in a large window.
    QCOMPARE(card->width(), 320);
    auto* password = findNamed<QLineEdit>(&window, QStringLiteral("Unlock password"));
    QVERIFY(card->isAncestorOf(password));
    const QPoint centre = card->mapTo(window.centralWidget(), card->rect().center());
    // Within 2 px of the central widget's centre in each direction, allowing for rounding on odd
    // sizes.
    QVERIFY(qAbs(centre.x() - window.centralWidget()->width() / 2) <= 2);
    QVERIFY(qAbs(centre.y() - window.centralWidget()->height() / 2) <= 2);
    // Return unlocks.
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("pw-1234"));
    QTest::keyClick(password, Qt::Key_Return);
    processEvents(20);
    QVERIFY(!card->isVisible());
}

void AppearanceTest::relativeTimes_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("shown");
    // A fixed moment is handed to relativeTime, so the expected texts do not depend on the clock.
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 30));
    // Twenty seconds back reads as Just now, and five minutes back as a count of minutes.
    QTest::newRow("seconds") << now.addSecs(-20) << QStringLiteral("Just now");
    QTest::newRow("minutes") << now.addSecs(-5 * 60) << QStringLiteral("5 min ago");
    // Three hours back on the same day shows that time in the locale's short form.
    QTest::newRow("earlier today")
        << now.addSecs(-3 * 3600) << QLocale().toString(QTime(12, 30), QLocale::ShortFormat);
    QTest::newRow("yesterday") << now.addDays(-1) << QStringLiteral("Yesterday");
    // Nine days back shows the date in the locale's short form.
    QTest::newRow("older") << now.addDays(-9)
                           << QLocale().toString(QDate(2026, 3, 1), QLocale::ShortFormat);
    // An invalid date time gives an empty text.
    QTest::newRow("none") << QDateTime() << QString();
}

void AppearanceTest::relativeTimes() {
    QFETCH(QDateTime, when);
    QFETCH(QString, shown);
    // The same moment as in the data function.
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 30));
    QCOMPARE(ui::windows::NoteRowDelegate::relativeTime(when, now), shown);
}

// Note rows have room for title and preview; search rows for the title, the
// snippet and the date, each on its line.
void AppearanceTest::noteRowsFitTheirText() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    // Both titles contain "garden", so both stay listed when searched for.
    for (const char* title : {"Garden plans", "Garden tools"}) {
        const auto note = fixture.notes().createNote(&error);
        QVERIFY2(note, qPrintable(error));
        QVERIFY(fixture.notes().updateNote(note->id, QString::fromLatin1(title),
                                           QStringLiteral("<p>the garden in spring</p>"), &error));
    }
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* list = findNamed<QListView>(&window, QStringLiteral("Note list"));
    QVERIFY(list != nullptr && list->model()->rowCount() == 2);
    const int line = QFontMetrics(list->font()).lineSpacing();
    // A plain note row must be at least two lines tall.
    QVERIFY(list->visualRect(list->model()->index(0, 0)).height() >= 2 * line);

    findNamed<QLineEdit>(&window, QStringLiteral("Search notes"))
        ->setText(QStringLiteral("garden"));
    // Waits until the search results have arrived; the count stays at 2 because both notes match.
    QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), 2, 5000);
    processEvents(20);
    // A search row must hold three lines.
    QVERIFY(list->visualRect(list->model()->index(0, 0)).height() >= 3 * line);

    // The second line's colour reads on the base colour in both palettes.
    for (const QPalette& palette :
         {ui::style::ColorSchemes::light(), ui::style::ColorSchemes::dark()}) {
        QVERIFY(contrast::ratio(ui::windows::NoteRowDelegate::secondaryText(palette),
                                palette.color(QPalette::Base)) >= contrast::MinimumTextRatio);
    }
}

void AppearanceTest::folderTagsFitTheirRows_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("search");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QPalette>("palette");
    // tagged: whether a tag box is expected at all; elided: whether its name must be shortened.
    QTest::addColumn<bool>("tagged");
    QTest::addColumn<bool>("elided");
    const QPalette light = ui::style::ColorSchemes::light();
    const QPalette dark = ui::style::ColorSchemes::dark();
    // A name long enough to need shortening at 320 px.
    const QString longName = QStringLiteral("Quarterly planning and budget reviews for 2027");
    QTest::newRow("note, light") << "Work" << 320 << false << false << light << true << false;
    QTest::newRow("note, light, selected")
        << "Work" << 320 << false << true << light << true << false;
    QTest::newRow("note, dark") << "Work" << 320 << false << false << dark << true << false;
    QTest::newRow("note, dark, selected")
        << "Work" << 320 << false << true << dark << true << false;
    QTest::newRow("note, long name") << longName << 320 << false << false << light << true << true;
    // An empty name gives folder id 0, so the row carries no tag.
    QTest::newRow("note, no folder") << "" << 320 << false << false << light << false << false;
    // At 60 px there is no room for a tag, so none is drawn.
    QTest::newRow("note, too narrow") << "Work" << 60 << false << false << light << false << false;
    QTest::newRow("search hit") << "Work" << 320 << true << false << light << true << false;
    QTest::newRow("search hit, dark, selected")
        << "Work" << 320 << true << true << dark << true << false;
    QTest::newRow("search hit, long name")
        << longName << 320 << true << false << dark << true << true;
}

// A folder tag sits inside its row, on the last line, its name elided to fit,
// in colours that read on the row in both palettes, and it covers nothing
// else of the row.
void AppearanceTest::folderTagsFitTheirRows() {
    QFETCH(QString, folder);
    QFETCH(int, width);
    QFETCH(bool, search);
    QFETCH(bool, selected);
    QFETCH(QPalette, palette);
    QFETCH(bool, tagged);
    QFETCH(bool, elided);
    using ui::windows::NoteRowDelegate;

    ui::windows::NoteListRow row;
    row.id = 1;
    row.kind = ui::windows::NoteKind;
    row.title = QStringLiteral("Garden plans");
    row.text = row.title;
    row.preview = QStringLiteral("spring");
    row.updatedAt = QDateTime::currentDateTime().addSecs(-5 * 60);
    // Id 7 matches the one entry passed to setFolderNames below.
    row.folderId = folder.isEmpty() ? 0 : 7;
    if (search) {
        // Search rows are tall and use rich text with a detail line, as results are shown.
        row.text = QStringLiteral("Garden plans\nthe garden in spring");
        row.tall = true;
        row.richText = QStringLiteral("<b>Garden plans</b><br><span class=\"detail\">the "
                                      "garden in spring<br>3/1/26 12:30 PM</span>");
    }
    ui::windows::NoteListModel model;
    model.reset({row}, 1);
    model.setFolderNames({{7, folder}});
    model.setFolderTagsShown(true);
    const QModelIndex index = model.index(0);
    // With tags shown, FolderTagRole gives the folder's name, or an empty text when there is no
    // folder.
    QCOMPARE(index.data(ui::windows::FolderTagRole).toString(), folder);

    NoteRowDelegate delegate;
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    option.palette = palette;
    option.state = QStyle::State_Enabled;
    if (selected)
        option.state |= QStyle::State_Selected;
    option.rect = QRect(0, 0, width, 100);
    // The height comes from the delegate's own size hint; the 100 px is only a starting value.
    option.rect.setHeight(delegate.sizeHint(option, index).height());
    const int line = QFontMetrics(option.font).height();
    QVERIFY(option.rect.height() >= (search ? 3 : 2) * line);

    // Computes the tag's geometry and text without painting anything.
    const NoteRowDelegate::FolderTag tag = NoteRowDelegate::folderTag(option, index);
    QCOMPARE(!tag.box.isEmpty(), tagged);
    if (!tagged)
        return;
    QVERIFY(option.rect.contains(tag.box));
    QVERIFY(tag.box.contains(tag.textBox));
    // Within the last line, with 4 px to spare: for a row 60 px high with 18 px lines, the tag's
    // top must be at 38 or below.
    QVERIFY(tag.box.top() >= option.rect.height() - line - 4); // on the last line
    // The shown text must fit within the text box.
    QVERIFY(QFontMetrics(tag.font).horizontalAdvance(tag.text) <= tag.textBox.width());
    QVERIFY(QFontMetrics(tag.font).height() <= tag.box.height() + 1);
    if (elided) {
        // A shortened name ends with the ellipsis character, and the rest is a prefix of the full
        // name.
        QVERIFY(tag.text.endsWith(QChar(0x2026)));
        QVERIFY(folder.startsWith(tag.text.chopped(1)));
    } else {
        QCOMPARE(tag.text, folder);
    }

    // The colours depend on whether the row is selected.
    const NoteRowDelegate::TagColors colors = NoteRowDelegate::folderTagColors(palette, selected);
    QVERIFY2(contrast::ratio(colors.text, colors.fill) >= contrast::MinimumTextRatio,
             qPrintable(QString::number(contrast::ratio(colors.text, colors.fill))));

    // Drawn with and without the tag, the row differs only inside the tag's box.
    const auto draw = [&] {
        // Both drawings start from the same base colour, so only what the delegate paints can
        // differ.
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(palette.color(QPalette::Base));
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
        return image;
    };
    const QImage withTag = draw();
    // The same model and index with tags turned off, so the second drawing differs only by the
    // tag.
    model.setFolderTagsShown(false);
    QVERIFY(index.data(ui::windows::FolderTagRole).toString().isEmpty());
    const QImage without = draw();
    for (int y = 0; y < withTag.height(); ++y) {
        for (int x = 0; x < withTag.width(); ++x) {
            // Every pixel that differs must lie inside the tag's box.
            if (withTag.pixel(x, y) != without.pixel(x, y))
                QVERIFY2(tag.box.contains(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
    // Its fill is the colour chosen for it.
    const QColor inside = withTag.pixelColor(tag.box.left() + 2, tag.box.center().y());
    // Sampled 2 px in from the left edge at mid height, away from the border, allowing 1 per
    // channel for rounding.
    QVERIFY2(qAbs(inside.red() - colors.fill.red()) <= 1 &&
                 qAbs(inside.green() - colors.fill.green()) <= 1 &&
                 qAbs(inside.blue() - colors.fill.blue()) <= 1,
             qPrintable(inside.name() + QLatin1Char(' ') + colors.fill.name()));
}

// Rows name the folder of their note while every folder is shown (and in a
// search, which looks past the filter); renaming and deleting the folder
// changes the tags.
void AppearanceTest::folderTagsFollowTheFolders() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    core::models::Folder work;
    QVERIFY2(fixture.folders().createFolder(QStringLiteral("Work"), 0, work, &error),
             qPrintable(error));
    for (const char* title : {"Plan", "Loose"}) {
        const auto note = fixture.notes().createNote(&error);
        QVERIFY2(note, qPrintable(error));
        QVERIFY(fixture.notes().updateNote(note->id, QString::fromLatin1(title),
                                           QStringLiteral("<p>weekly</p>"), &error));
        // Only Plan goes into the Work folder; Loose has none.
        if (qstrcmp(title, "Plan") == 0)
            QVERIFY(fixture.notes().assignFolder(note->id, work.id, &error));
    }
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* list = findNamed<QListView>(&window, QStringLiteral("Note list"));
    auto* filter = findNamed<QComboBox>(&window, QStringLiteral("Folder filter"));
    auto* search = findNamed<QLineEdit>(&window, QStringLiteral("Search notes"));
    QVERIFY(list && filter && search);
    const auto tags = [list] {
        QStringList shown;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            // Each row gives its title line, a colon and its tag, for example "Plan:Work" or
            // "Loose:", sorted.
            shown << index.data().toString().section(QLatin1Char('\n'), 0, 0) + QLatin1Char(':') +
                         index.data(ui::windows::FolderTagRole).toString();
        }
        shown.sort();
        return shown;
    };
    const auto pick = [filter](const QString& text) {
        filter->setCurrentIndex(filter->findText(text));
        processEvents(20);
    };
    QCOMPARE(tags(), (QStringList{"Loose:", "Plan:Work"}));
    pick(QStringLiteral("Work"));
    // Filtered to one folder, no row shows a tag, because every row is in that folder.
    QCOMPARE(tags(), QStringList{"Plan:"});
    pick(QStringLiteral("Unassigned"));
    QCOMPARE(tags(), QStringList{"Loose:"});

    // Renamed in another place: the shown rows take the new name at once.
    pick(QStringLiteral("All folders"));
    QVERIFY(fixture.folders().renameFolder(work.id, QStringLiteral("Projects"), &error));
    // The rename went through a separate service, so the window is told to read the folders again.
    window.refreshFolders();
    QCOMPARE(tags(), (QStringList{"Loose:", "Plan:Projects"}));

    pick(QStringLiteral("Projects"));
    search->setText(QStringLiteral("weekly"));
    QVERIFY(waitForSearch(window));
    // Search ignores the folder filter, so both notes show and Plan's tag comes back.
    QCOMPARE(tags(), (QStringList{"Loose:", "Plan:Projects"}));
    search->clear();
    QVERIFY(waitForSearch(window));
    // With the search cleared, the Projects filter applies again and hides the tag.
    QCOMPARE(tags(), QStringList{"Plan:"});

    QVERIFY(clickButton(&window, QStringLiteral("Delete Folder")));
    processEvents(20);
    // Deleting the filtered folder sends the filter back to all folders, and Plan keeps no tag.
    QCOMPARE(filter->currentText(), QStringLiteral("All folders"));
    QCOMPARE(tags(), (QStringList{"Loose:", "Plan:"}));
}

void AppearanceTest::emptyListsSayWhatToDo() {
    WindowFixture fixture;
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* list = findNamed<QListView>(&window, QStringLiteral("Note list"));
    // The hint is a child of the list view itself.
    auto* hint = list->findChild<ui::windows::EmptyListHint*>();
    QVERIFY(hint != nullptr);
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(hint->text(), QStringLiteral("No notes yet: New Note (Ctrl+N)"));

    // Index 3 of the view combo is the trash, whose hint says so.
    findNamed<QComboBox>(&window, QStringLiteral("Note view"))->setCurrentIndex(3);
    processEvents(20);
    QCOMPARE(hint->text(), QStringLiteral("Trash is empty"));

    findNamed<QLineEdit>(&window, QStringLiteral("Search notes"))->setText(QStringLiteral("kale"));
    processEvents(20);
    // A search with no results quotes the searched text in curly quotes.
    QCOMPARE(hint->text(), QStringLiteral("No matches for \u201ckale\u201d"));
}

QTEST_MAIN(AppearanceTest)
#include "tst_appearance.moc"
