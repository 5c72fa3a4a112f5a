// Writes the benchmark corpus to a database file:
//   quillarium_bench_corpus [--notes N] [--clipboard N] PATH
// It prints a digest of the generated texts, which is the same on every machine.

#include "Corpus.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>

using quillarium::bench::Corpus;

// Parses the two counts and the path, writes the corpus through Corpus::writeDatabase, and returns
// 1 on bad arguments or a failed write, else 0.
int main(int argc, char** argv) {
    // QTextDocument needs a GUI application but no screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Only set when the variable is absent, so a platform named in the environment still wins
        // over offscreen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the storage benchmark corpus."));
    parser.addHelpOption();
    const QCommandLineOption notesOption(
        QStringLiteral("notes"),
        QStringLiteral("Number of notes (default %1).").arg(Corpus::kNoteCount),
        QStringLiteral("count"));
    const QCommandLineOption clipboardOption(QStringLiteral("clipboard"),
                                             QStringLiteral("Number of clipboard entries "
                                                            "(default %1).")
                                                 .arg(Corpus::kClipboardCount),
                                             QStringLiteral("count"));
    parser.addOption(notesOption);
    parser.addOption(clipboardOption);
    parser.addPositionalArgument(QStringLiteral("path"),
                                 QStringLiteral("Database file to write (replaced if present)."));
    // Handles --help and reports unknown options itself, leaving the process before the checks
    // below.
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        // showHelp does not return; it ends the process with exit code 1 when there is no path or
        // more than one.
        parser.showHelp(1);
    }
    // Returns the fallback when the option is absent and -1 for anything that is not a whole
    // number of 0 or more. For example, "--notes abc" and "--notes -5" both give -1, while
    // "--notes 0" gives 0.
    auto count = [&](const QCommandLineOption& option, int fallback) {
        if (!parser.isSet(option)) {
            return fallback;
        }
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        return ok && value >= 0 ? value : -1;
    };
    const int notes = count(notesOption, Corpus::kNoteCount);
    const int clipboard = count(clipboardOption, Corpus::kClipboardCount);
    if (notes < 0 || clipboard < 0) {
        std::fprintf(stderr, "Counts must be whole numbers of 0 or more.\n");
        return 1;
    }

    // Started after argument parsing, so the reported seconds cover only the database write.
    QElapsedTimer timer;
    timer.start();
    QByteArray digest;
    QString error;
    // Progress goes to stderr so that stdout carries only the summary line and the digest.
    const auto progress = [](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    };
    if (!Corpus::writeDatabase(positional.first(), notes, clipboard, &digest, &error, progress)) {
        std::fprintf(stderr, "Corpus not written: %s\n", qPrintable(error));
        return 1;
    }
    // The time is elapsed milliseconds over 1000.0; for example, 2345 ms prints as "2.3 s".
    std::printf("Wrote %d notes and %d clipboard entries to %s in %.1f s\ndigest %s\n", notes,
                clipboard, qPrintable(positional.first()), timer.elapsed() / 1000.0,
                digest.constData());
    return 0;
}
