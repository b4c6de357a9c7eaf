/*
 * Tests three session routines against known expectations: how textToPostBytes encodes a form
 * text, how postRequest answers and retries against a local reference server with injected faults,
 * and how deleteFilesIn and deleteFolder clear a scratch folder.
 */
#include "player/session/delete_folder.h"
#include "player/session/post_bytes.h"
#include "player/session/post_request.h"
#include "tests/support/reference_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each character becomes one byte and a blank becomes '+'; an empty text gives one NUL byte, not
// an empty array.
TEST(TextToPostBytes, OneByteACharacterBlanksAsPlus)
{
    const std::pair<QString, QByteArray> cases[] = {
        {"agentType=toviread", "agentType=toviread"},
        {"a b", "a+b"},
        {" ", "+"},
        {"", QByteArray(1, '\0')},
    };
    for (const auto &[text, bytes] : cases)
        EXPECT_EQ(tv::textToPostBytes(text), bytes) << qPrintable(text);
}

class PostRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The requests below ask for index=7, which the server answers with this text.
        ASSERT_TRUE(m_data.write("client/content/7.txt", "p01.tovi||3||x;"));
        m_server = std::make_unique<tv::test::ReferenceServer>(m_data.path());
        ASSERT_TRUE(m_server->isRunning()) << qPrintable(m_server->error());
    }
    // Counts the requests the server logged since the last clearLog.
    int sends() const { return static_cast<int>(m_server->requests().size()); }

    tv::test::DataFolder m_data{false};
    std::unique_ptr<tv::test::ReferenceServer> m_server;
};

TEST_F(PostRequestTest, AnswersAndFailures)
{
    struct Case
    {
        const char *fault; // for "update_content/", or none
        QString answer;
        int sends;
    };
    // A 500 status or an empty body counts as an answer and is not sent again. With "drop*2" the
    // answer comes on the third send.
    const Case cases[] = {
        {nullptr, "p01.tovi||3||x;", 1},
        {"empty", "", 1},          // 200 with an empty body
        {"status:500", "", 1},     // another status: no retry
        {"drop", "", 4},           // no answer: four sends, then ""
        {"drop*2", "p01.tovi||3||x;", 3},
    };
    const QString url = m_server->clientBase() + "update_content/getContent1.jsp?index=7";
    for (const Case &c : cases) {
        // Faults and the log are cleared for each case, so the send counts belong to that case
        // alone.
        m_server->clearFaults();
        m_server->clearLog();
        if (c.fault)
            ASSERT_TRUE(m_server->setFault("update_content/", c.fault));
        EXPECT_EQ(tv::postRequest(url, ""), c.answer) << (c.fault ? c.fault : "none");
        EXPECT_EQ(sends(), c.sends) << (c.fault ? c.fault : "none");
    }
    const auto log = m_server->requests();
    ASSERT_FALSE(log.isEmpty());
    // The request is sent as a POST.
    EXPECT_EQ(log.last().method, "POST");
}

// Five requests in a row must each get the full answer, never an empty one.
TEST_F(PostRequestTest, FiveRequestsInARowEachGetTheirAnswer)
{
    const QString url = m_server->clientBase() + "update_content/getContent1.jsp?index=7";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tv::postRequest(url, ""), "p01.tovi||3||x;") << i;
}

TEST(PostRequest, UnreachableServerGivesEmptyText)
{
    // Port 9 on the loopback address is expected to have no listener, so the request fails and
    // postRequest gives an empty text.
    EXPECT_EQ(tv::postRequest("http://127.0.0.1:9/login.jsp", ""), "");
}

// deleteFilesIn removes only the files directly in the folder, hidden ones included, and leaves
// the subfolders and their files. deleteFolder then removes the whole tree.
TEST(DeleteFolder, RemovesEverythingBelowAndFilesInLeavesFolders)
{
    QTemporaryDir root;
    const QString scratch = root.filePath("temp_tovi");
    ASSERT_TRUE(QDir().mkpath(scratch + "/book/locked"));
    for (const QString &file : {scratch + "/1.gif", scratch + "/.hidden", scratch + "/book/2.mp3",
                                scratch + "/book/locked/3.mp3"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The read-only file sits in a folder without write permission, and the test still expects
    // deleteFolder to remove the whole tree.
    QFile::setPermissions(scratch + "/book/locked/3.mp3", QFile::ReadOwner);
    QFile::setPermissions(scratch + "/book/locked", QFile::ReadOwner | QFile::ExeOwner);

    tv::deleteFilesIn(scratch);
    EXPECT_FALSE(QFileInfo::exists(scratch + "/1.gif"));
    EXPECT_FALSE(QFileInfo::exists(scratch + "/.hidden"));
    EXPECT_TRUE(QFileInfo::exists(scratch + "/book/2.mp3"));

    tv::deleteFolder(scratch, false);
    EXPECT_FALSE(QFileInfo::exists(scratch));
    // Calling deleteFolder on a folder already gone must leave the parent in place.
    tv::deleteFolder(scratch, false); // a missing folder is no error
    EXPECT_TRUE(QFileInfo::exists(root.path()));
}

} // namespace
