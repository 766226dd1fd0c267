// Writes the export server's data files of a shop of a given size for the
// till's imports, row by row as the export server writes them: the columns
// of examples/import/ (Products, PriceMatrix, Customers) in the compact form.
//
//   import_files <folder> <products> <price rules> <customers>
//
// Products are numbered from 100000, a rule names the product of its
// number modulo the products and one of 500 customers, customers are
// numbered from 10000. Prints the files with their sizes.

#include "recordset/PersistedRecordset.h"
#include "recordset/RecordsetFormats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

using namespace br;

namespace {

// Takes the column list from the example and asks value() for one field at a time, with n counted
// from 0. Just one row is held here at a time, so the number of rows does not decide this loop's
// memory. With rows at 0 the loop is skipped and a file without rows is finished.
void writeFile(const QString &example, const QString &target, qint64 rows,
               const std::function<Value(const RecordsetField &, qint64)> &value)
{
    const std::vector<RecordsetField> fields = PersistedRecordset::open(example).fields();
    QFile file(target);
    // Truncate empties a file left by an earlier run. The writer below works on this file's
    // handle, so the file has to stay open until finish() has run.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        std::exit(1);
    }
    AdtgFileWriter out(file.handle(), fields, target);
    std::vector<Value> row;
    for (qint64 n = 0; n < rows; ++n) {
        row.clear();
        for (const RecordsetField &f : fields)
            row.push_back(value(f, n));
        out.append(row);
    }
    // finish() comes before close(), because the writer still needs the open handle, and before
    // the size is read for the printed line.
    out.finish();
    file.close();
    std::printf("%s: %lld rows, %.1f MB\n", qPrintable(target), static_cast<long long>(rows),
                double(QFileInfo(target).size()) / 1e6);
}

// Compares without regard to case, so the spelling of a column in the example files need not match
// the names used below.
bool is(const RecordsetField &f, const char *name)
{
    return f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: import_files <folder> <products> <price rules> <customers>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // toLongLong() gives 0 for text that is not a number, so such an argument makes a file without
    // rows.
    const qint64 products = QByteArray(argv[2]).toLongLong();
    const qint64 rules = QByteArray(argv[3]).toLongLong();
    const qint64 customers = QByteArray(argv[4]).toLongLong();
    const QString examples = QStringLiteral(BR_EXAMPLES_DIR "/import/");

    writeFile(examples + QStringLiteral("Products.xml"), folder.filePath(QStringLiteral("Products.DAT")), products,
              [](const RecordsetField &f, qint64 n) -> Value {
                  if (is(f, "ID"))
                      return QString::number(100000 + n);
                  // Pads the number to 11 digits after the prefix, 13 characters in all: row 0
                  // gives 2000000100000.
                  if (is(f, "BarCode"))
                      return QStringLiteral("20%1").arg(100000 + n, 11, 10, QLatin1Char('0'));
                  if (is(f, "Description"))
                      return QStringLiteral("Vare nr. %1 blåbærsyltetøy").arg(n);
                  if (is(f, "VATCode"))
                      return 3;
                  if (is(f, "Factor") || is(f, "DefaultQty"))
                      return 1;
                  // Steps of a quarter, which a double holds exactly: row 0 costs 10.00, row 999
                  // costs 259.75, and row 1000 is 10.00 again.
                  if (is(f, "Price") || is(f, "CostPrice"))
                      return 10.0 + double(n % 1000) / 4;
                  return 0;
              });
    writeFile(examples + QStringLiteral("PriceMatrix.xml"), folder.filePath(QStringLiteral("PriceMatrix.DAT")), rules,
              [products](const RecordsetField &f, qint64 n) -> Value {
                  // The max() keeps the modulo from dividing by zero when no products are asked
                  // for.
                  if (is(f, "ProdNo"))
                      return QString::number(100000 + n % std::max<qint64>(products, 1));
                  // The customer changes once per pass over the products. With 1,000 products,
                  // rule 2500 names product 100500 and customer 10002.
                  if (is(f, "CustNo"))
                      return 10000 + (n / std::max<qint64>(products, 1)) % 500;
                  if (is(f, "SalePr"))
                      return 9.0 + double(n % 1000) / 4;
                  if (is(f, "SaleDcP"))
                      return double(n % 20);
                  return 0;
              });
    writeFile(examples + QStringLiteral("Customers.xml"), folder.filePath(QStringLiteral("Customers.DAT")), customers,
              [](const RecordsetField &f, qint64 n) -> Value {
                  if (is(f, "ID"))
                      return 10000 + n;
                  // Text columns get their own name and the row number, so a column called Name
                  // holds "Name 7" in row 7.
                  if (f.type == FieldType::Text)
                      return QStringLiteral("%1 %2").arg(f.name).arg(n);
                  return 0;
              });
    return 0;
}
