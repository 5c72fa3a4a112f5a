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

qint64 timed(const std::function<void()>& conversion) {
    QElapsedTimer timer;
    timer.start();
    conversion();
    return timer.elapsed();
}

// Whether a conversion that took `elapsed` ms for the whole text keeps pace:
// within the bound, or else growing in step with the text. `quarterElapsed`
// times it on a quarter of the text, only when needed.
bool keepsPace(const char* name, qint64 elapsed, const std::function<qint64()>& quarterElapsed,
               QString* why) {
    if (elapsed <= BoundMs) {
        return true;
    }
    const qint64 quarter = quarterElapsed();
    *why = QStringLiteral("%1: %2 ms for %3 KB, %4 ms for a quarter of it")
               .arg(QLatin1String(name))
               .arg(elapsed)
               .arg(Size / 1024)
               .arg(quarter);
    return elapsed <= MaxGrowth * qMax<qint64>(quarter, 1);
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

    // Importing a Markdown file, and exporting the note it gives as Markdown.
    QString html;
    const qint64 importMs = timed([&] { html = ImportExportService::htmlFromMarkdown(large); });
    QVERIFY2(keepsPace(
                 "htmlFromMarkdown", importMs,
                 [&] { return timed([&] { ImportExportService::htmlFromMarkdown(quarter); }); },
                 &why),
             qPrintable(why));
    const qint64 exportMs = timed([&] { ImportExportService::markdownFromHtml(html); });
    QVERIFY2(keepsPace(
                 "markdownFromHtml of that HTML", exportMs,
                 [&] {
                     const QString quarterHtml = ImportExportService::htmlFromMarkdown(quarter);
                     return timed([&] { ImportExportService::markdownFromHtml(quarterHtml); });
                 },
                 &why),
             qPrintable(why));

    // Exporting HTML from elsewhere as Markdown, and the colour stripping
    // every stored body goes through before it is shown.
    const qint64 htmlMs = timed([&] { ImportExportService::markdownFromHtml(large); });
    QVERIFY2(keepsPace(
                 "markdownFromHtml", htmlMs,
                 [&] { return timed([&] { ImportExportService::markdownFromHtml(quarter); }); },
                 &why),
             qPrintable(why));
    const qint64 stripMs = timed([&] { DocumentCodec::stripForcedTextColors(large); });
    QVERIFY2(keepsPace(
                 "stripForcedTextColors", stripMs,
                 [&] { return timed([&] { DocumentCodec::stripForcedTextColors(quarter); }); },
                 &why),
             qPrintable(why));
}

QTEST_MAIN(HostileInputTest)
#include "tst_hostile_input.moc"
