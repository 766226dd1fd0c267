#pragma once

#include "core/Login.h"
#include "form/Routine.h"

#include <QString>

#include <optional>

namespace br {

// What the till's core calls by name: its own maintenance operations (so a
// test can watch or replace them) and what lies above it (the main window,
// the imports, the printers). The app layer binds them all.
namespace routines {

inline Routine<void()> OpenConnections{"OpenConnections"};
inline Routine<void()> OpenTables{"OpenTables"};
inline Routine<void()> CloseTables{"CloseTables"};
inline Routine<void()> CloseConnections{"CloseConnections"};
// False with the reason when the repair failed.
inline Routine<bool(QString *error)> RepairDatabase{"RepairDatabase"};
inline Routine<void()> RebuildIndexes{"RebuildIndexes"};
// The index rebuild of the command line, checked afterwards; false with the
// reason when the database is not whole after it.
inline Routine<bool(QString *error)> ReindexDatabase{"ReindexDatabase"};
// The schema upgrade with its list of what it did; false when it failed.
inline Routine<bool()> UpgradeDatabase{"UpgradeDatabase"};
inline Routine<bool(bool Silent)> ImportProductsVBus{"ImportProductsVBus"};
// What is still due on the open sale: not 0 while a sale is open.
inline Routine<double()> AmountDue{"AmountDue"};
// The open sale's receipt number (Sales.ID of its row); nullopt while no
// sale is open.
inline Routine<std::optional<qint32>()> OpenSaleID{"OpenSaleID"};
inline Routine<bool(bool Silent)> ImportCustomersVBus{"ImportCustomersVBus"};
inline Routine<bool(bool Silent)> UpdateProductsVBus{"UpdateProductsVBus"};
inline Routine<void(bool Silent)> ImportSelBuyVBus{"ImportSelBuyVBus"};
inline Routine<bool(bool Silent)> UpdateCustomersVBus{"UpdateCustomersVBus"};
inline Routine<bool(bool Silent)> UpdateSelBuyVBus{"UpdateSelBuyVBus"};
inline Routine<bool(qint32 customerNumber)> GetSpecificCustomerVBus{"GetSpecificCustomerVBus"};
inline Routine<void(const QString &number)> GetSpecificProductVBus{"GetSpecificProductVBus"};
inline Routine<void()> CheckDefaultPrinter{"CheckDefaultPrinter"};
inline Routine<void()> CheckReceiptPrinter{"CheckReceiptPrinter"};
// Finishes what day-end runs that a crash or a failure stopped left: their
// files are delivered or removed by their records (the day-end's own).
inline Routine<void()> FinishDayEndFiles{"FinishDayEndFiles"};
// Puts in the order file the orders of closed sales that a crash or a failure
// kept out of it (the order export's own records).
inline Routine<void()> FinishPendingOrders{"FinishPendingOrders"};
// Loads the main window (its load handler runs) and shows it, not modal.
inline Routine<void()> ShowMainWindow{"ShowMainWindow"};

inline Routine<void()> ShowLogin{"ShowLogin"};
inline Routine<void()> LogOut{"LogOut"};
// The main window shows who is logged in: the status bar, the login menu
// mark and the entry fields the rights open.
inline Routine<void(LoginRole role)> ShowLoginState{"ShowLoginState"};
// The main window locks the entry fields that the rights string locks.
inline Routine<void()> ApplyFieldRights{"ApplyFieldRights"};

} // namespace routines

} // namespace br
