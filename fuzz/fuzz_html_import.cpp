// HTML from outside through the program's own paths: a note file imported as
// HTML, which limits the markup, converts it through the document codec and
// stores the note; the stored body then shown (its forced colours stripped)
// and exported as Markdown; and the codec on the raw text. (Markdown files
// take the Markdown converter, which fuzz_markdown covers.)
// An import may refuse a file only for what the file is (empty, not UTF-8,
// not text); a failure to store the note is a finding.

#include "FuzzSupport.h"

#include "core/services/DocumentCodec.h"
#include "core/services/ImportExportService.h"
#include "core/services/NoteService.h"
#include "database/SQLiteNoteRepository.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

using quillarium::core::services::DocumentCodec;
using quillarium::core::services::ImportExportService;
using quillarium::core::services::NoteService;
using quillarium::database::SQLiteNoteRepository;
using quillarium::fuzz::require;

namespace {

// A fresh database every so many imports keeps the file small.
constexpr int ImportsPerDatabase = 500;

// Never destroyed: the process ends with the fuzzer, and Qt's connection
// registry may be gone before static objects would be.
struct State {
    QTemporaryDir folder;
    std::shared_ptr<SQLiteNoteRepository> repository;
    std::unique_ptr<ImportExportService> importer;
    int imports = 0;
};
State* state = nullptr;

void removeFolder() {
    if (state != nullptr) {
        QDir(state->folder.path()).removeRecursively();
    }
}

void freshDatabase() {
    state->importer.reset();
    state->repository.reset();
    const QString path = state->folder.filePath(QStringLiteral("import.db"));
    QFile::remove(path);
    state->repository = std::make_shared<SQLiteNoteRepository>(path);
    QString error;
    require(state->repository->open(&error), "opening the database failed", error);
    state->importer =
        std::make_unique<ImportExportService>(std::make_shared<NoteService>(state->repository));
    state->imports = 0;
}

bool refusedForItsContent(const QString& error) {
    for (const char* reason :
         {"File is empty: ", "File is not valid UTF-8 text: ", "File is not a text file: "}) {
        if (error.startsWith(QLatin1String(reason))) {
            return true;
        }
    }
    return false;
}

void importAs(const QString& name, const uint8_t* data, size_t size) {
    const QString path = state->folder.filePath(name);
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input file");
    require(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                static_cast<qint64>(size),
            "cannot write the input file");
    file.close();

    if (++state->imports > ImportsPerDatabase) {
        freshDatabase();
    }
    QString error;
    const auto note = state->importer->importFile(path, 0, &error);
    if (!note) {
        require(refusedForItsContent(error), "import failed", error);
        return;
    }
    // Opening the note in the editor, and exporting it.
    DocumentCodec::stripForcedTextColors(note->contentHtml);
    ImportExportService::markdownFromHtml(note->contentHtml);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillarium::fuzz::startGuiApplication();
    state = new State;
    require(state->folder.isValid(), "no temporary folder");
    std::atexit(removeFolder);
    freshDatabase();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    importAs(QStringLiteral("note.html"), data, size);

    const QString html = quillarium::fuzz::utf8Text(data, size);
    DocumentCodec::stripForcedTextColors(html);
    DocumentCodec::plainTextFromHtml(DocumentCodec::normalizeHtml(html));
    return 0;
}
