// A loadable extension for the standard sqlite3 tool: the database layer's
// text collation and functions, from the layer's own code, so that the
// ordinary tool can read, query and check a till's file.
//
//   sqlite3 BrastelPOS.mdb
//   sqlite> .load /path/to/build/tools/brsqlite
//   sqlite> PRAGMA integrity_check;

#include "db/TextCollation.h"

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

extern "C" int sqlite3_brsqlite_init(sqlite3 *db, char **, const sqlite3_api_routines *api)
{
    SQLITE_EXTENSION_INIT2(api);
    br::registerTextFunctions(db);
    return SQLITE_OK;
}
