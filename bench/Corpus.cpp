/*
 * Generates the deterministic benchmark corpus and writes it into a SQLite database through the
 * note repository. After construction, one BenchRandom feeds every choice, so the order of calls
 * in nextNote, nextClipboardText and nextSourceApp fixes the whole output. writeDatabase draws all
 * notes first, then pairs of clipboard text and source app. The vocabulary comes from a separately
 * seeded stream and is ranked by length. The constructor precomputes cumulative Zipf weights over
 * those ranks, and sampleRank turns a uniform draw into a rank through them.
 */
#include "Corpus.h"

#include "database/SQLiteNoteRepository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quillarium::bench {

namespace {

constexpr const char* kOnsets[] = {"b",  "c",  "d",  "f",  "g",  "h",  "j",  "k", "l",  "m",
                                   "n",  "p",  "r",  "s",  "t",  "v",  "w",  "z", "br", "ch",
                                   "dr", "gl", "pr", "st", "th", "tr", "sh", ""};
constexpr const char* kVowels[] = {"a", "e", "i", "o", "u", "ai", "ea", "ou", "ie"};
constexpr const char* kCodas[] = {"", "", "", "n", "r", "s", "l", "m", "t", "nd", "rk"};
constexpr const char* kSourceApps[] = {
    "firefox.exe", "code.exe", "WINWORD.EXE", "explorer.exe", "WindowsTerminal.exe", ""};

// Zipf exponent; 1.0 is the classic value for natural-language word frequencies.
constexpr double kZipfExponent = 1.0;

// Picks uniformly over the array's N entries, with N taken from the array type.
template <typename T, std::size_t N>
const char* pick(BenchRandom& random, const T (&items)[N]) {
    return items[random.below(N)];
}

QString capitalised(QString text) {
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

// Stable sorting by length keeps words of equal length in generation order, so the ranking is the
// same for a given seed.
QStringList makeVocabulary(std::uint64_t seed) {
    // A stream of its own, so the vocabulary does not depend on anything sampled later.
    BenchRandom random(seed ^ 0x766f636162756c61ULL);
    QStringList words;
    QSet<QString> seen;
    words.reserve(Corpus::kVocabularySize);
    seen.reserve(Corpus::kVocabularySize);
    while (words.size() < Corpus::kVocabularySize) {
        const std::uint64_t roll = random.below(100);
        // Syllable counts: rolls 0–14 give 1 (15%), 15–54 give 2 (40%), 55–84 give 3 (30%) and
        // 85–99 give 4 (15%).
        const int syllables = roll < 15 ? 1 : roll < 55 ? 2 : roll < 85 ? 3 : 4;
        QString word;
        for (int i = 0; i < syllables; ++i) {
            word += QLatin1String(pick(random, kOnsets));
            word += QLatin1String(pick(random, kVowels));
            word += QLatin1String(pick(random, kCodas));
        }
        // An empty onset and coda can make a one-letter word such as "a", which is dropped.
        // Duplicates are redrawn, so the loop ends only with kVocabularySize distinct words.
        if (word.size() < 2 || seen.contains(word)) {
            continue;
        }
        seen.insert(word);
        words.append(word);
    }
    // Frequent words are short, as in real language.
    std::stable_sort(words.begin(), words.end(),
                     [](const QString& a, const QString& b) { return a.size() < b.size(); });
    return words;
}

} // namespace

Corpus::Corpus(std::uint64_t seed)
    : m_random(seed)
    , m_words(makeVocabulary(seed)) {
    // m_cumulative[r] is the sum of 1/k for k = 1..r+1, which is 1, 1.5 and 1.833 for the first
    // three ranks, so rank 0 is drawn about twice as often as rank 1.
    m_cumulative.reserve(m_words.size());
    double total = 0.0;
    for (qsizetype rank = 0; rank < m_words.size(); ++rank) {
        total += 1.0 / std::pow(static_cast<double>(rank + 1), kZipfExponent);
        m_cumulative.push_back(total);
    }
}

int Corpus::sampleRank() {
    // target is uniform in [0, total). upper_bound picks the first rank whose cumulative weight
    // exceeds it; for example, target 1.2 lies between 1 and 1.5 and selects rank 1.
    const double target = m_random.unit() * m_cumulative.back();
    const auto found = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), target);
    const auto rank = std::distance(m_cumulative.begin(), found);
    // The clamp keeps the rank inside the vocabulary should target round up to the last total.
    return static_cast<int>(std::min<std::ptrdiff_t>(rank, m_words.size() - 1));
}

QString Corpus::sentence(int wordCount, bool capitalise) {
    QString text;
    for (int i = 0; i < wordCount; ++i) {
        if (i > 0) {
            text += QLatin1Char(' ');
        }
        text += m_words.at(sampleRank());
        // Each word except the last is followed by a comma with probability 1 in 12.
        if (i + 1 < wordCount && m_random.below(12) == 0) {
            text += QLatin1Char(',');
        }
    }
    return capitalise ? capitalised(text) : text;
}

CorpusNote Corpus::nextNote() {
    CorpusNote note;
    // The order of draws in this function (title, length, paragraphs, pinned, archived) is part of
    // the output; reordering it changes every later note and clipboard text.
    note.title = sentence(m_random.between(3, 8), true);

    // About 300 words in paragraphs of two to five sentences.
    const int targetWords = m_random.between(270, 330);
    QStringList paragraphs;
    int words = 0;
    while (words < targetWords) {
        QStringList sentences;
        const int sentenceCount = m_random.between(2, 5);
        for (int i = 0; i < sentenceCount && words < targetWords; ++i) {
            // The last sentence is cut to the words left, so the body has exactly targetWords
            // words; with 4 left, a draw of 12 becomes a 4-word sentence.
            const int length = std::min(m_random.between(6, 18), targetWords - words);
            sentences.append(sentence(length, true) + QLatin1Char('.'));
            words += length;
        }
        paragraphs.append(sentences.join(QLatin1Char(' ')));
    }

    // Stored the way the editor stores a body: the document's HTML beside its plain text.
    QTextDocument document;
    // Each line given to setPlainText becomes its own block, so every paragraph is a separate
    // block in the stored HTML.
    document.setPlainText(paragraphs.join(QLatin1Char('\n')));
    note.contentHtml = document.toHtml();
    note.plainText = document.toPlainText();

    // About 1 note in 50 is pinned and 1 in 20 archived, drawn independently.
    note.isPinned = m_random.below(50) == 0;
    note.isArchived = m_random.below(20) == 0;
    return note;
}

QString Corpus::nextClipboardText() {
    // Rolls 0–49 give a phrase of 1–4 words, 50–84 a single sentence of 5–20 words, and 85–99 two
    // to four sentences on separate lines.
    const std::uint64_t kind = m_random.below(100);
    if (kind < 50) {
        // A copied phrase or name.
        return sentence(m_random.between(1, 4), false);
    }
    if (kind < 85) {
        return sentence(m_random.between(5, 20), true) + QLatin1Char('.');
    }
    // A copied passage of a few lines.
    QStringList lines;
    const int lineCount = m_random.between(2, 4);
    for (int i = 0; i < lineCount; ++i) {
        lines.append(sentence(m_random.between(8, 24), true) + QLatin1Char('.'));
    }
    return lines.join(QLatin1Char('\n'));
}

QString Corpus::nextSourceApp() {
    return QLatin1String(pick(m_random, kSourceApps));
}

// With kVersion 1 and the default sizes, this gives "corpus-v1-20000-notes-5000-clips.db".
QString Corpus::fileName(int noteCount, int clipboardCount) {
    return QStringLiteral("corpus-v%1-%2-notes-%3-clips.db")
        .arg(kVersion)
        .arg(noteCount)
        .arg(clipboardCount);
}

bool Corpus::writeDatabase(const QString& path, int noteCount, int clipboardCount,
                           QByteArray* digest, QString* error,
                           const std::function<void(const QString&)>& progress) {
    // Leftovers of an interrupted run, the partial file and its SQLite journal, are removed first
    // so that the repository starts on a new file.
    const QString partial = path + QStringLiteral(".partial");
    for (const QString& stale : {partial, partial + QStringLiteral("-journal")}) {
        if (QFileInfo::exists(stale) && !QFile::remove(stale)) {
            *error = QStringLiteral("Cannot remove '%1'.").arg(stale);
            return false;
        }
    }

    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A default Corpus uses kSeed, so every call with the same counts produces the same texts.
    Corpus corpus;
    {
        // The repository lives only in this block, so it is gone before the partial file is
        // renamed.
        database::SQLiteNoteRepository repository(partial);
        if (!repository.open(error)) {
            return false;
        }
        for (int i = 0; i < noteCount; ++i) {
            const CorpusNote generated = corpus.nextNote();
            // Only titles and plain text enter the hash; the HTML, which depends on
            // QTextDocument's fonts, is left out.
            hash.addData(generated.title.toUtf8());
            hash.addData(generated.plainText.toUtf8());
            core::models::Note note;
            note.title = generated.title;
            note.contentHtml = generated.contentHtml;
            note.plainText = generated.plainText;
            note.isPinned = generated.isPinned;
            note.isArchived = generated.isArchived;
            if (!repository.createNote(note, error)) {
                return false;
            }
            // Reports once every 2000 notes, for example ten messages for 20000 notes.
            if (progress && (i + 1) % 2000 == 0) {
                progress(QStringLiteral("%1 of %2 notes written").arg(i + 1).arg(noteCount));
            }
        }
        // Recording an existing text again only refreshes its row, so count rows, not calls.
        QSet<qint64> ids;
        // Runs until clipboardCount distinct ids exist, so a repeated text costs another draw and
        // also enters the hash a second time.
        while (ids.size() < clipboardCount) {
            const QString text = corpus.nextClipboardText();
            const QString sourceApp = corpus.nextSourceApp();
            hash.addData(text.toUtf8());
            const auto entry =
                repository.recordClipboardEntry(text, sourceApp, kRetentionDays, error);
            if (!entry) {
                return false;
            }
            ids.insert(entry->id);
        }
        if (progress) {
            progress(QStringLiteral("%1 clipboard entries written").arg(clipboardCount));
        }
    }

    // QFile::rename does not overwrite, so an existing target is removed first. Any failure here
    // leaves the partial file behind for the next run to clear.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        *error = QStringLiteral("Cannot replace '%1'.").arg(path);
        return false;
    }
    if (!QFile::rename(partial, path)) {
        *error = QStringLiteral("Cannot rename '%1' to '%2'.").arg(partial, path);
        return false;
    }
    if (digest != nullptr) {
        *digest = hash.result().toHex();
    }
    return true;
}

bool Corpus::ensureDatabase(const QString& path, QString* error,
                            const std::function<void(const QString&)>& progress) {
    if (QFileInfo::exists(path)) {
        return true;
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("Cannot create the folder of '%1'.").arg(path);
        return false;
    }
    return writeDatabase(path, kNoteCount, kClipboardCount, nullptr, error, progress);
}

} // namespace quillarium::bench
