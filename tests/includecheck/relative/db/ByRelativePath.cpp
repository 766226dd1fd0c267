// A file of a library whose folder has the folder of another beside it.
#include "../sale/FrmMain.h"
