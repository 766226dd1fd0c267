#pragma once

#include "NumberedError.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

#include <gtest/gtest.h>
#include <unistd.h>

// Small helpers that many tests share.
namespace br::test {

// A text written in the test's UTF-8 source.
inline QString T(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The error number a call raises (the database layer's and the saved
// recordsets' numbers); 0 when it raises none.
inline int errorOf(const std::function<void()> &f, QString *description = nullptr)
{
    try {
        f();
    } catch (const NumberedError &e) {
        if (description)
            *description = e.description();
        return e.number();
    }
    return 0;
}

// The bytes of a file, or "<missing>" when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes bytes to a file, replacing it; false when it cannot.
inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Root may read and write any file and folder: a test of refused access
// takes an ordinary user's identity while one of these lives.
class AsOrdinaryUser
{
public:
    AsOrdinaryUser()
    {
        if (::geteuid() == 0)
            m_switched = ::seteuid(65534) == 0;
    }
    ~AsOrdinaryUser()
    {
        if (m_switched && ::seteuid(0) != 0)
            ADD_FAILURE() << "could not return to root";
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    bool m_switched = false;
};

} // namespace br::test
