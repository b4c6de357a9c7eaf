// Fault specs and request paths: the parts of the server whose mistakes would only show as a
// wrongly injected fault or a file served from the wrong place.
#include "tools/server/faults.h"
#include "tools/server/request_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tv::server::Fault;

// Each row is one spec string. For a valid row the parsed kind, number, URL and remaining count
// are compared; for an invalid row only the absence of a result is checked, and its other fields
// are never read.
TEST(FaultSpec, ParsesEveryKindAndRefusesTheRest)
{
    const struct
    {
        const char *spec;
        bool valid;
        Fault::Kind kind;
        qint64 number;
        QString url;
        // Rows without a "*N" suffix expect -1 here; "status:500*4" expects 4.
        int remaining;
    } cases[] = {
        {"status:500", true, Fault::Kind::Status, 500, {}, -1},
        {"status:500*4", true, Fault::Kind::Status, 500, {}, 4},
        {"delay:250", true, Fault::Kind::Delay, 250, {}, -1},
        {"drop", true, Fault::Kind::Drop, 0, {}, -1},
        {"drop*1", true, Fault::Kind::Drop, 0, {}, 1},
        {"empty", true, Fault::Kind::Empty, 0, {}, -1},
        {"truncate:0", true, Fault::Kind::Truncate, 0, {}, -1},
        {"redirect:http://127.0.0.1:9/a?b=1", true, Fault::Kind::Redirect, 0, "http://127.0.0.1:9/a?b=1", -1},
        {"redirect:http://h/x*y", true, Fault::Kind::Redirect, 0, "http://h/x*y", -1},
        {"redirect:http://h/x*2", true, Fault::Kind::Redirect, 0, "http://h/x", 2},
        {"status:99", false, {}, 0, {}, 0},
        {"status:600", false, {}, 0, {}, 0},
        {"status:", false, {}, 0, {}, 0},
        {"delay:-5", false, {}, 0, {}, 0},
        {"truncate:many", false, {}, 0, {}, 0},
        {"drop:1", false, {}, 0, {}, 0},
        {"redirect:", false, {}, 0, {}, 0},
        {"explode", false, {}, 0, {}, 0},
        {"", false, {}, 0, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spec);
        const auto fault = tv::server::parseFault(QString::fromUtf8(c.spec));
        ASSERT_EQ(fault.has_value(), c.valid);
        // Invalid specs stop here, because their placeholder fields say nothing about a parse.
        if (!fault)
            continue;
        EXPECT_EQ(fault->kind, c.kind);
        EXPECT_EQ(fault->number, c.number);
        EXPECT_EQ(fault->url, c.url);
        EXPECT_EQ(fault->remaining, c.remaining);
    }
}

// The empty prefix matches every path, so it works as the fallback rule. "download/res/" is longer
// and wins wherever both prefixes match.
TEST(FaultTable, LongestPrefixWinsAndCountsRunOut)
{
    tv::server::FaultTable table;
    ASSERT_TRUE(table.set("", "status:500"));
    // With empty*2, the first two matching takes return Empty and then the entry is spent.
    ASSERT_TRUE(table.set("download/res/", "empty*2"));
    const struct
    {
        const char *path;
        Fault::Kind kind;
    } steps[] = {
        {"download/res/a.tovi", Fault::Kind::Empty},
        {"download/common/x", Fault::Kind::Status},
        {"download/res/b.tovi", Fault::Kind::Empty},
        {"download/res/c.tovi", Fault::Kind::Status}, // the counted fault is used up
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.path);
        // take() both finds the rule and uses up one count of it. Trace: a.tovi gets Empty (one
        // use left), common/x falls to the empty prefix, b.tovi gets the last Empty, and c.tovi
        // falls back to status:500.
        const auto fault = table.take(QString::fromUtf8(step.path));
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(fault->kind, step.kind);
    }
    table.clear();
    // clear() drops every rule, including the uncounted fallback, so no path gets a fault
    // afterwards.
    EXPECT_FALSE(table.take("download/res/a.tovi").has_value());
}

TEST(RequestPath, NormalisedFormsAndEscapes)
{
    const struct
    {
        const char *decoded;
        const char *normalised;
        bool escapes;
    } cases[] = {
        {"/login.jsp", "login.jsp", false},
        {"//login.jsp", "login.jsp", false},
        {"/download//common/x", "download/common/x", false},
        {"/download/res/\\swf\\cat.swf", "download/res/swf/cat.swf", false},
        {"\\\\download\\res", "download/res", false},
        {"/download/../client/users.txt", "download/../client/users.txt", true},
        {"/download/..\\..\\x", "download/../../x", true},
        {"/download/a..b/c", "download/a..b/c", false},
        {"/download/.../c", "download/.../c", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.decoded);
        // normalisedPath drops leading slashes, folds doubled slashes and turns backslashes into
        // slashes. It leaves ".." segments in place so escapesFolder can still see them:
        // "/download/..\\..\\x" becomes "download/../../x".
        const QString path = tv::server::normalisedPath(QString::fromUtf8(c.decoded));
        EXPECT_EQ(path, QString::fromUtf8(c.normalised));
        // Only a whole ".." segment counts as an escape; "a..b" and "..." are ordinary names.
        EXPECT_EQ(tv::server::escapesFolder(path), c.escapes);
    }
    // A path with an embedded NUL character counts as escaping even though it has no ".." segment.
    EXPECT_TRUE(tv::server::escapesFolder(QString("download/a") + QChar(0) + "b"));
}

// Builds a real tree: a file inside the root, a secret in a second temporary folder, and two
// symbolic links, one leading out of the root and one staying inside it.
TEST(RequestPath, FileInsideAcceptsOnlyRegularFilesBelowTheRoot)
{
    const QTemporaryDir root;
    const QTemporaryDir outside;
    ASSERT_TRUE(root.isValid() && outside.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath("download/res"));
    QFile inner(root.filePath("download/res/a.tovi"));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();
    QFile secret(outside.filePath("secret"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    // QFile::link(target, linkName): this link lies inside the root and points at the file outside
    // it.
    ASSERT_TRUE(QFile::link(secret.fileName(), root.filePath("download/res/link")));
    ASSERT_TRUE(QFile::link(root.filePath("download/res/a.tovi"), root.filePath("download/res/inner-link")));

    const struct
    {
        const char *relative;
        bool served;
    } cases[] = {
        {"download/res/a.tovi", true},
        {"download/res/inner-link", true},
        {"download/res", false},       // a folder
        {"download/res/none", false},  // missing
        {"download/res/link", false},  // leads outside
        {"download/../download/res/a.tovi", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.relative);
        // fileInside judges where a link leads, so inner-link is served and link is not. A path
        // with ".." is refused even when it would land back inside the root, and so are a folder,
        // an absent file and the empty path.
        EXPECT_EQ(tv::server::fileInside(root.path(), QString::fromUtf8(c.relative)).has_value(),
                  c.served);
    }
}

} // namespace
