/*
 * Turns search text into an FTS5 expression of quoted prefix terms, e.g. "foo-bar  baz" gives
 * "foo"* "bar"* "baz"*. The terms are joined by spaces, which FTS5 reads as AND.
 */
#include "database/SearchExpression.h"

#include <QRegularExpression>
#include <QStringList>

namespace quillarium::database {

QString searchExpression(const QString& query) {
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}_]+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QStringList terms;
    auto matches = word.globalMatch(query.trimmed());
    while (matches.hasNext()) {
        QString term = matches.next().captured(0);
        term.replace(QLatin1Char('"'), QLatin1String("\"\""));
        terms.append(QStringLiteral("\"%1\"*").arg(term));
    }
    return terms.join(QLatin1Char(' '));
}

} // namespace quillarium::database
