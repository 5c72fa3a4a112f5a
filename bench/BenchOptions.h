#pragma once

#include <QString>

namespace quillarium::bench {

// What both benchmark programs take from their command line beside Google
// Benchmark's own options.
struct BenchOptions {
    QString corpusPath;       // --corpus=PATH; the cached default corpus otherwise
    bool diagnostics = false; // --diagnostics
    bool color = false;       // colours only on a terminal, unless turned off
};

// Takes --corpus= and --diagnostics out of the arguments and hands the rest to
// Google Benchmark, with ten repetitions reported as aggregates unless the
// caller chose otherwise. False when Google Benchmark refuses an argument.
bool initializeBenchmark(int argc, char** argv, BenchOptions* options);

// Makes sure the corpus file exists, writing it (with progress on stderr) the
// first time; false with a message on stderr when it cannot.
bool ensureCorpus(const QString& path);

} // namespace quillarium::bench
