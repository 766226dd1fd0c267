// A file of a library that links the database layer but not the till.
#include "db/Database.h"
#include "sale/FrmMain.h"
