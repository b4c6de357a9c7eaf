#pragma once

#include <QStringList>

#include <string>

// One sub-command of toviread-pack: its arguments after the command name in, exit code out.
// Errors go to stderr as one line.
namespace tv::pack {

using CommandFn = int (*)(const QStringList &args);

struct Command
{
    const char *name;
    const char *usage;
    CommandFn run;
    // Whether the command draws text or pictures: only those pay for a GUI application,
    // which the font database needs.
    bool draws = false;
};

// Ends a command that failed: "who: why" on stderr, and the exit code 1.
int fail(const char *who, const std::string &why);

// Each command lives in its own file.
int runDemo(const QStringList &args);
int runRar(const QStringList &args);    // rar.cpp
int runKeygen(const QStringList &args); // keys.cpp
int runSign(const QStringList &args);   // keys.cpp
int runEncrypt(const QStringList &args); // encrypt.cpp
int runDecrypt(const QStringList &args); // encrypt.cpp
int runBook(const QStringList &args);    // book.cpp
int runSwf(const QStringList &args);     // swf.cpp
int runParentPin(const QStringList &args); // parent_pin.cpp

} // namespace tv::pack
