/*
 * Checks the text told to the operator when a file cannot be written, built from a description of
 * the file and an errno value. A table pairs error codes with the expected first line, and a last
 * check covers the case without a code.
 */
#include "base/DiskFailure.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace br {
namespace {

// The cause first, in Norwegian with what to do; the system's words under it.
TEST(DiskFailure, AFileThatCannotBeWrittenIsToldByItsCause)
{
    struct Case { int err; const char *lead; };
    const Case cases[] = {
        {ENOSPC, "Disken er full, så arbeidsfilen /d/b.tmp kan ikke skrives. Frigjør plass på disken og prøv igjen."},
        {EDQUOT, "Disken er full, så arbeidsfilen /d/b.tmp kan ikke skrives."},
        {EROFS, "Kan ikke skrive arbeidsfilen /d/b.tmp: filen eller mappen er skrivebeskyttet"},
        {EACCES, "Kan ikke skrive arbeidsfilen /d/b.tmp: filen eller mappen er skrivebeskyttet"},
        {EIO, "Disken meldte en feil da arbeidsfilen /d/b.tmp skulle skrives."},
        {ETXTBSY, "Kan ikke skrive arbeidsfilen /d/b.tmp: et annet program holder filen."},
        {EINVAL, "Kan ikke skrive arbeidsfilen /d/b.tmp."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lead);
        const QStringList lines = fileWriteFailure(QStringLiteral("arbeidsfilen /d/b.tmp"), c.err).split(u'\n');
        ASSERT_EQ(lines.size(), 2);
        // Only the start is compared, so advice after it may differ. The full stop in the EINVAL
        // case still matters: it rules out the variants that go on with a colon and a cause.
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.lead))) << lines[0].toStdString();
        EXPECT_EQ(lines[1], QString::fromLocal8Bit(std::strerror(c.err)));
    }
    // With error 0 there are no system words to add, so the result is one line.
    EXPECT_EQ(fileWriteFailure(QStringLiteral("filen"), 0), QStringLiteral("Kan ikke skrive filen."));
}

} // namespace
} // namespace br
