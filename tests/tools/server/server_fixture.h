#pragma once

#include "tests/support/reference_server.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tv::test {

// A suite against the reference servers: one data folder (the demo data) made once for the
// suite, and a server of its own over it for each test, started with extraArgs() and a
// database of its own (sessions and login counts outlive a server in its database, and the
// tests of a suite start afresh).
class ServerFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_data = std::make_unique<DataFolder>();
        ASSERT_TRUE(s_data->error().isEmpty()) << qPrintable(s_data->error());
    }
    static void TearDownTestSuite() { s_data.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_database.isValid());
        m_server = std::make_unique<ReferenceServer>(
            s_data->path(), QStringList{"--database", "sqlite:" + m_database.filePath("server.db")}
                + extraArgs());
        ASSERT_TRUE(m_server->isRunning()) << qPrintable(m_server->error());
    }

    virtual QStringList extraArgs() const { return {}; }

    static inline std::unique_ptr<DataFolder> s_data;
    QTemporaryDir m_database;
    std::unique_ptr<ReferenceServer> m_server;
};

} // namespace tv::test
