#pragma once

#include <QString>

namespace quillarium::bench {

// One generated note: its body as the editor would store it (HTML from
// QTextDocument) together with the plain text of that document.
struct CorpusNote {
    QString title;
    QString contentHtml;
    QString plainText;
    bool isPinned = false;
    bool isArchived = false;
};

} // namespace quillarium::bench
