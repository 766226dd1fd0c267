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

} // namespace
} // namespace br
