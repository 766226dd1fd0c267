#pragma once

#include "ScopedEnv.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace br::test {

// A pseudo-terminal pair: a serial port opens the slave side by its path, the
// test reads what arrives on the master side.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(m_master, 0);
        EXPECT_EQ(grantpt(m_master), 0);
        EXPECT_EQ(unlockpt(m_master), 0);
        m_slavePath = QString::fromLocal8Bit(ptsname(m_master));
        // Held open so that the master side never sees a hang-up between the port's sessions.
        m_slaveHold = ::open(m_slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        EXPECT_GE(m_slaveHold, 0);
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal()
    {
        ::close(m_slaveHold);
        ::close(m_master);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    const QString &slavePath() const { return m_slavePath; }

    // Everything that arrives until the line has been quiet for a moment.
    QByteArray readAll(int quietMs = 200)
    {
        QByteArray out;
        for (;;) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0)
                return out;
            char buf[256];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                return out;
            out.append(buf, n);
        }
    }

private:
    int m_master = -1;
    int m_slaveHold = -1;
    QString m_slavePath;
};

} // namespace br::test
