#pragma once

#include "erp/ErpTypes.h"

#include "db/Database.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace br::erp {

// What a company object shares with the business objects it made: the
// company database while logged on, the open transaction, the last error
// and the key of the object added last. Business objects keep it alive, so
// an object used after its company was released is refused as not connected.
class CompanySession
{
public:
    Database db;
    bool connected = false;
    bool inTransaction = false;
    ErpError last;
    QString newObjectCode;

    // A call that changes the company (add, update, connect, query, start or
    // end of a transaction) clears the last error and runs `work`, which
    // returns 0 or refuses through refuse(). A refusal of an add or update
    // inside a transaction rolls the transaction back and ends it. Returns
    // the call's result: 0, or the refusal's code (never 0).
    int call(const std::function<int()> &work, bool endsTransactionWhenRefused = false);
    // Records a refusal as the last error; returns its code (or -1 for a code
    // of 0, so that the result still says "refused").
    int refuse(int code, const QString &text);
    // Fails unless logged on.
    int requireConnected();

    // Test hooks: the next changing call is refused with this code and text
    // (a code of 0 included) without touching the transaction, or succeeds
    // and leaves this code as its last error.
    struct Injected
    {
        bool refuse = true;
        int code = 0;
        QString text;
    };
    std::optional<Injected> injected;

    // Runs one write whole, inside the open company transaction or on its own.
    void write(const std::function<void()> &work);
};

using SessionPtr = std::shared_ptr<CompanySession>;

} // namespace br::erp
