#pragma once

#include <QByteArray>
#include <QString>

namespace quillarium::tests {

// Short fingerprints of stored text, printed by the writer child for every
// write it saw succeed and recomputed from the file afterwards: equal digests
// mean the stored text is the written text, byte for byte (as UTF-8).

// A note's title, HTML and plain text.
QByteArray noteDigest(const QString& title, const QString& contentHtml, const QString& plainText);
// A clipboard entry's text.
QByteArray clipDigest(const QString& content);

} // namespace quillarium::tests
