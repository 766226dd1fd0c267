// A file of a library that links the database layer: its headers and the base's are there.
#include "base/Value.h"
#include "db/Database.h"
