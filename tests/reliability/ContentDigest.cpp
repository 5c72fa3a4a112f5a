#include "reliability/ContentDigest.h"

#include <QCryptographicHash>

namespace quillarium::tests {

namespace {

QByteArray digestOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

QByteArray noteDigest(const QString& title, const QString& contentHtml, const QString& plainText) {
    // A NUL cannot occur in the texts, so it keeps the three fields apart.
    QByteArray bytes = title.toUtf8();
    bytes.append('\0').append(contentHtml.toUtf8()).append('\0').append(plainText.toUtf8());
    return digestOf(bytes);
}

QByteArray clipDigest(const QString& content) {
    return digestOf(content.toUtf8());
}

} // namespace quillarium::tests
