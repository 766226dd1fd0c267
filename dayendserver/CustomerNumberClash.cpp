/*
 * Holds the customer name on each sale against the names the books have for the same number, and
 * builds one Norwegian message listing the numbers where none of them agrees. The uses are first
 * gathered by number and name, then each such pair becomes a line of the message. The books are
 * asked only through the callback, and an empty string means that no clash was found.
 */
#include "dayendserver/CustomerNumberClash.h"

#include <QFileInfo>

#include <map>

namespace br {

// Inner runs of blanks count as one blank: "A  B " and "a b" are one name, "AB" is another.
bool sameCustomerName(const QString &a, const QString &b)
{
    return a.simplified().compare(b.simplified(), Qt::CaseInsensitive) == 0;
}

QString customerClashText(const std::vector<CustomerUse> &uses,
                          const std::function<QStringList(const QString &number)> &known, const QString &books,
                          const QString &salesFile)
{
    // Per number and name the books do not know: the sales, in file order.
    std::map<std::pair<QString, QString>, QStringList> clashes;
    // The books' answers per number, kept so that known() is called once for each number, also
    // when it gives no names.
    std::map<QString, QStringList> names;
    for (const CustomerUse &use : uses) {
        const QString number = use.number.trimmed();
        const QString name = use.name.simplified();
        // A marker the till writes in place of a name ("<KONTANTSALG>" on a
        // cash sale, "<VAREMOTTAK>", a cancelled sale's) names no customer.
        if (number.isEmpty() || name.isEmpty() || (name.startsWith(QLatin1Char('<')) && name.endsWith(QLatin1Char('>'))))
            continue;
        auto held = names.find(number);
        if (held == names.end())
            held = names.emplace(number, known(number)).first;
        if (held->second.isEmpty())
            continue;
        bool knownName = false;
        for (const QString &name : held->second)
            knownName = knownName || sameCustomerName(name, use.name);
        if (!knownName)
            clashes[{number, use.name.simplified()}] << use.sale;
    }
    if (clashes.empty())
        return QString();
    QStringList lines;
    // The map orders the lines by number as text, so "10" comes before "9".
    for (const auto &[key, sales] : clashes) {
        QStringList held;
        // A clash is noted only past a filled entry of names, so this lookup finds one and adds
        // none.
        for (const QString &name : names[key.first]) {
            const QString quoted = QStringLiteral("'%1'").arg(name.simplified());
            if (!held.contains(quoted, Qt::CaseInsensitive))
                held << quoted;
        }
        lines << QStringLiteral("Kunde %1 '%2' (%3) heter %4 %5")
                     .arg(key.first, key.second, sales.join(QStringLiteral(", ")),
                          held.join(QStringLiteral(" eller ")), books);
    }
    return QStringLiteral("Samme kundenummer står for to forskjellige kunder:\n") + lines.join(QLatin1Char('\n'))
           + QStringLiteral("\n\nEn annen kasse har trolig laget en kunde med samme nummer. Gi kunden på salget et "
                            "ledig nummer %1 og skriv det som CustomerID på salget i salgsfilen '%2'; er det samme "
                            "kunde, rett navnet der (CustomerName). Ingenting er overført, og datasettet står "
                            "fortsatt i listen.")
                 .arg(books, QFileInfo(salesFile).fileName());
}

} // namespace br
