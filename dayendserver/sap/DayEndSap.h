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
// The run records the data set as pending in the server's database before
// the company transaction, and every document and journal entry it posts
// carries the data set's reference (SapPostingReference.h). A later run of
// a data set still pending asks the logged-on company for that reference:
// when the company holds it, the earlier run's commit stands, so the data
// set is recorded as posted and archived without posting it again (the log
// says so); otherwise it is posted as any other.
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
