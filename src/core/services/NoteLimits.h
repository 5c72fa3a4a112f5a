#pragma once

#include <QStringView>
#include <QtGlobal>

#include <algorithm>

namespace quillarium::core::services {

// The editor lays text out paragraph by paragraph, so its cost has two parts:
// the whole text, and the longest paragraph, whose wrapping costs grow faster
// than its length when it has few places to break. Within both bounds a note
// of ordinary paragraphs loads and saves in about a second at most and takes
// keystrokes at once; one unbroken paragraph at its bound loads in half a
// second and takes a keystroke in a sixth of one. (Very many very short
// paragraphs still cost more; the bound on stored HTML catches those.)
// Every way text enters a note (import, paste, a note already stored) is held
// to both.

// The largest note text, in characters of plain text. Half of what ordinary
// paragraphs would allow, so that a note of short lines (each paragraph
// adds about 125 characters of HTML) stays within the HTML bound below and
// never reopens read-only after the user saved it.
inline constexpr qsizetype MaxNoteTextLength = 1024 * 1024;

// The largest stored HTML of a note that the editor parses, in characters.
inline constexpr qsizetype MaxNoteHtmlLength = 8 * 1024 * 1024;

// The longest paragraph, in characters of plain text.
inline constexpr qsizetype MaxParagraphLength = 64 * 1024;

// Length of the longest paragraph of a plain text. Paragraphs end at '\n' and
// at U+2029 (paragraph separator); U+2028 (line separator) breaks a line
// inside a paragraph, so it does not end one.
inline qsizetype longestParagraphLength(QStringView text) {
    qsizetype longest = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == u'\u2029') {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    return std::max(longest, text.size() - start);
}

} // namespace quillarium::core::services
