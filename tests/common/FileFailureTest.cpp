#include "base/FileFailure.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace br {
namespace {

// The cause first, in Norwegian with what to do; then the file and the
// system's words.
TEST(FileFailure, AFileThatCannotBeWrittenIsToldByItsCause)
{
    struct Case { int err; const char *cause; };
    const Case cases[] = {
        {ENOSPC, "Disken er full: frigjør plass på disken og prøv igjen."},
        {EDQUOT, "Disken er full"},
        {EROFS, "Programmet kan ikke skrive til filen eller mappen: den er skrivebeskyttet"},
        {EACCES, "Programmet kan ikke skrive til filen eller mappen"},
        {EIO, "Disken meldte en feil."},
        {ETXTBSY, "Filen er i bruk av et annet program."},
    };
    const QString what = QStringLiteral("Kan ikke skrive arbeidsfilen '/d/b.tmp' ferdig");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cause);
        const QStringList lines = fileFailureText(what, c.err).split(u'\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.cause))) << lines[0].toStdString();
        EXPECT_EQ(lines[1], what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(c.err)));
    }
    // Another error has no sentence of its own: the file and the system's words.
    EXPECT_EQ(fileFailureText(what, EINVAL), what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EINVAL)));
    EXPECT_EQ(fileFailureText(what, 0, QStringLiteral("Unknown error")), what + QStringLiteral(": Unknown error"));
}

} // namespace
} // namespace br
