#include "ui/KeyUnits.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace br;

namespace {

using Kind = KeyUnits::Kind;
using Verdict = KeyUnits::Verdict;

// Keys as "<name>@<ms>", pressed and released at once: digits and letters
// are characters, "Enter", "Shift" a modifier, anything else another key.
// Each key's verdict once the stream has been told, with the clock moved
// to the last stamp plus `then` ms: "c" code, "t" typing, "o" still open;
// after a "|", each seen alone (not in the movement it follows).
QString verdicts(const QString &stream, quint64 then = 1000)
{
    KeyUnits units;
    std::vector<quint64> ids;
    quint64 last = 0;
    for (const QString &token : stream.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(QLatin1Char('@'));
        const QString name = parts.at(0);
        const quint64 at = parts.at(1).toULongLong();
        const Kind kind = name == QLatin1String("Enter")   ? Kind::Enter
                          : name == QLatin1String("Shift") ? Kind::Modifier
                          : name.size() == 1               ? Kind::Character
                                                           : Kind::Other;
        const int key = int(qHash(name));
        ids.push_back(units.add(at, true, kind, key));
        EXPECT_EQ(units.add(at, false, kind, key), ids.back()) << "a release left its press's unit";
        last = at;
    }
    units.timeIs(last + then);
    QString out;
    for (const KeyUnits::Seen seen : {KeyUnits::Seen::InItsMovement, KeyUnits::Seen::Alone}) {
        if (seen == KeyUnits::Seen::Alone)
            out += QLatin1Char('|');
        for (quint64 id : ids) {
            const Verdict v = units.verdict(id, seen);
            out += v == Verdict::Code ? QLatin1Char('c') : v == Verdict::Typing ? QLatin1Char('t') : QLatin1Char('o');
        }
    }
    return out;
}

TEST(KeyUnits, TellsAScannersCodeFromTyping)
{
    struct Case
    {
        const char *stream;
        quint64 then;
        const char *expected;
    };
    const Case cases[] = {
        // A scanner at 5 ms and at 30 ms: a code.
        {"1@0 0@5 0@10 2@15 Enter@20", 1000, "ccccc|ccccc"},
        {"1@0 0@30 0@60 2@90 Enter@120", 1000, "ccccc|ccccc"},
        // Two codes in one stream, each its own.
        {"9@0 0@5 0@10 1@15 Enter@20 1@25 0@30 0@35 2@40 Enter@45", 1000, "cccccccccc|cccccccccc"},
        // Upper-case letters come with Shift.
        {"Shift@0 A@3 B@6 Enter@9", 1000, "cccc|cccc"},
        // A person's pace: typing, key by key.
        {"2@0 5@120 Enter@260", 1000, "ttt|ttt"},
        // A gap inside ends the unit: the rest is a code of its own.
        {"1@0 0@5 0@80 2@85 Enter@90", 1000, "ttccc|ttccc"},
        // A code's keys without the Enter yet: open until the gap has passed.
        {"1@0 0@5 0@10", 20, "ooo|ooo"},
        {"1@0 0@5 0@10", 50, "ttt|ttt"},
        // An Enter alone, and a macro's movement with a function key and
        // what follows it in the same stream: typing; alone, what follows
        // the function key's unit is told by its own keys.
        {"Enter@0", 1000, "t|t"},
        {"F10@0 1@0 5@0 0@0 Enter@0", 1000, "ttttt|ttttt"},
        {"F9@0 k@0 a@0 Enter@0 1@0 2@0 Enter@0", 1000, "ttttttt|ttttccc"},
        {"F4@0 1@10 0@15 0@20 2@25 Enter@30", 1000, "tttttt|tttttt"},
        {"F4@0 Enter@5 1@10 0@15 0@20 2@25 Enter@30", 1000, "ttttttt|ttccccc"},
        // A code scanned after the movement has ended is a code.
        {"F6@0 3@100 Enter@250 1@600 0@605 0@610 4@615 Enter@620", 1000, "tttccccc|tttccccc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stream);
        EXPECT_EQ(verdicts(QString::fromLatin1(c.stream), c.then).toStdString(), c.expected);
    }
}

// A unit counts as typed when its first key was, so a code that straddles
// a box's show counts whole as typed before it; an open unit tells when
// its next key is due.
TEST(KeyUnits, AUnitIsTypedWhenItsFirstKeyWas)
{
    KeyUnits units;
    const quint64 first = units.add(1000, true, Kind::Character, '1');
    const quint64 later = units.add(1020, true, Kind::Character, '0');
    EXPECT_EQ(first, later);
    EXPECT_EQ(units.typedAt(later), 1000u);
    EXPECT_EQ(units.openUntil(), 1020u + KeyUnits::codeGapMs);
    units.add(1040, true, Kind::Enter, 13);
    EXPECT_EQ(units.verdict(first), Verdict::Code);
    EXPECT_FALSE(units.openUntil());
    EXPECT_FALSE(units.typedAt(12345));
}

} // namespace
