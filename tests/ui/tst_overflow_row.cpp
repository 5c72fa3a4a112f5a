// Rows of controls on one line: what does not fit waits in the "»" menu and
// still works from there; the window's rows at its smallest and at a 4K size.
#include "support/WindowFixture.h"
#include "ui/windows/MainWindow.h"
#include "ui/windows/OverflowToolRow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>

using namespace quillarium;
using namespace quillarium::tests;
using ui::windows::MainWindow;
using ui::windows::OverflowToolRow;

namespace {

// The entries of the row's "»" menu as it opens, by text (without the
// shortcut column).
QHash<QString, QAction*> openMenu(OverflowToolRow* row) {
    QMenu* menu = row->overflowButton()->menu();
    Q_EMIT menu->aboutToShow();
    QHash<QString, QAction*> entries;
    for (QAction* action : menu->actions())
        entries.insert(action->text().section(QLatin1Char('\t'), 0, 0), action);
    return entries;
}

QStringList entryTexts(OverflowToolRow* row) {
    QStringList texts;
    for (QAction* action : row->overflowButton()->menu()->actions())
        texts << action->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

// Every shown child of `row` lies inside it, on one line.
bool oneLine(QWidget* row, QString* why) {
    for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible())
            continue;
        if (!row->rect().contains(child->geometry())) {
            *why = child->accessibleName() + QLatin1Char('/') + child->objectName() +
                   QStringLiteral(" outside the row");
            return false;
        }
    }
    return true;
}

OverflowToolRow* row(MainWindow& window, const char* name) {
    return window.findChild<OverflowToolRow*>(QString::fromLatin1(name));
}

// A row of fixed-width buttons in a plain window.
struct SmallRow {
    QWidget window;
    OverflowToolRow* row = new OverflowToolRow(&window);
    QPushButton* make(const QString& text, int importance) {
        auto* button = new QPushButton(text);
        button->setFixedWidth(60);
        row->addControl(button, importance);
        return button;
    }
    void resize(int width) {
        row->setGeometry(0, 0, width, row->sizeHint().height());
        processEvents();
    }
};

} // namespace

class OverflowRowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leastImportantMoveFirstAndComeBack();
    void menuEntriesActOnTheirControls();
    void ownerVisibilityIsKept();
    void controlsAfterTheStretchSitAtTheRightEnd();
    void minorControlsMakeWayForTheField();
    void rowsTakeOneLineAtTheSmallestWindow();
    void formattingWorksFromTheMenu();
    void nothingStretchesOnA4KScreen();
};

void OverflowRowTest::leastImportantMoveFirstAndComeBack() {
    SmallRow r;
    QPushButton* a = r.make(QStringLiteral("A"), 90);
    QPushButton* b = r.make(QStringLiteral("B"), 10);
    QPushButton* c = r.make(QStringLiteral("C"), 50);
    QPushButton* d = r.make(QStringLiteral("D"), 10);
    auto* search = new QLineEdit;
    search->setMinimumWidth(80);
    search->setMaximumWidth(200);
    r.row->addStretchingControl(search);
    r.window.show();

    // Everything fits: no menu button; the field takes the spare room up to its maximum.
    r.resize(1000);
    QVERIFY(r.row->overflowedControls().isEmpty());
    QVERIFY(!r.row->overflowButton()->isVisible());
    QCOMPARE(search->width(), 200);
    QVERIFY(a->x() < b->x() && b->x() < c->x() && c->x() < d->x() && d->x() < search->x());

    // Narrower: the least important go first, the later of equals before the earlier.
    // Room for the shown ones (60 px and a 4 px gap each), the field and the "»".
    const int more = r.row->overflowButton()->sizeHint().width() + 4;
    r.resize(4 * 64 + 80);
    QVERIFY(r.row->overflowedControls().isEmpty());
    r.resize(4 * 64 + 80 - 1);
    QCOMPARE(r.row->overflowedControls(), QList<QWidget*>{d});
    r.resize(3 * 64 + 80 + more);
    QCOMPARE(r.row->overflowedControls(), QList<QWidget*>{d});
    r.resize(3 * 64 + 80 + more - 1);
    QCOMPARE(r.row->overflowedControls(), (QList<QWidget*>{b, d}));
    QVERIFY(r.row->overflowButton()->isVisible());
    QVERIFY(!b->isVisible() && !d->isVisible() && a->isVisible() && c->isVisible());
    QCOMPARE(r.row->overflowButton()->mapTo(r.row, QPoint(r.row->overflowButton()->width(), 0)).x(),
             r.row->width());
    QString why;
    QVERIFY2(oneLine(r.row, &why), qPrintable(why));
    // The field never leaves.
    r.resize(100);
    QVERIFY(search->isVisible());
    QCOMPARE(r.row->overflowedControls(), (QList<QWidget*>{a, b, c, d}));

    // Wide again: all back in their order, still the same widgets.
    r.resize(1000);
    QVERIFY(r.row->overflowedControls().isEmpty());
    QVERIFY(a->isVisible() && b->isVisible() && c->isVisible() && d->isVisible());
    QCOMPARE(b->parentWidget(), r.row);
    QCOMPARE(r.row->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly),
             (QList<QPushButton*>{a, b, c, d}));
    QVERIFY(a->x() < b->x() && b->x() < c->x() && c->x() < d->x());
}

void OverflowRowTest::menuEntriesActOnTheirControls() {
    SmallRow r;
    r.make(QStringLiteral("Keep"), 90);
    QPushButton* plain = r.make(QStringLiteral("Export…"), 10);
    QSignalSpy clicks(plain, &QPushButton::clicked);
    auto* check = new QCheckBox(QStringLiteral("Monitor"));
    check->setAccessibleName(QStringLiteral("Monitor clipboard"));
    r.row->addControl(check, 10);
    auto* label = new QLabel(QStringLiteral("Folder:"));
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("All folders"), QStringLiteral("Work")});
    r.row->addLabel(label);
    r.row->addControl(combo, 10);
    QSignalSpy activated(combo, &QComboBox::activated);
    auto* letter = new QToolButton;
    letter->setText(QStringLiteral("B"));
    letter->setToolTip(QStringLiteral("Bold (Ctrl+B)"));
    letter->setCheckable(true);
    r.row->addControl(letter, 10);
    auto* lockMenu = new QMenu(&r.window);
    QAction* lockNow = lockMenu->addAction(QStringLiteral("Lock Now"));
    auto* lock = new QToolButton;
    lock->setText(QStringLiteral("Lock"));
    lock->setMenu(lockMenu);
    r.row->addControl(lock, 10);
    r.window.show();
    r.resize(120);
    QVERIFY(!label->isVisible());

    QHash<QString, QAction*> entries = openMenu(r.row);
    // In row order, each named as the user knows it.
    QCOMPARE(
        entryTexts(r.row),
        (QStringList{QStringLiteral("Export…"), QStringLiteral("Monitor clipboard"),
                     QStringLiteral("Folder"), QStringLiteral("Bold"), QStringLiteral("Lock")}));
    QVERIFY(entries.value(QStringLiteral("Bold"))->text().endsWith(QStringLiteral("\tCtrl+B")));

    entries.value(QStringLiteral("Export…"))->trigger();
    QCOMPARE(clicks.size(), 1);
    QVERIFY(entries.value(QStringLiteral("Monitor clipboard"))->isCheckable());
    entries.value(QStringLiteral("Monitor clipboard"))->trigger();
    QVERIFY(check->isChecked());
    entries.value(QStringLiteral("Bold"))->trigger();
    QVERIFY(letter->isChecked());
    // The entries show the controls' state when the menu opens again.
    entries = openMenu(r.row);
    QVERIFY(entries.value(QStringLiteral("Monitor clipboard"))->isChecked());
    QVERIFY(entries.value(QStringLiteral("Bold"))->isChecked());
    // A disabled control's entry is disabled.
    plain->setEnabled(false);
    entries = openMenu(r.row);
    QVERIFY(!entries.value(QStringLiteral("Export…"))->isEnabled());

    // A selector becomes a submenu of its items, the current one checked.
    QMenu* folders = entries.value(QStringLiteral("Folder"))->menu();
    QVERIFY(folders != nullptr);
    QCOMPARE(folders->actions().size(), 2);
    QVERIFY(folders->actions().at(0)->isChecked());
    folders->actions().at(1)->trigger();
    QCOMPARE(combo->currentText(), QStringLiteral("Work"));
    QCOMPARE(activated.size(), 1);

    // A button with a menu brings its entries.
    QMenu* lockEntries = entries.value(QStringLiteral("Lock"))->menu();
    QVERIFY(lockEntries != nullptr);
    QCOMPARE(lockEntries->actions(), QList<QAction*>{lockNow});
}

void OverflowRowTest::ownerVisibilityIsKept() {
    SmallRow r;
    QPushButton* first = r.make(QStringLiteral("First"), 90);
    QPushButton* kept = r.make(QStringLiteral("Kept"), 90);
    QSizePolicy policy = kept->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    kept->setSizePolicy(policy);
    QPushButton* after = r.make(QStringLiteral("After"), 90);
    QPushButton* spare = r.make(QStringLiteral("Spare"), 10);
    r.window.show();
    r.resize(1000);

    // Hidden by its owner with its size kept: the control after it stays put.
    const QRect afterPlace = after->geometry();
    kept->hide();
    processEvents();
    QCOMPARE(after->geometry(), afterPlace);
    // Hidden without: the others close up, and it has no menu entry.
    kept->show();
    first->hide();
    processEvents();
    QVERIFY(kept->x() < afterPlace.x() - 32);
    first->show();
    processEvents();

    // Hidden by its owner while in the menu, it stays hidden when room returns.
    r.resize(3 * 64 + r.row->overflowButton()->sizeHint().width());
    QCOMPARE(r.row->overflowedControls(), QList<QWidget*>{spare});
    spare->hide();
    processEvents();
    QVERIFY(!entryTexts(r.row).contains(QStringLiteral("Spare")));
    openMenu(r.row);
    QVERIFY(entryTexts(r.row).isEmpty());
    r.resize(1000);
    QVERIFY(!spare->isVisible());
    QVERIFY(spare->isHidden());
    spare->show();
    processEvents();
    QVERIFY(spare->isVisible());
}

void OverflowRowTest::controlsAfterTheStretchSitAtTheRightEnd() {
    SmallRow r;
    auto* selector = new QComboBox;
    selector->addItem(QStringLiteral("Unassigned"));
    selector->setMaximumWidth(150);
    r.row->addStretchingControl(selector);
    QPushButton* pin = r.make(QStringLiteral("Pin"), 50);
    r.row->addStretch();
    QPushButton* trash = r.make(QStringLiteral("Trash"), OverflowToolRow::Always);
    r.window.show();

    // The selector grows to its maximum, the rest of the room goes before "Trash".
    r.resize(1000);
    QCOMPARE(selector->width(), 150);
    QCOMPARE(pin->x(), 154);
    QCOMPARE(trash->geometry().right(), 999);
    // Narrow: "Trash" stays at the right end, the menu button takes Pin's place.
    const int least = selector->minimumSizeHint().width();
    r.resize(least + 64 + 32);
    QCOMPARE(r.row->overflowedControls(), QList<QWidget*>{pin});
    QVERIFY(trash->isVisible());
    QCOMPARE(trash->geometry().right(), r.row->width() - 1);
    QCOMPARE(r.row->overflowButton()->mapTo(r.row, QPoint(0, 0)).x(), selector->width() + 4);
}

void OverflowRowTest::minorControlsMakeWayForTheField() {
    SmallRow r;
    QPushButton* major = r.make(QStringLiteral("Major"), 90);
    auto* field = new QLineEdit;
    field->setMinimumWidth(80);
    field->setMaximumWidth(400);
    r.row->addStretchingControl(field, 200, 50);
    QPushButton* minor = r.make(QStringLiteral("Minor"), 10);
    r.window.show();

    r.resize(1000);
    QVERIFY(r.row->overflowedControls().isEmpty());
    QCOMPARE(field->width(), 400);
    // Everything would fit with the field at its least width; the minor
    // control leaves so that the field keeps a comfortable one.
    r.resize(60 + 4 + 80 + 4 + 60 + 20);
    QCOMPARE(r.row->overflowedControls(), QList<QWidget*>{minor});
    QVERIFY(field->width() > 100);
    // A major control stays even when the field is short of comfort.
    r.resize(60 + 4 + 80 + 4 + r.row->overflowButton()->sizeHint().width());
    QCOMPARE(r.row->overflowedControls(), QList<QWidget*>{minor});
    QVERIFY(major->isVisible());
    QCOMPARE(field->width(), 80);
}

void OverflowRowTest::rowsTakeOneLineAtTheSmallestWindow() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    QVERIFY2(fixture.notes().createNote(&error), qPrintable(error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    window.resize(640, 400);
    processEvents(20);
    for (const char* name : {"topBar", "formatToolbar", "actionRow"}) {
        auto* row = window.findChild<OverflowToolRow*>(QString::fromLatin1(name));
        QVERIFY2(row != nullptr, name);
        QString why;
        QVERIFY2(oneLine(row, &why), qPrintable(why));
        QVERIFY2(row->height() <= row->sizeHint().height(), name);
        // What does not fit is in the menu, and only that.
        if (row->overflowButton()->isVisible()) {
            QVERIFY2(row->overflowButton()->visibleRegion().boundingRect().size() ==
                         row->overflowButton()->sizeHint(),
                     name);
            openMenu(row);
            QCOMPARE(entryTexts(row).size(), row->overflowedControls().size());
        }
    }
    QVERIFY(!row(window, "topBar")->overflowedControls().isEmpty());
    QVERIFY(!row(window, "formatToolbar")->overflowedControls().isEmpty());
    // The search field and the editor's main formatting controls stay in sight.
    for (const char* name : {"Search notes", "New note", "Note view", "B", "I", "U", "S"}) {
        QWidget* control = findWidgetNamed(&window, QString::fromUtf8(name));
        QVERIFY2(control != nullptr && control->isVisible(), name);
    }
}

void OverflowRowTest::formattingWorksFromTheMenu() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    QVERIFY2(fixture.notes().createNote(&error), qPrintable(error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    window.resize(640, 400);
    processEvents(20);
    auto* row = window.findChild<OverflowToolRow*>(QStringLiteral("formatToolbar"));
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    QVERIFY(row->overflowedControls().contains(findWidgetNamed(&window, QStringLiteral("Undo"))));

    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("first line"));
    processEvents();

    // The alignment buttons are among the first to leave the row; their
    // entries say what they do.
    QHash<QString, QAction*> entries = openMenu(row);
    QAction* centre = entries.value(QStringLiteral("Align Center"));
    QVERIFY(centre != nullptr && !centre->isChecked());
    centre->trigger();
    processEvents();
    QCOMPARE(editor->alignment(), Qt::AlignHCenter);
    QVERIFY(openMenu(row).value(QStringLiteral("Align Center"))->isChecked());

    // Undo from the menu takes it back.
    QAction* undo = openMenu(row).value(QStringLiteral("Undo"));
    QVERIFY(undo != nullptr && undo->isEnabled());
    undo->trigger();
    processEvents();
    QVERIFY(editor->alignment() != Qt::AlignHCenter);
    QCOMPARE(editor->toPlainText(), QStringLiteral("first line"));
}

void OverflowRowTest::nothingStretchesOnA4KScreen() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    QVERIFY2(fixture.notes().createNote(&error), qPrintable(error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    window.resize(3840, 2160);
    processEvents(20);
    QCOMPARE(window.width(), 3840);
    for (const char* name : {"topBar", "formatToolbar", "actionRow"}) {
        auto* row = window.findChild<OverflowToolRow*>(QString::fromLatin1(name));
        QVERIFY(row->overflowedControls().isEmpty());
        QVERIFY(!row->overflowButton()->isVisible());
        QVERIFY(row->height() <= row->sizeHint().height());
        for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible())
                continue;
            const QString what =
                child->accessibleName() + QLatin1Char('/') + child->property("text").toString();
            QVERIFY2(child->width() <= std::max(child->sizeHint().width(), 420), qPrintable(what));
        }
    }
}

QTEST_MAIN(OverflowRowTest)
#include "tst_overflow_row.moc"
