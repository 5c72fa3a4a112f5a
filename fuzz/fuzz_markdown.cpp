// Markdown to HTML and back: the import of a Markdown file, the export of the
// note it gives, and the export of HTML from elsewhere. Any crash, sanitizer
// report or time-out is a finding; there is no wrong answer to look for, since
// every text is valid Markdown.

#include "FuzzSupport.h"

#include "core/services/ImportExportService.h"

using quillarium::core::services::ImportExportService;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillarium::fuzz::startGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = quillarium::fuzz::utf8Text(data, size);
    const QString html = ImportExportService::htmlFromMarkdown(text);
    const QString markdown = ImportExportService::markdownFromHtml(html);
    ImportExportService::htmlFromMarkdown(markdown);
    ImportExportService::markdownFromHtml(text);
    return 0;
}
