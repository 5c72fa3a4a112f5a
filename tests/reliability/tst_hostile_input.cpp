// A megabyte of hostile text through the converters a file or a stored body
// reaches: deep nesting, unbalanced markup and long runs of the characters the
// Markdown and HTML readers look for. A reader that backtracks or rescans
// takes minutes on such text; each conversion must stay within a bound. Where
// the rich-text document itself has a lot to build (a hundred thousand list
// items, links or lines of code) and needs longer, the time must at least grow
// in step with the text: four times the text, not much more than four times
// the time.
//
// A sanitizer build runs the program's code unoptimised and every allocation
// of Qt's through an instrumented allocator, several times slower throughout;
// it checks a quarter megabyte against the same bound and the same growth.

#include "core/services/DocumentCodec.h"
#include "core/services/ImportExportService.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

using quillarium::core::services::DocumentCodec;
using quillarium::core::services::ImportExportService;

namespace {

// Generous; a quadratic conversion of a megabyte takes minutes.
constexpr qint64 BoundMs = 2000;
#if defined(__SANITIZE_ADDRESS__)
constexpr qsizetype Size = qsizetype(1) << 18;
#else
constexpr qsizetype Size = qsizetype(1) << 20;
#endif

// Linear work on four times the text takes about four times as long;
// quadratic work sixteen times.
constexpr qint64 MaxGrowth = 8;

// `unit` repeated up to `size` characters.
QString filled(const QString& unit, qsizetype size) {
    QString text = unit.repeated(size / unit.size() + 1);
    text.truncate(size);
    return text;
}

qint64 timed(const std::function<void(const QString&)>& conversion, const QString& text) {
    QElapsedTimer timer;
    timer.start();
    conversion(text);
    return timer.elapsed();
}

// The shortest of a few timings: what the conversion itself costs, without
// the pauses a busy machine adds to any one of them.
qint64 shortestOf(int times, const std::function<void(const QString&)>& conversion,
                  const QString& text) {
    qint64 shortest = timed(conversion, text);
    for (int i = 1; i < times; ++i)
        shortest = qMin(shortest, timed(conversion, text));
    return shortest;
}

// Whether `conversion`, which took `elapsed` ms on `large`, keeps pace: within
// the bound, or else growing in step with the text, timed against a quarter of
// it (made by `quarter`, only when needed). Where it seems not to, both are
// timed again and the shortest times compared, so that the pauses of a busy
// machine do not pass for slow work.
bool keepsPace(const char* name, qint64 elapsed,
               const std::function<void(const QString&)>& conversion, const QString& large,
               const std::function<QString()>& quarter, QString* why) {
    if (elapsed <= BoundMs) {
        return true;
    }
    const QString quarterText = quarter();
    qint64 quarterElapsed = timed(conversion, quarterText);
    if (elapsed <= MaxGrowth * qMax<qint64>(quarterElapsed, 1)) {
        return true;
    }
    quarterElapsed = qMin(quarterElapsed, shortestOf(2, conversion, quarterText));
    elapsed = qMin(elapsed, shortestOf(2, conversion, large));
    *why = QStringLiteral("%1: %2 ms for %3 KB, %4 ms for a quarter of it")
               .arg(QLatin1String(name))
               .arg(elapsed)
               .arg(Size / 1024)
               .arg(quarterElapsed);
    return elapsed <= BoundMs || elapsed <= MaxGrowth * qMax<qint64>(quarterElapsed, 1);
}

} // namespace

class HostileInputTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void conversionsStayFast_data();
    void conversionsStayFast();
};

void HostileInputTest::conversionsStayFast_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("unit");
    struct Row {
        const char* name;
        QString prefix;
        QString unit;
    };
    const QList<Row> rows = {
        {"nested inline elements", {}, QStringLiteral("<b><i><span>")},
        {"nested blocks", {}, QStringLiteral("<div><blockquote><p>")},
        {"nested lists", {}, QStringLiteral("<ul><li>")},
        {"nested tables", {}, QStringLiteral("<table><tr><td>")},
        {"unbalanced end tags", {}, QStringLiteral("</b></td></p></ul>x")},
        {"unclosed attribute", QStringLiteral("<p title=\""), QStringLiteral("a<b>")},
        {"unclosed comment", QStringLiteral("<!--"), QStringLiteral("<b>-")},
        {"images", {}, QStringLiteral("<img src=\"x.png\">")},
        {"run of <", {}, QStringLiteral("<")},
        {"style attributes", {}, QStringLiteral("<span style=\"color: red; color:blue\">x")},
        {"open style values", {}, QStringLiteral("style=\"color:")},
        {"run of *", {}, QStringLiteral("*")},
        {"stars and words", {}, QStringLiteral("**a *b ")},
        {"run of _", {}, QStringLiteral("_")},
        {"underscores and words", {}, QStringLiteral("__a _b ")},
        {"run of backticks", {}, QStringLiteral("`")},
        {"backticks and words", {}, QStringLiteral("`a ")},
        {"unclosed code span", QStringLiteral("`"), QStringLiteral("a*b_c[d](e) ")},
        {"run of [", {}, QStringLiteral("[")},
        {"open links", {}, QStringLiteral("[a](")},
        {"unclosed link label", QStringLiteral("["), QStringLiteral("a(b)[")},
        {"links", {}, QStringLiteral("[a](b) ")},
        {"list lines", {}, QStringLiteral("- item\n")},
        {"every kind of line",
         {},
         QStringLiteral("# h\n1. item\n+ item\n\n```\n<&>\n```\ntext\n####### no\n")},
        {"unclosed fence", QStringLiteral("```\n"), QStringLiteral("<b>*a*\n")},
        {"backslash escapes", {}, QStringLiteral("\\*a\\_\\`\\[")},
        {"backtick runs", {}, QStringLiteral("`a``b```c")},
        {"growing backtick runs", {}, QStringLiteral("`a``a```a````a`````a``````a")},
        {"quote lines", {}, QStringLiteral("> a *b*\\\n>\n>> c\n")},
        {"task items", {}, QStringLiteral("- [ ] a\n- [x] `b`\n")},
        {"wide fences", {}, QStringLiteral("````\n```\n")},
        {"hard breaks", {}, QStringLiteral("a\\\n")},
        {"emphasis with blanks", {}, QStringLiteral("* a _ b ** c __ ")},
        {"one long line", {}, QStringLiteral("word ")},
    };
    for (const Row& row : rows) {
        QTest::newRow(row.name) << row.prefix << row.unit;
    }
}

void HostileInputTest::conversionsStayFast() {
    QFETCH(QString, prefix);
    QFETCH(QString, unit);
    const QString large = prefix + filled(unit, Size - prefix.size());
    const QString quarter = prefix + filled(unit, Size / 4 - prefix.size());

    QString why;
    const auto same = [](const QString& text) {
        return [text] {
            return text;
        };
    };
    const auto htmlFromMarkdown = [](const QString& text) {
        ImportExportService::htmlFromMarkdown(text);
    };
    const auto markdownFromHtml = [](const QString& text) {
        ImportExportService::markdownFromHtml(text);
    };
    const auto stripForcedTextColors = [](const QString& text) {
        DocumentCodec::stripForcedTextColors(text);
    };

    // Importing a Markdown file, and exporting the note it gives as Markdown.
    QString html;
    const qint64 importMs =
        timed([&html](const QString& text) { html = ImportExportService::htmlFromMarkdown(text); },
              large);
    QVERIFY2(keepsPace("htmlFromMarkdown", importMs, htmlFromMarkdown, large, same(quarter), &why),
             qPrintable(why));
    QVERIFY2(keepsPace(
                 "markdownFromHtml of that HTML", timed(markdownFromHtml, html), markdownFromHtml,
                 html, [&quarter] { return ImportExportService::htmlFromMarkdown(quarter); }, &why),
             qPrintable(why));

    // Exporting HTML from elsewhere as Markdown, and the colour stripping
    // every stored body goes through before it is shown.
    QVERIFY2(keepsPace("markdownFromHtml", timed(markdownFromHtml, large), markdownFromHtml, large,
                       same(quarter), &why),
             qPrintable(why));
    QVERIFY2(keepsPace("stripForcedTextColors", timed(stripForcedTextColors, large),
                       stripForcedTextColors, large, same(quarter), &why),
             qPrintable(why));
}

QTEST_MAIN(HostileInputTest)
#include "tst_hostile_input.moc"
