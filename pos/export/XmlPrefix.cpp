/*
 * Expands the time and date tokens of a file name prefix, each in a form chosen by where the token
 * stands.
 */
#include "export/XmlPrefix.h"

namespace br {

namespace {

QString expandToken(const QString &text, const QString &token, const QString &atStart, const QString &furtherIn)
{
    // Without upper-casing the text, whose length that may change (ß).
    const qsizetype at = text.indexOf(token, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    const QString rest = text.mid(at + token.size());
    return at == 0 ? atStart + rest : text.left(at) + furtherIn + rest;
}

} // namespace

QString expandXmlPrefix(const QString &prefix, const QDateTime &now)
{
    // At 13:05:09 on 24 December 2007, "BR_NOW()" gives "BR_20071224130509", while "NOW()_BR"
    // gives "241207130509_BR".
    const QString withTime = expandToken(prefix, QStringLiteral("NOW()"), now.toString(QStringLiteral("ddMMyyHHmmss")),
                                         now.toString(QStringLiteral("yyyyMMddHHmmss")));
    return expandToken(withTime, QStringLiteral("DATE()"), now.toString(QStringLiteral("ddMMyyyy")),
                       now.toString(QStringLiteral("yyyyMMdd")));
}

} // namespace br
