// The full product import as the operator waits for it: products and price
// rules from the export server's data files (or over ODBC from the accounting
// test server), then the index rebuild, against raw SQLite loading the same
// rows already converted. Used by pos_bench, which interleaves the samples.
#pragma once

#include <QString>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace br::bench {

// One sample of a whole run and its two parts.
struct ImportTimes
{
    double wall = 0, cpu = 0;                   // the whole run
    double sectionsWall = 0, sectionsCpu = 0;   // the import's sections (raw: the loads)
    double rebuildWall = 0, rebuildCpu = 0;     // the index rebuild
};

// Makes the shop's words and codes the same way as the rest of pos_bench.
struct ShopWords
{
    std::mt19937 *random = nullptr;
    std::function<QString()> description;
    std::function<QString()> ean13;
};

class ImportRoad
{
public:
    // raw: a raw connection on the till's database, which gs() holds open.
    // products: the size of the shop's register; it has `rules` price rules,
    // four a product when 0.
    ImportRoad(sqlite3 *raw, const QString &folder, ShopWords words, int products = 50000, int rules = 0);
    ~ImportRoad();

    // Writes the data files, adds a year of sales to the database (once; a
    // reused database keeps it), keeps a copy of the tables the import
    // replaces and learns the indexes the rebuild makes.
    void prepare();

    // Every sample starts from the tables as prepare() kept them.
    ImportTimes layerFromFiles();
    ImportTimes rawLoad();
    // The product update (UpdateProductsVBus) from the same files, then the
    // rebuild, into a till that holds those rows already (as the raw load
    // leaves them) or into empty Products and PriceMatrix.
    ImportTimes updateFromFiles(bool holding);

    // Whole runs from data files, medians in seconds over the samples taken.
    struct Medians
    {
        int products = 0;
        double fullImport = 0, updateHolding = 0, updateEmpty = 0;
    };
    Medians medians() const;

    // The ODBC road: false (with the reason) when the accounting test server
    // cannot start or this build has none.
    bool startOdbc(std::string *why);
    ImportTimes layerOverOdbc();
    ImportTimes rawLoadWithTax();

    // Whether the layer (the full import, or the update into a till that
    // holds the rows) and the raw load left the same rows (after one sample
    // of each); prints the finding.
    bool sameRows(bool withTax);
    // The questions the layer's runs asked, each once with its count.
    void printQuestions() const;
    // The data files' sizes and the memory a source holds while it is read.
    void printSources(bool odbc);
    // The table of the two parts, medians over the samples taken.
    void printParts(int rounds) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The full customer import from the export server's data file
// (ImportCustomersVBus, silent as the command line runs it) beside a raw load
// of the same rows into the same table with its indexes: on a raw
// connection BEGIN IMMEDIATE, DELETE, prepared INSERTs of the rows as the
// import stores them, COMMIT. Every sample starts from the shop's customers,
// put back untimed.
class CustomerImportRoad
{
public:
    CustomerImportRoad(sqlite3 *raw, const QString &folder, int customers);
    ~CustomerImportRoad();

    // Writes the data file (the columns of examples/import/Customers.xml, in
    // the compact form), keeps the table and learns from one untimed run the
    // rows the import stores, which the raw load inserts.
    void prepare();
    ImportTimes layerFromFile();
    ImportTimes rawLoad();
    // Whether the layer's and the raw load's tables hold the same rows.
    bool sameRows();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace br::bench
