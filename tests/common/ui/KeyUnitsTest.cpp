#include "ui/KeyUnits.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <vector>

using namespace br;

namespace {

using Kind = KeyUnits::Kind;
using Verdict = KeyUnits::Verdict;

Kind kindOf(const QString &name)
{
    if (name == QLatin1String("Enter"))
        return Kind::Enter;
    if (name == QLatin1String("Shift"))
        return Kind::Modifier;
    return name.size() == 1 ? Kind::Character : Kind::Other;
}

// Keys as "<name>@<ms>", pressed and released at once: digits, letters and
// "*" are characters, "Enter", "Shift" a modifier, anything else another
// key. Each key's verdict once the stream has been told, with the clock
// moved to the last stamp plus `then` ms: "c" code, "t" typing, "o" still
// open; after a "|", each seen alone (not in the movement it follows).
QString verdicts(const QString &stream, quint64 then = 1000, const QString &prefix = QStringLiteral("*"),
                 const QString &suffix = QStringLiteral("*"))
{
    KeyUnits units;
    units.setFrame(prefix, suffix);
    std::vector<quint64> ids;
    quint64 last = 0;
    for (const QString &token : stream.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(QLatin1Char('@'));
        const QString name = parts.at(0);
        const quint64 at = parts.at(1).toULongLong();
        const Kind kind = kindOf(name);
        const int key = int(qHash(name));
        const QChar character = kind == Kind::Character ? name.at(0) : QChar();
        ids.push_back(units.add(at, true, kind, key, character));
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
        // A framed code is a code at any pace a busy machine gives it,
        // right behind a function key too.
        {"*@0 1@2 0@4 0@6 2@8 *@10 Enter@12", 1000, "ccccccc|ccccccc"},
        {"*@0 1@30 0@180 0@210 2@400 *@600 Enter@630", 1000, "ccccccc|ccccccc"},
        {"F11@0 Enter@1 *@2 1@3 0@4 0@5 2@6 *@7 Enter@8", 1000, "ttccccccc|ttccccccc"},
        {"F6@0 *@2 1@3 0@4 0@5 2@6 *@7 Enter@8", 1000, "tccccccc|tccccccc"},
        // Behind a person's keys at once: the prefix begins a unit of its own.
        {"2@0 5@5 *@10 1@12 0@14 0@16 2@18 *@20 Enter@22", 1000, "ttccccccc|ttccccccc"},
        // A framed unit still open, and what it is once its gap has passed.
        {"*@0 1@2 0@4", 300, "ooo|ooo"},
        {"*@0 1@2 0@4", 500, "ttt|ttt"},
        // A frame broken: an Enter without the suffix, a key no scanner
        // sends, a gap longer than a busy machine's: typing.
        {"*@0 2@120 5@240 Enter@360", 1000, "tttt|tttt"},
        {"*@0 2@120 BackSpace@240 3@360 *@480 Enter@600", 1000, "tttttt|tttttt"},
        {"*@0 1@5 0@10 0@600 2@605 *@610 Enter@615", 1000, "ttttttt|ttttttt"},
        // Two asterisks are no code.
        {"*@0 *@5 Enter@10", 1000, "ttt|ttt"},
        // Unframed: a bar code whose every key came at a scanner's pace.
        {"7@0 0@3 4@6 0@9 0@12 0@15 1@18 2@21 Enter@24", 1000, "ccccccccc|ccccccccc"},
        // ... but not a short number, nor one a busy machine spread, nor one
        // at 20 ms a key, where a quick person's keys come.
        {"1@0 0@3 0@6 2@9 Enter@12", 1000, "ttttt|ttttt"},
        {"7@0 0@3 4@6 0@80 0@83 0@86 1@89 2@92 Enter@95", 1000, "ttttttttt|ttttttttt"},
        {"7@0 0@20 4@40 0@60 0@80 0@100 1@120 2@140 Enter@160", 1000, "ttttttttt|ttttttttt"},
        // A person's number with the last digit rolled onto Enter.
        {"2@0 5@130 Enter@150", 1000, "ttt|ttt"},
        {"1@0 0@25 0@140 Enter@160", 1000, "tttt|tttt"},
        // An unframed unit still open.
        {"7@0 0@3 4@6", 10, "ooo|ooo"},
        // A keyboard's macro: a function key and what follows it in one
        // stream, spread by a busy machine or not, is typing; alone, what
        // follows is told by its own keys.
        {"F10@0 1@0 5@0 0@0 Enter@0", 1000, "ttttt|ttttt"},
        {"F10@0 1@90 5@92 0@94 0@96 0@98 0@100 Enter@102", 1000, "tttttttt|tccccccc"},
        {"F9@0 k@0 a@0 s@0 s@0 e@0 Enter@0 1@0 2@0 Enter@0", 1000, "tttttttttt|tttttttttt"},
        // A code scanned after the movement has ended is a code.
        {"F6@0 3@100 Enter@250 7@700 0@703 4@706 0@709 0@712 0@715 1@718 2@721 Enter@724", 1000,
         "tttccccccccc|tttccccccccc"},
        // Upper-case letters come with Shift.
        {"Shift@0 *@1 S@3 N@5 4@7 *@9 Enter@11", 1000, "ccccccc|ccccccc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stream);
        EXPECT_EQ(verdicts(QString::fromLatin1(c.stream), c.then).toStdString(), c.expected);
    }
    // A frame of the shop's own; the asterisks are then a person's keys.
    const QString prefix = QStringLiteral("]");
    const QString suffix = QStringLiteral("[");
    EXPECT_EQ(verdicts(QStringLiteral("]@0 4@20 7@140 [@160 Enter@300"), 1000, prefix, suffix), QStringLiteral("ccccc|ccccc"));
    EXPECT_EQ(verdicts(QStringLiteral("*@0 4@2 7@4 *@6 Enter@8"), 1000, prefix, suffix), QStringLiteral("ttttt|ttttt"));
}

// A unit counts as typed when its first key was, so a code that straddles
// a box's show counts whole as typed before it; an open unit tells when
// its next key is due; a framed code is known without its frame.
TEST(KeyUnits, AUnitIsTypedWhenItsFirstKeyWasAndACodeIsKnownWithoutItsFrame)
{
    KeyUnits units;
    int place = -2;
    const quint64 first = units.add(1000, true, Kind::Character, '*', QLatin1Char('*'), &place);
    EXPECT_EQ(place, 0);
    const quint64 later = units.add(1020, true, Kind::Character, '4', QLatin1Char('4'), &place);
    EXPECT_EQ(first, later);
    EXPECT_EQ(place, 1);
    EXPECT_EQ(units.typedAt(later), 1000u);
    EXPECT_EQ(units.openUntil(), 1020u + KeyUnits::framedGapMs);
    EXPECT_TRUE(units.framing(first));
    units.add(1025, true, Kind::Character, '7', QLatin1Char('7'));
    units.add(1030, true, Kind::Character, '*' + 1, QLatin1Char('*'), &place);
    EXPECT_EQ(units.add(1031, false, Kind::Character, '*', QChar(), &place), first);
    EXPECT_EQ(place, 0) << "a release finds its press's place";
    units.add(1040, true, Kind::Enter, 13);
    EXPECT_EQ(units.verdict(first), Verdict::Code);
    EXPECT_EQ(units.code(first), QStringLiteral("47"));
    EXPECT_TRUE(units.inFrame(first, 0));
    EXPECT_FALSE(units.inFrame(first, 1));
    EXPECT_FALSE(units.inFrame(first, 2));
    EXPECT_TRUE(units.inFrame(first, 3));
    EXPECT_FALSE(units.openUntil());
    EXPECT_FALSE(units.typedAt(12345));
}

// ---- The rule over a population of a shop's keys ----

struct Press
{
    quint64 at;
    QString name; // as in verdicts()
    int who;      // the unit of the population it belongs to
};

enum class Source { Person, Macro, Framed, Unframed };

struct Drawn
{
    Source source;
    QString what;
};

// The shop's keys: people typing values, names and numbers into the boxes
// at their own pace (10 to 400 ms apart, a pair rolled now and then, the
// last digit rolled onto Enter), keyboards' macros (a function key and its
// value at 0 to 10 ms a key), and scanners (1 to 30 ms a key, framed by
// asterisks or not), with a busy machine's gaps of 50 to 200 ms inside
// any of them, and each unit after the last at any distance a shop has
// (a scan right behind a macro's Enter too).
class Population
{
public:
    explicit Population(quint32 seed) : m_rng(seed) {}

    std::vector<Press> presses;
    std::vector<Drawn> drawn;

    void draw(int units)
    {
        for (int i = 0; i < units; ++i) {
            const int r = pick(100);
            const Source source = r < 45 ? Source::Person : r < 55 ? Source::Macro : r < 80 ? Source::Framed : Source::Unframed;
            // Between units: a person's pause, or a scan right behind what
            // came before.
            const bool behind = (source == Source::Framed || source == Source::Unframed) && !drawn.empty()
                                && drawn.back().source == Source::Macro && pick(100) < 50;
            m_at += behind ? quint64(pick(3)) : quint64(150 + pick(3000));
            switch (source) {
            case Source::Person:
                person();
                break;
            case Source::Macro:
                macro();
                break;
            case Source::Framed:
            case Source::Unframed:
                scan(source == Source::Framed);
                break;
            }
            drawn.push_back({source, m_what});
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_rng); }

    void key(const QString &name, quint64 gap)
    {
        m_at += gap;
        presses.push_back({m_at, name, int(drawn.size())});
        m_what += name + QLatin1Char(' ');
    }

    QString digits(int n)
    {
        QString out;
        for (int i = 0; i < n; ++i)
            out += QChar(u'0' + pick(10));
        return out;
    }

    QString value()
    {
        switch (pick(6)) {
        case 0: return digits(1 + pick(3));                                     // a quantity, a price
        case 1: return digits(1 + pick(4)) + QLatin1Char(',') + digits(2);      // an amount with øre
        case 2: return QStringLiteral("0,") + digits(3);                        // a weight
        case 3: return digits(4 + pick(4));                                     // a product or customer number
        case 4: return QStringLiteral("Kari Nordmann").left(3 + pick(10));      // a name, a search
        default: return digits(10 + pick(4));                                   // a phone or card number
        }
    }

    // A person's value: a pace of their own, keys around it, now and then
    // two rolled, the last one rolled onto Enter now and then, a busy
    // machine's gap inside.
    void person()
    {
        m_what = QStringLiteral("person: ");
        const double pace = std::exp(uniform(std::log(20.0), std::log(400.0)));
        const bool rollLast = pick(100) < 30;
        const QString text = value();
        for (int i = 0; i < text.size(); ++i) {
            quint64 gap = quint64(std::max(10.0, pace * uniform(0.6, 1.4)));
            if (pick(100) < 20)
                gap = quint64(10 + pick(31));
            if (pick(100) < 3)
                gap += quint64(50 + pick(151));
            if (text.at(i).isUpper())
                key(QStringLiteral("Shift"), 0);
            key(QString(text.at(i)), i == 0 ? 0 : gap);
        }
        if (pick(100) < 85)
            key(QStringLiteral("Enter"), rollLast ? quint64(10 + pick(31)) : quint64(std::max(10.0, pace * uniform(0.6, 1.4))));
    }

    // A keyboard's macro: "F10 1 5 0 Enter", "F6 3 Enter", "Ctrl+T"; at 0 to
    // 10 ms a key, a busy machine's gap inside now and then.
    void macro()
    {
        m_what = QStringLiteral("macro: ");
        static const char *const keys[] = {"F10", "F6", "F7", "F9", "F11", "F12", "Ctrl+T"};
        const quint64 pace = quint64(pick(11));
        key(QString::fromLatin1(keys[pick(int(std::size(keys)))]), 0);
        const QString text = pick(100) < 80 ? value() : QString();
        for (const QChar c : text) {
            const quint64 spread = pick(100) < 15 ? quint64(50 + pick(151)) : 0;
            if (c.isUpper())
                key(QStringLiteral("Shift"), pace);
            key(QString(c), pace + spread);
        }
        key(QStringLiteral("Enter"), pace);
    }

    // A scanner's code: a bar code, a product number, a Code 39 label; the
    // scanner's own pace, and a busy machine's gaps of 50 to 200 ms inside.
    void scan(bool framed)
    {
        m_what = framed ? QStringLiteral("framed: ") : QStringLiteral("unframed: ");
        QString code;
        switch (pick(4)) {
        case 0: code = digits(13); break;
        case 1: code = digits(8); break;
        case 2: code = digits(4); break;
        default: code = QStringLiteral("SN") + digits(6); break;
        }
        if (framed)
            code = QLatin1Char('*') + code + QLatin1Char('*');
        const quint64 pace = quint64(1 + pick(30));
        const int spreads = pick(100) < 40 ? 1 + pick(3) : 0;
        std::vector<int> spreadAt;
        for (int i = 0; i < spreads; ++i)
            spreadAt.push_back(1 + pick(int(code.size())));
        for (int i = 0; i <= code.size(); ++i) {
            quint64 gap = i == 0 ? 0 : quint64(std::max<qint64>(0, qint64(pace) + pick(5) - 2));
            if (std::count(spreadAt.begin(), spreadAt.end(), i) > 0)
                gap += quint64(50 + pick(151));
            if (i == code.size()) {
                key(QStringLiteral("Enter"), gap);
                break;
            }
            if (code.at(i).isUpper() || code.at(i) == QLatin1Char('*'))
                key(QStringLiteral("Shift"), gap), gap = 1;
            key(QString(code.at(i)), gap);
        }
    }

    std::mt19937 m_rng;
    quint64 m_at = 1000;
    QString m_what;
};

// The rule over many thousand units of a shop's keys: no person's unit and
// no macro is ever taken for a code, and every framed code is a code,
// whatever a busy machine did to its keys. Prints how many unframed codes
// time alone told.
TEST(KeyUnits, NoPersonsKeysAreACodeAndEveryFramedCodeIsOne)
{
    Population shop(20261218);
    shop.draw(40000);
    KeyUnits told;
    std::map<Source, std::pair<int, int>> codes; // source -> (codes, units)
    QStringList wrong;
    std::size_t next = 0;
    for (std::size_t who = 0; who < shop.drawn.size(); ++who) {
        std::vector<std::pair<quint64, bool>> ids; // each key's unit, and whether it types
        for (; next < shop.presses.size() && shop.presses[next].who == int(who); ++next) {
            const Press &p = shop.presses[next];
            const Kind kind = kindOf(p.name);
            const QChar character = kind == Kind::Character ? p.name.at(0) : QChar();
            const int key = int(qHash(p.name));
            // The window system's clock moves on with its keys.
            told.timeIs(p.at - 1);
            ids.emplace_back(told.add(p.at, true, kind, key, character), kind != Kind::Modifier);
            told.add(p.at, false, kind, key);
        }
        // The next unit's first key, or a long quiet, ends this one.
        const quint64 end = next < shop.presses.size() ? shop.presses[next].at : shop.presses.back().at + 5000;
        told.timeIs(end - 1);
        const Drawn &d = shop.drawn[who];
        const bool scanned = d.source == Source::Framed || d.source == Source::Unframed;
        // A person's unit is wrong where any of its keys is a code's; a
        // scan is a code where each of its keys that types is (a Shift
        // before its first character may end the unit before it).
        bool code = scanned;
        for (const auto &[id, types] : ids) {
            const bool isCode = told.verdict(id) == Verdict::Code;
            if (scanned && types)
                code = code && isCode;
            else if (!scanned)
                code = code || isCode;
        }
        auto &[n, of] = codes[d.source];
        ++of;
        n += code ? 1 : 0;
        if (((d.source == Source::Person || d.source == Source::Macro) && code) || (d.source == Source::Framed && !code))
            if (wrong.size() < 10)
                wrong << d.what;
    }
    const std::string seen = wrong.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(codes[Source::Person].first, 0) << "persons' units taken for a code: " << seen;
    EXPECT_EQ(codes[Source::Macro].first, 0) << "macros taken for a code: " << seen;
    EXPECT_EQ(codes[Source::Framed].first, codes[Source::Framed].second) << "framed codes taken for typing: " << seen;
    EXPECT_GT(codes[Source::Person].second, 10000);
    EXPECT_GT(codes[Source::Framed].second, 5000);
    const auto &[unframed, ofUnframed] = codes[Source::Unframed];
    std::cout << "persons' units " << codes[Source::Person].second << ", macros " << codes[Source::Macro].second
              << ": none a code; framed codes " << codes[Source::Framed].second
              << ": all codes; unframed codes told by time: " << unframed << " of " << ofUnframed << " ("
              << (100.0 * unframed / std::max(1, ofUnframed)) << " %)" << std::endl;
}

} // namespace
