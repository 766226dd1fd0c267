#include "import/UpdateSection.h"

#include "base/TextOrder.h"
#include "core/GlobalState.h"
#include "core/TableCursorSlot.h"
#include "db/ColumnTypes.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "import/ImportRun.h"
#include "import/ImportSource.h"
#include "import/StepRunner.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

namespace br {

namespace {

void appendVarint(std::string &out, quint64 n)
{
    while (n >= 0x80) {
        out += char(0x80 | (n & 0x7F));
        n >>= 7;
    }
    out += char(n);
}

// One key column's stored value, appended so that two values give the same
// bytes exactly when the database finds them equal: Null only Null, whole
// numbers and fractions by their number, texts by their sort weights (no
// regard to case).
void appendKeyPart(std::string &key, const Value &stored)
{
    switch (stored.type()) {
    case Value::Type::Empty:
    case Value::Type::Null:
        key += 'N';
        return;
    case Value::Type::Boolean:
    case Value::Type::Integer:
        key += 'I';
        appendVarint(key, quint64(stored.toInteger()));
        return;
    case Value::Type::Double: {
        const double d = stored.toDouble();
        if (d == std::trunc(d) && std::fabs(d) < 9.0e18) {
            key += 'I';
            appendVarint(key, quint64(qint64(d)));
        } else {
            key += 'D';
            char bytes[sizeof d];
            std::memcpy(bytes, &d, sizeof d);
            key.append(bytes, sizeof d);
        }
        return;
    }
    case Value::Type::Text:
    case Value::Type::DateTime: {
        const QString text = stored.toText();
        const auto points = text.toUcs4();
        key += 'T';
        appendVarint(key, quint64(points.size()));
        for (const char32_t c : points)
            appendVarint(key, textSortWeight(c));
        return;
    }
    }
}

struct Match
{
    qint64 rowid = 0; // the first row stored with the key
    int count = 0;
};

// The till's rows of one table by their key.
class TillKeys
{
public:
    TillKeys(const UpdateSection &section, const BoundFieldMap &bound)
        : m_bound(bound)
    {
        Database &db = *gs().db;
        QStringList columns;
        for (const QString &name : section.keys) {
            Key k;
            k.column = db.Field(section.table, name);
            for (std::size_t i = 0; i < section.map->size(); ++i) {
                if ((*section.map)[i].target.compare(name, Qt::CaseInsensitive) == 0)
                    k.assignment = i;
            }
            m_keys.push_back(k);
            columns << name;
        }
        auto rs = db.OpenRecordset(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                                       .arg(columns.join(QStringLiteral(", ")), section.table),
                                   dbOpenForwardOnly);
        std::string key;
        for (; !rs->Eof(); rs->MoveNext()) {
            key.clear();
            for (int i = 0; i < int(m_keys.size()); ++i)
                appendKeyPart(key, rs->value(i + 1));
            Match &m = m_rows[key];
            if (m.count++ == 0)
                m.rowid = rs->value(0).toInteger();
        }
    }

    // The source row's key as its till row holds it. Never fails: a value
    // that cannot be read or converted is the Null a new row keeps.
    std::string ofSource(const ImportSource &source) const
    {
        std::string key;
        for (const Key &k : m_keys) {
            Value stored = Value::null();
            if (k.assignment) {
                try {
                    stored = toStorage(k.column, m_bound.value(*k.assignment, source));
                } catch (const NumberedError &) {
                }
            }
            appendKeyPart(key, stored);
        }
        return key;
    }

    const Match *find(const std::string &key) const
    {
        const auto found = m_rows.find(key);
        return found == m_rows.end() ? nullptr : &found->second;
    }

    void added(const std::string &key, qint64 rowid)
    {
        Match &m = m_rows[key];
        if (m.count++ == 0)
            m.rowid = rowid;
    }

private:
    struct Key
    {
        ColumnSpec column;
        std::optional<std::size_t> assignment; // none: the map does not write it, so always Null
    };
    const BoundFieldMap &m_bound;
    std::vector<Key> m_keys;
    std::unordered_map<std::string, Match> m_rows;
};

} // namespace

void runUpdateSection(ImportRun &run, ImportSource *source, const UpdateSection &section)
{
    // A source that could not be opened or read, or one without rows,
    // leaves the table as it was.
    if (!source || source->AbsolutePosition() < 0)
        return;
    StepRunner &runner = run.runner();
    Database &db = *gs().db;
    std::optional<StepRunner::QuietStretch> quiet;
    if (section.quietCursor)
        quiet.emplace(runner);
    if (!run.beginSection())
        return;
    std::unique_ptr<Recordset> cursor;
    runner.step([&] { cursor = db.OpenRecordset(section.table, dbOpenTable); });
    const BoundFieldMap map(*section.map, *source);
    std::unique_ptr<TillKeys> keys;
    if (cursor)
        runner.step([&] { keys = std::make_unique<TillKeys>(section, map); });
    if (!keys) {
        // Without the till's keys every row would be added again.
        run.endSection();
        return;
    }
    const qint64 rows = source->RecordCount();
    run.setProgressRange(rows);
    if (!quiet)
        quiet.emplace(runner);

    qint64 counter = 1;
    for (qint64 i = 0; i < rows && run.sectionIntact(); ++i) {
        const std::string key = keys->ofSource(*source);
        const Match *match = keys->find(key);
        bool writing = false;
        if (!match) {
            writing = runner.step([&] { cursor->AddNew(); });
        } else if (match->count == 1 || !section.onlyLoneMatch) {
            writing = runner.step([&] {
                cursor->setBookmark(match->rowid);
                cursor->Edit();
            });
        }
        if (writing) {
            map.assign(runner, *source, *cursor);
            const bool adding = cursor->EditMode() == dbEditAdd;
            if (runner.step([&] { cursor->Update(); })) {
                if (adding)
                    runner.step([&] { keys->added(key, cursor->LastModified()); });
            } else {
                // The refused row is given up; the till's row stays as it was.
                try {
                    cursor->CancelUpdate();
                } catch (...) {
                }
            }
        }
        std::optional<NumberedError> unread;
        runner.step([&] {
            try {
                source->MoveNext();
            } catch (const NumberedError &e) {
                unread.emplace(e);
                throw;
            }
        });
        if (unread) {
            // A file that could not be read to its end: the rows it gave
            // are not kept either, and the operator is told at the end.
            run.abandonSection(*unread);
            break;
        }
        ++counter;
        run.setProgressValue(counter);
        run.letEventsRun();
    }

    if (!section.quietEnd)
        quiet.reset();
    run.fillProgress();
    runner.step([&] { cursor->Close(); });
    if (section.shared)
        runner.step([&] { *section.shared = db.OpenRecordset(section.table, dbOpenTable); });
    quiet.reset();
    run.endSection();
}

} // namespace br
