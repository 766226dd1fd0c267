// One thing has one wording in all three programs. Each row is a wording that
// was replaced; the scan keeps it from coming back in any program's texts.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace br {
namespace {

// One text with the place to report for it. For joined literals, line is that of the first one.
struct SourceText
{
    QString file;
    int line = 0;
    QString text; // adjacent literals joined, as the compiler joins them
};

// The string literals of one source file, comments left out.
std::vector<SourceText> literals(const QString &file)
{
    QFile f(file);
    // An unreadable file gives no texts and no failure; the least number of texts asked for in the
    // test is what notices a source tree that is not found.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString src = QString::fromUtf8(f.readAll());
    std::vector<SourceText> out;
    int line = 1;
    bool joinable = false; // only blanks since the last literal
    for (qsizetype i = 0; i < src.size(); ++i) {
        const QChar c = src[i];
        if (c == u'\n')
            ++line;
        // Neither kind of comment touches joinable, so two literals with a comment between them
        // are still joined, as in C++.
        if (c == u'/' && i + 1 < src.size() && src[i + 1] == u'/') {
            while (i < src.size() && src[i] != u'\n')
                ++i;
            // Steps back so that the loop's own increment lands on the line end, which is then
            // counted as a line.
            --i;
        } else if (c == u'/' && i + 1 < src.size() && src[i + 1] == u'*') {
            // Counts the line ends inside the comment itself, since the outer loop never sees
            // them. It stops on the star, and the step after it passes the slash.
            for (i += 2; i + 1 < src.size() && !(src[i] == u'*' && src[i + 1] == u'/'); ++i)
                if (src[i] == u'\n')
                    ++line;
            ++i;
        } else if (c == u'\'') {
            // Skipped so that a quote character in single quotes does not open a string. A
            // backslash takes the next character with it, or an escaped single quote would end the
            // literal too early.
            for (++i; i < src.size() && src[i] != u'\''; ++i)
                if (src[i] == u'\\')
                    ++i;
            joinable = false;
        } else if (c == u'"') {
            QString text;
            for (++i; i < src.size() && src[i] != u'"'; ++i) {
                if (src[i] == u'\\' && i + 1 < src.size()) {
                    ++i;
                    // An escaped n becomes a line break; after another backslash the character
                    // stands for itself, so an escaped quote does not end the text.
                    text += src[i] == u'n' ? QChar(u'\n') : src[i];
                } else {
                    text += src[i];
                }
            }
            // A wording split over two literals would slip past the patterns, so the second part
            // is added to the first entry.
            if (joinable && !out.empty())
                out.back().text += text;
            else
                out.push_back({file, line, text});
            joinable = true;
        } else if (!c.isSpace()) {
            // Other code ends the run: the comma between two arguments keeps their texts apart.
            joinable = false;
        }
    }
    return out;
}

// Gathers the texts of the sources and headers below the five folders. The tests are not among
// them, so the old wordings spelled out in the table below do not report themselves.
std::vector<SourceText> programTexts()
{
    std::vector<SourceText> all;
    for (const char *top : {"common", "pos", "dayendserver", "exportserver", "tools"}) {
        QDirIterator it(QStringLiteral(BR_SOURCE_TOP "/") + QLatin1String(top), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const std::vector<SourceText> found = literals(it.next());
            all.insert(all.end(), found.begin(), found.end());
        }
    }
    return all;
}

TEST(OperatorWording, NoReplacedWordingIsLeftInTheProgramsTexts)
{
    struct Replaced
    {
        // A regular expression looked for anywhere in a text, with case counting. It is read from
        // UTF-8, so Norwegian letters can be written as they are.
        const char *pattern;
        // Shown in the failure message as advice; it is not matched against anything.
        const char *use;
    };
    // A pattern has to miss the new wording as well as hit the old: "filen %1" is reported, but
    // "filen '%1'" is not, because the quote stands between the blank and the percent sign.
    const Replaced replaced[] = {
        {"gjentar feilen seg", "Kommer feilen tilbake"},
        {"program holder", "er i bruk av et annet program"},
        {"\\bOptions\\.(%|[A-Z])|[Ii]nnstillingen \\w*Account\\b", "the label the settings window shows (settingLabel)"},
        {"i Innstillinger\\b", "i innstillingene"},
        {"standard kunde(?! i innstillinger\\.)", "standardkunde"},
        {"kjøres ikke på nytt|(IKKE|ikke) kjøres på nytt|Kjør det ikke på nytt", "overføres ikke på nytt"},
        {"\\b[Bb]ong %\\d|\\b[Ss]alg (nr\\.|nummer) %|Fant ikke salget %|Kvittering %\\d", "Bong nr. %1"},
        {"møtte en feil", "Det oppstod en feil"},
        {"kan ikke skrives[:]|kan ikke skrives i mappen", "Programmet kan ikke skrive til"},
        {"vil ikke balansere", "Bilagene går ikke i balanse; differansen er"},
        {"kan ha lagret selv, er funnet|Type: %|står i kassen", "a whole sentence, the means of payment by name, 'registrert'"},
        {"Det andre er importert", "Resten er importert"},
        {"Ugyldig bruk av Null\\. Verdien mangler", "Mangler verdi: feltet '%1' er tomt"},
        {"\\b([Ff]il(en)?|[Mm]appen|[Dd]atabasen|[Dd]atabasefil(en)?|EDI-filen|[Bb]ilagsfilen|[Oo]rdrefilen|"
         "[Aa]rbeidsfilen|[Ll]åsefilen|[Ii]nnstillingsfilen|datafilen|[Rr]apportfilen) %\\d",
         "the file's name in quotes: filen '%1'"},
        {"\\bi [A-Za-z]+\\.(ini|mdb)\\b", "the file's name in quotes: i 'BrastelPOS.ini'"},
    };
    const std::vector<SourceText> texts = programTexts();
    // With a wrong source folder there would be nothing to search and each row would pass, so a
    // scan that finds too little stops the test here.
    ASSERT_GT(texts.size(), 1000u);
    for (const Replaced &r : replaced) {
        SCOPED_TRACE(r.pattern);
        const QRegularExpression re(QString::fromUtf8(r.pattern));
        // An invalid expression matches nothing and would look like success.
        ASSERT_TRUE(re.isValid());
        QStringList found;
        // Collects the hits of a pattern before failing, so one run lists them together. The
        // sizeof counts the closing zero of the folder name, which makes up for the slash after
        // it: with "/src", "/src/pos/a.cpp" is shown as "pos/a.cpp".
        for (const SourceText &t : texts)
            if (re.match(t.text).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(t.file.mid(sizeof(BR_SOURCE_TOP))).arg(t.line).arg(t.text);
        EXPECT_TRUE(found.isEmpty()) << "use " << r.use << " instead:\n" << found.join(u'\n').toStdString();
    }
}

} // namespace
} // namespace br
