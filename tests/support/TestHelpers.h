#pragma once

#include "base/NumberedError.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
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

// A file's permission bits, set-id bits included, shown in octal when a
// test fails.
struct FileMode
{
    FileMode(mode_t bits)
        : bits(bits)
    {
    }
    mode_t bits;
    friend bool operator==(FileMode, FileMode) = default;
};
inline void PrintTo(FileMode mode, std::ostream *out)
{
    char text[8];
    std::snprintf(text, sizeof text, "0%o", unsigned(mode.bits));
    *out << text;
}

// The mode of a file; 0 when it is not there.
inline FileMode modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The umask a program may be started with, for the tests of file modes: a
// case names it and whether the folder is shared with its group (the
// set-group-id bit), and gives the mode a new file must get there.
struct FolderModeCase
{
    mode_t umask;
    bool shared;
    FileMode newFile() const { return shared ? 0660 : 0600; }
    std::string name() const
    {
        char text[48];
        std::snprintf(text, sizeof text, "%s folder, umask %03o", shared ? "shared" : "closed", unsigned(umask));
        return text;
    }
};
inline constexpr FolderModeCase folderModeCases[] = {{000, false}, {022, false}, {000, true}, {022, true}};

// The process's umask while it lives (a child process started meanwhile
// takes it too).
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask)
        : m_old(::umask(mask))
    {
    }
    ~UmaskScope() { ::umask(m_old); }
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;

private:
    mode_t m_old;
};

// Puts a case in force while it lives: the umask and the folder's mode.
class FolderModeScope
{
public:
    FolderModeScope(const FolderModeCase &c, const QString &folder)
        : m_umask(c.umask)
    {
        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), c.shared ? 02770 : 0700), 0);
    }

private:
    UmaskScope m_umask;
};

} // namespace br::test
