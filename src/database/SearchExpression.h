#pragma once

#include <QString>

namespace quillarium::database {

// The user's search text as an FTS5 expression of quoted prefix terms, one per
// run of letters, digits and underscores; everything else only separates words,
// so no FTS5 operator or syntax error can come from the user. Empty when the
// text holds no such word.
QString searchExpression(const QString& query);

} // namespace quillarium::database
