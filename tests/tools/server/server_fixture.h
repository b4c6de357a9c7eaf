#pragma once

#include "tests/support/reference_server.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace tv::test {

// A suite against the reference servers: one data folder (the demo data) made once for the
// suite, and a server of its own over it for each test, started with extraArgs().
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
        m_server = std::make_unique<ReferenceServer>(s_data->path(), extraArgs());
        ASSERT_TRUE(m_server->isRunning()) << qPrintable(m_server->error());
    }

    virtual QStringList extraArgs() const { return {}; }

    static inline std::unique_ptr<DataFolder> s_data;
    std::unique_ptr<ReferenceServer> m_server;
};

} // namespace tv::test
