#pragma once

// The character classes that the Markdown reader and writer share, so that
// what the writer escapes is what the reader takes as markup.

#include <QChar>

namespace quillarium::core::services::markdown {

inline bool isAsciiPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`') ||
           (u >= u'{' && u <= u'~');
}

// White space as "\s" matches it in a pattern without Unicode properties.
inline bool isPatternSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

inline bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber();
}

} // namespace quillarium::core::services::markdown
