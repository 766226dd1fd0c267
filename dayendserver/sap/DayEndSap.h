#pragma once

#include <QString>

namespace br {

// Posts one day-end data set (its prefix; "" for the unnamed one) to the
// accounting company: logon, master data, one company transaction for every
// sale, the question, the archive. Leaves server().DayEndFailed true when the
// company refused part of it, the logon was refused or the data set could not
// be committed or archived; the data set then stays listed unless it was
// committed.
//
// The files are looked for in server().programFolder, the company database
// in server().Datapath unless the setting is a full path. With NoDayEnd 1 it
// is a dry run: no logon, synchronisation, transaction or posting, yet the
// question is asked and Yes archives the files.
void DayEndSAP(const QString &Prefix);

// The hook for errors left by an earlier run; there are none to look for, so
// it answers true and the run goes on.
bool CheckPendingErrors();

} // namespace br
