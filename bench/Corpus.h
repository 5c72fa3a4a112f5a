#pragma once

#include "BenchRandom.h"
#include "CorpusNote.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace quillarium::bench {

// Deterministic test data for the storage benchmarks: a made-up vocabulary of
// syllable words, ranked so that word frequencies follow Zipf's law, and notes
// and clipboard texts sampled from it. The same seed gives the same texts on
// every machine. Generating note bodies uses QTextDocument, so a
// QGuiApplication must exist.
class Corpus {
public:
    static constexpr int kVocabularySize = 30000;
    static constexpr int kNoteCount = 20000;
    static constexpr int kClipboardCount = 5000;
    // Clipboard entries are recorded the way the program records them by default.
    static constexpr int kRetentionDays = 30;
    static constexpr std::uint64_t kSeed = 0x71756c6c61726975ULL;
    // Raised whenever the generated texts change, so cached files are not reused.
    static constexpr int kVersion = 1;

    explicit Corpus(std::uint64_t seed = kSeed);

    // The vocabulary by rank: word(0) is the most frequent; shorter words rank higher.
    const QStringList& vocabulary() const { return m_words; }
    const QString& word(int rank) const { return m_words.at(rank); }

    CorpusNote nextNote();
    QString nextClipboardText();
    QString nextSourceApp();

    // The cache file name for a corpus of this size and generator version.
    static QString fileName(int noteCount, int clipboardCount);

    // Writes a new database at `path` through SQLiteNoteRepository (createNote,
    // recordClipboardEntry). Works on `path` + ".partial" and renames it at the end,
    // so an interrupted run never leaves a file that looks complete. An existing
    // file at `path` is replaced. `digest`, when given, receives a SHA-256 over
    // the generated titles and texts (independent of fonts and timestamps).
    static bool writeDatabase(const QString& path, int noteCount, int clipboardCount,
                              QByteArray* digest, QString* error,
                              const std::function<void(const QString&)>& progress = {});

    // Returns true when `path` exists; otherwise writes it with the full sizes.
    static bool ensureDatabase(const QString& path, QString* error,
                               const std::function<void(const QString&)>& progress = {});

private:
    int sampleRank();
    QString sentence(int wordCount, bool capitalise);

    BenchRandom m_random;
    QStringList m_words;
    // Cumulative, unnormalised Zipf weights by rank.
    std::vector<double> m_cumulative;
};

} // namespace quillarium::bench
