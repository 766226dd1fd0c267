#include "backoffice/EditableTableModel.h"

#include "TillDatabase.h"
#include "db/Database.h"

#include <gtest/gtest.h>

namespace br {
namespace {

// The row for a new one stands after the last row of the table, so it shows
// only once every page has been read; pages read before it are inserted
// above it and a row added through it comes after what was read.
TEST(EditableTableModel, TheNewRowFollowsTheLastPage)
{
    test::TillDatabase till;
    till.db().Execute("DELETE FROM Tax");
    for (int code : {1, 2, 3})
        till.insert("Tax", {{"TaxCode", code}, {"Rate", 10.0 * code}});
    auto db = std::make_shared<Database>();
    db->open(till.path);
    EditableTableModel model(QStringLiteral("Tax"), {{QStringLiteral("Kode"), QStringLiteral("TaxCode")},
                                                     {QStringLiteral("Sats"), QStringLiteral("Rate")}});
    model.setAllowAddNew(true);
    model.setPageSize(2);
    model.setDatabase(db);
    model.setQuery(QString(), {}, model.sortTerms(QStringLiteral("TaxCode")));

    std::vector<std::pair<int, int>> inserted;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserted.emplace_back(first, last); });
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.isNewRow(1));
    model.fetchMore();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_TRUE(model.isNewRow(3));
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{2, 2}, {3, 3}})) << "the page, then the new row";

    EXPECT_TRUE(model.setData(model.index(3, 0), "9"));
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.index(3, 0).data().toString(), "9");
    EXPECT_TRUE(model.isNewRow(4));
    EXPECT_FALSE(model.removeRows(0, 1)) << "deleting is not allowed";
    EXPECT_EQ(till.rows("SELECT TaxCode FROM Tax ORDER BY TaxCode"), (QStringList{"1", "2", "3", "9"}));
    db->Close();
}

// Once a far search has counted the rows, the row for a new one follows the
// count; a cell edited far down is written to its own row, a row deleted
// there leaves the rows around it in place.
TEST(EditableTableModel, WritesFarDownAListThatHoldsAWindow)
{
    test::TillDatabase till;
    till.db().Execute("DELETE FROM Tax");
    till.db().BeginTrans();
    for (int code = 1; code <= 600; ++code)
        till.insert("Tax", {{"TaxCode", code}, {"Rate", 1.0}});
    till.db().CommitTrans();
    auto db = std::make_shared<Database>();
    db->open(till.path);
    EditableTableModel model(QStringLiteral("Tax"), {{QStringLiteral("Kode"), QStringLiteral("TaxCode")},
                                                     {QStringLiteral("Sats"), QStringLiteral("Rate")}});
    model.setAllowAddNew(true);
    model.setAllowDelete(true);
    model.setPageSize(4);
    model.setDatabase(db);
    model.setQuery(QString(), {}, model.sortTerms(QStringLiteral("TaxCode")));

    EXPECT_EQ(model.findPrefix(0, QStringLiteral("500"), -1), 499);
    EXPECT_EQ(model.rowCount(), 601);
    EXPECT_TRUE(model.isNewRow(600));
    EXPECT_TRUE(model.setData(model.index(498, 1), "7"));
    EXPECT_EQ(model.index(498, 1).data(Qt::EditRole).toString(), "7");
    EXPECT_TRUE(model.removeRows(10, 1)) << "a row out of the window";
    EXPECT_EQ(model.rowCount(), 600);
    EXPECT_EQ(model.index(497, 0).data().toString(), "499");
    EXPECT_EQ(model.index(10, 0).data().toString(), "12");
    EXPECT_TRUE(model.setData(model.index(599, 0), "900"));
    EXPECT_EQ(model.rowCount(), 601);
    EXPECT_EQ(model.index(599, 0).data().toString(), "900");
    EXPECT_TRUE(model.isNewRow(600));
    EXPECT_EQ(till.rows("SELECT TaxCode FROM Tax WHERE Rate = 7 OR TaxCode IN (11, 900) ORDER BY TaxCode"),
              (QStringList{"499", "900"}));
    db->Close();
}

} // namespace
} // namespace br
