#include "DesktopPrograms.h"
#include "XDesktop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;

// The till's data folder on a small file system of its own (a tmpfs
// mounted over it, the set-up tool's files copied in), so that a file
// filling it makes the disk full for the real till. Unmounted when done.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &folder) : m_folder(folder)
    {
        QTemporaryDir staging;
        const QStringList files = QDir(folder).entryList(QDir::Files);
        for (const QString &f : files)
            QFile::copy(QDir(folder).filePath(f), staging.filePath(f));
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=4m,mode=0700") != 0) {
            m_why = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
        for (const QString &f : files)
            QFile::copy(staging.filePath(f), QDir(folder).filePath(f));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

    // Fills what is left of the disk with one file; false if it did not fill.
    bool fill()
    {
        QFile filler(QDir(m_folder).filePath(QStringLiteral("fyll")));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(64 * 1024, '\0');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        return true;
    }
    void free() { QFile::remove(QDir(m_folder).filePath(QStringLiteral("fyll"))); }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_why;
};

class FullDiskKeyboard : public TillDesktopTest
{
protected:
    qint64 productLines() const
    {
        return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1"));
    }
};

// A scan on a full disk is told as a full disk; the disk freed as the box
// says, the same till sells a dozen sales for cash at a cashier's pace, each
// stored once, and all of it is in the file after the till has ended.
TEST_P(FullDiskKeyboard, AfterAFullDiskIsFreedTheSameTillStoresEverySale)
{
    SmallDisk disk(till.folder());
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here (" << disk.why().toStdString() << ")";
    const auto main = till.start();
    ASSERT_TRUE(main);
    ASSERT_TRUE(disk.fill());
    desktop.type(QStringLiteral("1001"));
    desktop.key(QStringLiteral("Return"));
    // The database's message bears the program's name.
    const auto full = desktop.waitForFocus(QStringLiteral("BrastelPOS"), {main->id}, 10000);
    ASSERT_TRUE(full) << "no box told the full disk: " << desktop.state().toStdString();
    shot(QStringLiteral("full-disk"));
    EXPECT_EQ(productLines(), 0);
    disk.free();
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(focusOn(SaleScreenTitle, {full->id}, "the sale screen did not get the keys back"));

    // The line the full disk stopped is taken again with Enter; then the
    // dozen sales, each closed in cash with the receipt's box answered
    // (no printer is set up).
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 1; })) << desktop.state().toStdString();
    const QStringList products{"", "1001", "1002", "1003", "1004", "1005", "1006",
                               "1007", "1008", "1009", "1010", "1011", "1012"};
    qint64 sales = 0;
    for (const QString &product : products) {
        if (!product.isEmpty()) {
            desktop.type(product);
            desktop.key(QStringLiteral("Return"));
        }
        desktop.key(QStringLiteral("F10"));
        desktop.type(QStringLiteral("200"));
        desktop.key(QStringLiteral("Return"));
        ++sales;
        const auto receipt = desktop.waitForFocus(SaleScreenTitle, {main->id}, 10000);
        ASSERT_TRUE(receipt) << "sale " << sales << ": " << desktop.state().toStdString();
        desktop.key(QStringLiteral("Return"));
        ASSERT_TRUE(focusOn(SaleScreenTitle, {receipt->id}, "the sale screen did not get the keys back"));
    }
    desktop.key(QStringLiteral("ctrl+x"));
    EXPECT_EQ(till.process().waitForEnd(), 0) << till.process().output().toStdString();

    // Read back from the file: thirteen sales of one product line each, in
    // the order sold, each with its cash.
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM Sales")), 13);
    EXPECT_EQ(productLines(), 13);
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(DISTINCT SalesID) FROM SalesLines WHERE TransType = 1")), 13);
    EXPECT_EQ(till.query(QStringLiteral("SELECT ProductID FROM SalesLines WHERE TransType = 1 ORDER BY SalesID DESC "
                                        "LIMIT 1"))
                  .toText(),
              QStringLiteral("1012"));
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(DISTINCT SalesID) FROM SalesLines WHERE TransType = 10")), 13)
        << "each sale's cash (transaction type 10)";
}

INSTANTIATE_TEST_SUITE_P(, FullDiskKeyboard, ::testing::Values(Manager::Absent, Manager::Openbox), testName);

} // namespace
} // namespace br::test
