#pragma once

#include <QString>

#include <functional>

namespace br {

// The Visma road of one data set: the data set is loaded into the server's
// database, its orders and the till's new and changed customers, products
// and price rows and the day's vouchers are written into the two work
// files beside their targets (EDIFileName and VoucherFileName), the voucher
// counter moves on, and the operator is asked whether to deliver. Yes: the
// order file, then the voucher file replace their targets, the written
// master-data rows get Status 0 and the data set gets its done names. No:
// the work files go and the data set stays listed.
//
// Delivery follows the server's archive rule: the pending delivery and its
// work files are recorded in the server's database before the first rename,
// and what a stopped run leaves is finished before the next Visma run; a
// delivered data set is never run twice.
//
// Input it cannot use stops the run with a message and DayEndFailed set;
// nothing is delivered or archived and the counter has not moved.
void DayEndVisma(const QString &Prefix);

// Where the road's status lines go: the window's log list. Unset, they go
// nowhere.
void setVismaLog(std::function<void(const QString &line)> log);

// Tests: called after each target is delivered, with its name.
void setVismaDeliveryHook(std::function<void(const QString &target)> hook);

// The name the server's records of work files carry as their till.
QString vismaRecordOwner();

} // namespace br
