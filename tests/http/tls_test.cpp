// The programs' own https requests: they trust the system's authorities plus those of CaFile,
// refuse every other certificate, and tell that refusal apart from other failures.
#include "http/http.h"
#include "platform/settings.h"
#include "http/transfer.h"
#include "tests/http/loopback_server.h"
#include "tests/support/scoped_setting.h"
#include "tests/support/support.h"
#include "tests/support/test_ca.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>

namespace {

using tv::HttpFailure;
using tv::test::LoopbackServer;
using tv::test::ScopedSetting;
using tv::test::TestCa;

// A TLS server on loopback answering "ok" to every GET, with a certificate of the test CA.
std::unique_ptr<LoopbackServer> tlsServer(const TestCa::Issued &issued)
{
    // A server built with a certificate and key file serves TLS.
    auto server = std::make_unique<LoopbackServer>(issued.certificateFile, issued.keyFile);
    server->server().Get(".*", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("ok", "text/plain");
    });
    // A failed start gives nullptr, so the caller's ASSERT_TRUE(server) stops the case.
    return server->start() ? std::move(server) : nullptr;
}

// Every case goes through both the blocking HttpRequest and the asynchronous Transfer, so both
// paths must keep the same trust rules.
TEST(Tls, OwnRequestsTrustTheSystemAndCaFileAndNothingElse)
{
    TestCa ca;
    ASSERT_TRUE(ca.error().isEmpty()) << qPrintable(ca.error());
    // The certificate names the loopback address, so the host check passes and only trust in the
    // CA decides the outcome.
    const auto valid = ca.issue("valid", {"IP:127.0.0.1", "DNS:localhost"});
    // This certificate is issued by the same CA but names another host, so only the host name
    // check can refuse it.
    const auto otherHost = ca.issue("other", {"DNS:other.example"});
    // This certificate has the same CA and address, so only its validity period can refuse it.
    const auto expired = ca.issue("expired", {"IP:127.0.0.1"}, TestCa::Validity::Expired);
    ASSERT_TRUE(ca.error().isEmpty()) << qPrintable(ca.error());
    QTemporaryDir temp;
    // This file exists but holds no certificate, which is a separate case from a CaFile path that
    // is missing.
    const QString noCertificate = temp.filePath("empty.pem");
    {
        QFile file(noCertificate);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a certificate\n");
    }

    // Each case holds a reference to its certificate; the Issued objects outlive the loop.
    struct Case
    {
        const char *name;
        const TestCa::Issued &certificate;
        QString caFile;
        bool completes;
    };
    const Case cases[] = {
        {"the CA in CaFile", valid, ca.caFile(), true},
        {"no CaFile", valid, {}, false},
        {"a CaFile without a certificate", valid, noCertificate, false},
        {"a CaFile that is not there", valid, temp.filePath("absent.pem"), false},
        {"another host's certificate", otherHost, ca.caFile(), false},
        {"an expired certificate", expired, ca.caFile(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts its own server, because the certificate it presents differs from case
        // to case.
        const auto server = tlsServer(c.certificate);
        ASSERT_TRUE(server);
        const ScopedSetting caFile("TOVIREAD_CA_FILE", c.caFile);

        tv::HttpRequest request;
        request.setTimeouts(tv::kServerTimeouts);
        request.open("GET", server->base() + "file.txt");
        EXPECT_EQ(request.send(), c.completes);
        // A refusal must be reported as Tls and not as a plain network failure.
        EXPECT_EQ(request.failure(), c.completes ? HttpFailure::None : HttpFailure::Tls);
        EXPECT_EQ(request.responseBody(), c.completes ? QByteArray("ok") : QByteArray());

        // Transfer reports failure through a progress report with status Error, so lastFailure is
        // read at that moment, before anything else can change it.
        tv::Transfer transfer;
        QSignalSpy completed(&transfer, &tv::Transfer::completed);
        HttpFailure transferFailure = HttpFailure::None;
        bool ended = false;
        QObject::connect(&transfer, &tv::Transfer::progress, &transfer,
                         [&](const QString &, tv::Transfer::Status status) {
                             if (status == tv::Transfer::Error) {
                                 transferFailure = transfer.lastFailure();
                                 ended = true;
                             }
                         });
        QObject::connect(&transfer, &tv::Transfer::completed, &transfer, [&] { ended = true; });
        // start returns no error for a well-formed https address; the TLS refusal only arrives
        // later, from the event loop.
        ASSERT_FALSE(transfer.start(server->base() + "file.txt", "t"));
        ASSERT_TRUE(tv::test::waitUntil([&] { return ended; }, 20000));
        EXPECT_EQ(completed.size(), c.completes ? 1 : 0);
        EXPECT_EQ(transferFailure, c.completes ? HttpFailure::None : HttpFailure::Tls);
    }
}

TEST(Tls, ARefusedCertificateIsNoOrdinaryNetworkFailure)
{
    // No server at all: a network failure, not a secure connection refused.
    tv::HttpRequest request;
    request.setTimeouts(tv::kServerTimeouts);
    // Nothing listens on closedPort(), so the connection fails before any TLS handshake begins.
    request.open("GET", QStringLiteral("https://127.0.0.1:%1/x").arg(tv::test::closedPort()));
    EXPECT_FALSE(request.send());
    EXPECT_EQ(request.failure(), HttpFailure::Network);
}

} // namespace
