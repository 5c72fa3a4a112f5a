#pragma once

#include <QString>

namespace quillarium::core::services {

// The conventions of a note body: checklist marks, removal of forced text
// colours, and the HTML / plain-text forms derived from each other. Every
// conversion runs through a fresh QTextDocument, so what is stored is what the
// editor itself would produce.
class DocumentCodec {
public:
    DocumentCodec() = delete;

    // U+2610 marks an open checklist item, U+2611 a done one.
    static constexpr char16_t OpenMark = u'\u2610';
    static constexpr char16_t DoneMark = u'\u2611';

    static bool isChecklistLine(const QString& line);
    // Adds a mark to an unmarked line, otherwise swaps open and done; never
    // removes a mark.
    static QString toggleChecklistPrefix(const QString& line);
    // Removes every `color` declaration from every double-quoted style
    // attribute; background-color and other hyphenated properties stay.
    static QString stripForcedTextColors(const QString& html);
    // Removes what a body takes from the editor it was written in rather than
    // from its author: the font declarations of the body element (the editor's
    // own font then applies, and a fresh document does not copy it onto every
    // span), and the bold Qt gives every h1-h6 element (a heading then looks
    // the same after reloading as while it was edited).
    // Used on a body before it is shown and before it is stored.
    static QString withoutImpliedFormats(const QString& html);
    static QString normalizeHtml(const QString& html);
    static QString htmlFromPlainText(const QString& text);
    static QString plainTextFromHtml(const QString& html);
};

} // namespace quillarium::core::services
