#pragma once

#include "import/FieldMap.h"

#include <QString>
#include <QStringList>

namespace br {

class ImportRun;
class ImportSource;
class TableCursorSlot;

// A section of an update: each source row rewrites the till's row with the
// same key or is added; nothing is deleted. The key is compared as the till
// stores it: the source's values go through the map's conversions and the
// column's type (a value the column would refuse counts as the Null a new
// row gets), Null matches Null, and texts compare without regard to case as
// the database compares them. So every row the run stores, with a quote, a
// blank or a Null in its key, is found again by its own key, later in the
// same run as on the next one.
//
// The till's keys are read once, when the section begins, and kept current
// as rows are added: one look-up per source row whatever the table holds.
// Where several till rows share a key the first stored is the one rewritten,
// or, with onlyLoneMatch, none. Rows are reached by their row id through the
// section's own table cursor; a table that has a shared cursor gets a new
// table cursor at the end.
//
// Every failure from the emptiness test to the end of the row loop passes
// without a word; quietCursor and quietEnd widen that stretch.
struct UpdateSection
{
    QString table;
    const FieldMap *map = nullptr;
    QStringList keys;                 // target columns, each written by the map
    bool onlyLoneMatch = false;       // several matching rows: the source row writes nothing
    TableCursorSlot *shared = nullptr;
    bool quietCursor = true;          // false: the write cursor and the bar's range under the run's handler
    bool quietEnd = false;            // true: the bar's end and the shared cursor's replacement too
};

void runUpdateSection(ImportRun &run, ImportSource *source, const UpdateSection &section);

} // namespace br
