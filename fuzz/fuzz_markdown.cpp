// Markdown to HTML and back: the import of a Markdown file, the export of the
// note it gives, and the export of HTML from elsewhere. Any crash, sanitizer
// report or time-out is a finding, and so is an export that changes when it is
// imported and exported again: the round trip must be stable. Text with raw
// markup ("<", "&") is left out of that check, since it can build documents
// (tables, images) that no Markdown holds, and so is text with control
// characters.

#include "FuzzSupport.h"

#include "core/services/ImportExportService.h"

using quillarium::core::services::ImportExportService;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillarium::fuzz::startGuiApplication();
    return 0;
}

namespace {

// Text whose note the editor could have written: no raw markup, and no
// control characters (a file holding a NUL is not imported at all).
bool editorLike(const QString& text) {
    for (const QChar c : text) {
        if (c == u'<' || c == u'&' ||
            (c.unicode() < 0x20 && c != u'\n' && c != u'\t' && c != u'\r'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = quillarium::fuzz::utf8Text(data, size);
    const QString html = ImportExportService::htmlFromMarkdown(text);
    const QString markdown = ImportExportService::markdownFromHtml(html);
    const QString again =
        ImportExportService::markdownFromHtml(ImportExportService::htmlFromMarkdown(markdown));
    if (editorLike(text))
        quillarium::fuzz::require(again == markdown, "export, import and export give the same text",
                                  QStringLiteral("first:\n") + markdown +
                                      QStringLiteral("\nsecond:\n") + again);
    ImportExportService::markdownFromHtml(text);
    return 0;
}
