/*
 * Turns the benchmark programs' command line into BenchOptions and an argument list for Google
 * Benchmark, then makes sure a corpus file exists. initializeBenchmark removes its own two options
 * and adds default repetitions when none were asked for. It decides on colour and then calls
 * benchmark::Initialize on what is left. ensureCorpus takes a path such as the corpusPath filled
 * in here and hands it to Corpus::ensureDatabase, which prints progress lines on stderr.
 */
#include "BenchOptions.h"

#include "Corpus.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace quillarium::bench {

namespace {

// This is a prefix match, so "--benchmark_repetitions" also finds "--benchmark_repetitions=5",
// while a full value such as "--benchmark_color=no" matches only an argument that starts with
// exactly that spelling.
bool hasFlag(const std::vector<char*>& arguments, std::string_view prefix) {
    return std::any_of(arguments.begin(), arguments.end(), [prefix](const char* argument) {
        return std::string_view(argument).substr(0, prefix.size()) == prefix;
    });
}

void printProgress(const QString& text) {
    std::fprintf(stderr, "corpus: %s\n", qPrintable(text));
}

} // namespace

bool initializeBenchmark(int argc, char** argv, BenchOptions* options) {
    // The default path is the cache folder joined with the file name of the full-size corpus. Any
    // --corpus= overrides it, and the last one given wins.
    options->corpusPath =
        QDir(QStringLiteral(QUILLARIUM_BENCH_CACHE_DIR))
            .filePath(Corpus::fileName(Corpus::kNoteCount, Corpus::kClipboardCount));
    std::vector<char*> arguments;
    const std::string_view corpusFlag = "--corpus=";
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        // argv[0], the program name, is always passed on as the first argument Google Benchmark
        // expects; only later arguments are checked for the two local options.
        if (i > 0 && argument.substr(0, corpusFlag.size()) == corpusFlag) {
            options->corpusPath = QString::fromLocal8Bit(argument.substr(corpusFlag.size()));
        } else if (i > 0 && argument == "--diagnostics") {
            options->diagnostics = true;
        } else {
            arguments.push_back(argv[i]);
        }
    }
    // These are static, so the writable buffers outlive the call. The argument vector needs char*,
    // which a string literal cannot give.
    static std::string repetitionsFlag = "--benchmark_repetitions=10";
    static std::string aggregatesFlag = "--benchmark_report_aggregates_only=true";
    // Ten repetitions are added only when the caller set none. Aggregate-only reporting is added
    // only together with them and only when neither aggregate option is present, so an explicit
    // --benchmark_repetitions=1 gets no aggregates flag.
    if (!hasFlag(arguments, "--benchmark_repetitions")) {
        arguments.push_back(repetitionsFlag.data());
        if (!hasFlag(arguments, "--benchmark_report_aggregates_only") &&
            !hasFlag(arguments, "--benchmark_display_aggregates_only")) {
            arguments.push_back(aggregatesFlag.data());
        }
    }
    options->color = isatty(fileno(stdout)) != 0 &&
                     !hasFlag(arguments, "--benchmark_color=false") &&
                     !hasFlag(arguments, "--benchmark_color=no");
    // The count is taken before the terminating null is pushed, following the argv[argc] ==
    // nullptr convention. Initialize lowers this count as it consumes its own flags.
    int benchmarkArgc = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&benchmarkArgc, arguments.data());
    // Anything Initialize left besides the program name is unrecognised, and that makes this
    // function return false.
    return !benchmark::ReportUnrecognizedArguments(benchmarkArgc, arguments.data());
}

bool ensureCorpus(const QString& path) {
    if (!QFileInfo::exists(path)) {
        // The notice appears only when the file is missing beforehand; ensureDatabase returns at
        // once when the file exists.
        std::fprintf(stderr, "corpus: writing %s (reused by later runs)\n", qPrintable(path));
    }
    QString error;
    if (!Corpus::ensureDatabase(path, &error, printProgress)) {
        std::fprintf(stderr, "Corpus not available: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

} // namespace quillarium::bench
