/*
 * Qt tests for the static helpers of DocumentCodec: checklist marks at the start of a line,
 * removal of forced text colours from style attributes, plain text to HTML and back, normalising
 * stored HTML, and dropping formats the editor implies. Each _data slot adds rows that QTest feeds
 * one by one to the slot of the same name, where QFETCH reads them. So the columns must match the
 * fetched names and types. The last test runs withoutImpliedFormats first and normalizeHtml
 * second, and checks what survives that chain.
 */
#include "core/services/DocumentCodec.h"

#include <QTest>

using quillarium::core::services::DocumentCodec;

namespace {

// The open and done checklist marks. A checklist line starts with one of these single characters,
// and toggling swaps one for the other.
const QString kOpen = QString(QChar(0x2610));
const QString kDone = QString(QChar(0x2611));

} // namespace

class DocumentCodecTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void checklistLines_data();
    void checklistLines();
    void togglePrefix_data();
    void togglePrefix();
    void toggleNeverRemovesTheMark();
    void stripColors_data();
    void stripColors();
    void plainTextRoundTrip_data();
    void plainTextRoundTrip();
    void emptyBodyHasEmptyPlainText();
    void normalizedHtmlKeepsTextAndFormatting();
    void impliedFormatsRemoved_data();
    void impliedFormatsRemoved();
    void storedBodyCarriesNoEditorFont();
};

void DocumentCodecTest::checklistLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("expected");
    // Only a mark in the very first position counts. A leading blank or a mark later in the line
    // gives false, while a mark alone with nothing after it is still a checklist line.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("plain text") << QStringLiteral("buy milk") << false;
    QTest::newRow("open item") << kOpen + QStringLiteral(" buy milk") << true;
    QTest::newRow("done item") << kDone + QStringLiteral(" buy milk") << true;
    QTest::newRow("mark alone") << kOpen << true;
    QTest::newRow("blank before mark")
        << QStringLiteral(" ") + kOpen + QStringLiteral(" x") << false;
    QTest::newRow("mark later in line") << QStringLiteral("x ") + kDone << false;
}

void DocumentCodecTest::checklistLines() {
    QFETCH(QString, line);
    QFETCH(bool, expected);
    QCOMPARE(DocumentCodec::isChecklistLine(line), expected);
}

void DocumentCodecTest::togglePrefix_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    // An unmarked line, the empty one included, gains the open mark and one blank in front. A
    // marked line has only its first character swapped.
    QTest::newRow("empty") << QString() << kOpen + QStringLiteral(" ");
    QTest::newRow("unmarked") << QStringLiteral("buy milk") << kOpen + QStringLiteral(" buy milk");
    QTest::newRow("open to done") << kOpen + QStringLiteral(" buy milk")
                                  << kDone + QStringLiteral(" buy milk");
    QTest::newRow("done to open") << kDone + QStringLiteral(" buy milk")
                                  << kOpen + QStringLiteral(" buy milk");
    // Only the mark is swapped; what follows it stays exactly as it was.
    QTest::newRow("no blank after mark")
        << kOpen + QStringLiteral("x") << kDone + QStringLiteral("x");
    QTest::newRow("mark alone") << kDone << kOpen;
    // The leading blank makes this line unmarked, so the open mark and a blank are put before the
    // whole line. That leaves two blanks between the new mark and the old one.
    QTest::newRow("leading blank is text")
        << QStringLiteral(" ") + kOpen << kOpen + QStringLiteral("  ") + kOpen;
}

void DocumentCodecTest::togglePrefix() {
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(DocumentCodec::toggleChecklistPrefix(line), expected);
}

// Toggling four times from plain text gives open, done, open, done. Once a mark is added, repeated
// toggles only alternate between the two marks and never give back the unmarked line.
void DocumentCodecTest::toggleNeverRemovesTheMark() {
    QString line = QStringLiteral("buy milk");
    const QStringList expected = {
        kOpen + QStringLiteral(" buy milk"), kDone + QStringLiteral(" buy milk"),
        kOpen + QStringLiteral(" buy milk"), kDone + QStringLiteral(" buy milk")};
    for (const QString& next : expected) {
        line = DocumentCodec::toggleChecklistPrefix(line);
        QCOMPARE(line, next);
    }
}

// Only a lower-case color property inside a double-quoted style attribute is removed, with its
// semicolon when one follows. The blank after that semicolon survives, so the first row keeps
// style=" font-weight:600;". Hyphenated properties such as background-color and border-color, the
// font element's color attribute, single-quoted styles and upper-case COLOR are all left as they
// are.
void DocumentCodecTest::stripColors_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("colour before other property")
        << QStringLiteral(R"(<span style="color:#ff0000; font-weight:600;">x</span>)")
        << QStringLiteral(R"(<span style=" font-weight:600;">x</span>)");
    // Blanks around the equals sign are still matched, and the rewritten attribute loses them:
    // style = "color: red" becomes style="".
    QTest::newRow("blanks around equals, colour only")
        << QStringLiteral(R"(<p style = "color: red">x</p>)")
        << QStringLiteral(R"(<p style="">x</p>)");
    QTest::newRow("colour last without semicolon")
        << QStringLiteral(R"h(<span style="font-style:italic; color:rgb(1,2,3)">x</span>)h")
        << QStringLiteral(R"(<span style="font-style:italic; ">x</span>)");
    QTest::newRow("background colour stays")
        << QStringLiteral(R"(<span style="background-color:#ffff00;">x</span>)")
        << QStringLiteral(R"(<span style="background-color:#ffff00;">x</span>)");
    QTest::newRow("hyphenated colours stay, plain colour goes")
        << QStringLiteral(R"(<td style="border-color:red;color:blue;">x</td>)")
        << QStringLiteral(R"(<td style="border-color:red;">x</td>)");
    // Every style attribute in the input is rewritten, not only the first one found.
    QTest::newRow("every attribute of the document")
        << QStringLiteral(R"(<p style="color:red;">a</p><p style="margin:0; color: #000;">b</p>)")
        << QStringLiteral(R"(<p style="">a</p><p style="margin:0; ">b</p>)");
    // Text that reads like a colour declaration but sits outside any style attribute is not
    // touched.
    QTest::newRow("no style attribute") << QStringLiteral(R"(<p>color: red; <b>bold</b></p>)")
                                        << QStringLiteral(R"(<p>color: red; <b>bold</b></p>)");
    QTest::newRow("font colour attribute stays")
        << QStringLiteral(R"(<font color="#ff0000">x</font>)")
        << QStringLiteral(R"(<font color="#ff0000">x</font>)");
    QTest::newRow("single-quoted style stays")
        << QStringLiteral(R"(<span style='color:red'>x</span>)")
        << QStringLiteral(R"(<span style='color:red'>x</span>)");
    QTest::newRow("upper-case property stays")
        << QStringLiteral(R"(<span style="COLOR:red">x</span>)")
        << QStringLiteral(R"(<span style="COLOR:red">x</span>)");
    QTest::newRow("empty") << QString() << QString();
}

void DocumentCodecTest::stripColors() {
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(DocumentCodec::stripForcedTextColors(html), expected);
}

void DocumentCodecTest::plainTextRoundTrip_data() {
    QTest::addColumn<QString>("text");
    // Each row must come back unchanged through plainTextFromHtml(htmlFromPlainText(text)). That
    // covers an empty line between others, characters that need escaping in HTML, non-ASCII text
    // with both marks, and runs of blanks and a tab.
    QTest::newRow("line breaks") << QStringLiteral("first line\nsecond line\n\nfourth line");
    QTest::newRow("markup characters")
        << QStringLiteral("a < b && c > d \"quoted\" <b>not bold</b>");
    QTest::newRow("non-ASCII and checklist")
        << kOpen + QStringLiteral(" Grüße\n") + kDone + QStringLiteral(" naïve café ✓");
    QTest::newRow("inner blanks") << QStringLiteral("a    b\tc");
}

void DocumentCodecTest::plainTextRoundTrip() {
    QFETCH(QString, text);
    QCOMPARE(DocumentCodec::plainTextFromHtml(DocumentCodec::htmlFromPlainText(text)), text);
}

// Even empty text yields HTML with a body element, and reading that back gives empty text rather
// than a stray line break.
void DocumentCodecTest::emptyBodyHasEmptyPlainText() {
    const QString html = DocumentCodec::htmlFromPlainText(QString());
    QVERIFY(html.contains(QStringLiteral("<body")));
    const QString text = DocumentCodec::plainTextFromHtml(html);
    QVERIFY(text.isEmpty());
}

// normalizeHtml yields a full Qt rich-text document, starting with the DOCTYPE line, in which <b>
// is written as font-weight:700. Read back, each paragraph becomes a line joined by a newline.
void DocumentCodecTest::normalizedHtmlKeepsTextAndFormatting() {
    const QString html =
        DocumentCodec::normalizeHtml(QStringLiteral("<p>Hello <b>bold</b> world</p><p>second</p>"));
    QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE HTML")));
    QVERIFY(html.contains(QStringLiteral("font-weight:700")));
    QCOMPARE(DocumentCodec::plainTextFromHtml(html), QStringLiteral("Hello bold world\nsecond"));
    // Saving a stored body again must not change it.
    QCOMPARE(DocumentCodec::normalizeHtml(html), html);
}

// The body's font-family, font-size, font-weight and font-style declarations are cut, but the
// blanks before them stay, so five blanks precede background-color in the result. A heading,
// lower-case h2 or upper-case H1 here, gets font-weight:400 put first in its style, or a new style
// attribute when it had none. Other elements, including a span whose text reads h2, are left
// alone.
void DocumentCodecTest::impliedFormatsRemoved_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("body font")
        << R"(<body style=" font-family:'Sans'; font-size:9pt; font-weight:400; font-style:normal; background-color:#fff;"><p>x</p></body>)"
        << R"(<body style="     background-color:#fff;"><p>x</p></body>)";
    QTest::newRow("heading with style")
        << R"(<h2 style=" margin-top:16px;">a</h2>)"
        << R"(<h2 style="font-weight:400;  margin-top:16px;">a</h2>)";
    QTest::newRow("heading without style")
        << "<H1 align=\"center\">a</H1>"
        << "<H1 align=\"center\" style=\"font-weight:400; \">a</H1>";
    QTest::newRow("other elements") << R"(<p style="font-family:'X';"><hr/><span>h2</span></p>)"
                                    << R"(<p style="font-family:'X';"><hr/><span>h2</span></p>)";
}

void DocumentCodecTest::impliedFormatsRemoved() {
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(DocumentCodec::withoutImpliedFormats(html), expected);
}

// An editor's HTML with its font on the body is stored without that font on
// the text, and a heading without Qt's bold.
void DocumentCodecTest::storedBodyCarriesNoEditorFont() {
    const QString editorHtml = QStringLiteral(
        "<html><body style=\" font-family:'monospace'; font-size:12pt; font-weight:400;\">"
        "<h2><span style=\" font-size:15pt;\">Plan</span></h2><p>text <b>bold</b></p>"
        "</body></html>");
    // withoutImpliedFormats runs first, so normalizeHtml never sees the body font that it could
    // carry onto the text. Each QVERIFY2 prints the whole stored HTML when its check fails.
    const QString stored =
        DocumentCodec::normalizeHtml(DocumentCodec::withoutImpliedFormats(editorHtml));
    QVERIFY2(!stored.contains(QStringLiteral("monospace")), qPrintable(stored));
    QVERIFY2(!stored.contains(QStringLiteral("12pt")), qPrintable(stored));
    QVERIFY2(stored.contains(QStringLiteral("<span style=\" font-size:15pt;\">Plan</span>")),
             qPrintable(stored));
    QVERIFY2(stored.contains(QStringLiteral("font-weight:700;\">bold")), qPrintable(stored));
}

// QTEST_MAIN supplies main() for this test object. The .moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(DocumentCodecTest)
#include "tst_document_codec.moc"
