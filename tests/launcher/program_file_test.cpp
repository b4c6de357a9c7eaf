// Program files the launcher installs: under the name it asked for, and only with a signature
// made for that name; the store records the version installed.
#include "launcher/program_file.h"

#include "controls/download/bkdlcontrol.h"
#include "signing/program_signature.h"
#include "signing/signature.h"
#include "platform/store.h"
#include "tests/support/reference_server.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

namespace {

namespace sig = tv::signature;
using tv::test::readFile;

TEST(ProgramFile, IsInstalledUnderTheNameAskedForWhateverAHandlerSetsMeanwhile)
{
    const sig::KeyPair keys = sig::generate();
    const QByteArray extractor = "#!/bin/sh\nexit 0\n";
    tv::test::DataFolder data{false};
    ASSERT_TRUE(data.write("download/common/pass.dll", extractor));
    ASSERT_TRUE(data.write("download/common/pass.dll.sig",
                           sig::signProgram("pass.dll", 1, extractor, keys.privateHex)));
    ASSERT_TRUE(data.write("download/images/cover_image/d.gif", "GIF89a"));
    tv::test::ReferenceServer server(data.path());
    ASSERT_TRUE(server.isRunning()) << qPrintable(server.error());

    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    const tv::Store store(drive.path());
    ASSERT_TRUE(store.createFolders());
    const QString pictures = store.pic();
    tv::bkDLControl control;
    // During the wait for the program file, a handler (as the window's cover timer does)
    // aims the control at a cover picture and tries to start it.
    bool coverTried = false;
    bool coverStarted = false;
    QObject::connect(&control, &tv::bkDLControl::DLConnected, [&] {
        if (std::exchange(coverTried, true))
            return;
        control.setFileURL(server.downloadBase() + "download/images/cover_image/d.gif");
        control.setSaveFilePath(pictures);
        coverStarted = control.BeginDownload(true);
    });
    EXPECT_TRUE(tv::launcher::installProgramFile(
        control, server.downloadBase() + "download/common/pass.dll", store, keys.publicHex));
    EXPECT_TRUE(coverTried);
    EXPECT_FALSE(coverStarted); // the control was busy
    EXPECT_EQ(readFile(store.root() + "/pass.dll"), extractor);
    EXPECT_TRUE(QFileInfo(store.root() + "/pass.dll").isExecutable());
    EXPECT_EQ(store.programVersion("pass.dll"), 1);
    EXPECT_TRUE(QDir(pictures).isEmpty());
    EXPECT_EQ(QDir(store.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"pass.dll", "pass.dll.version", "pic", "res", "sound", "temp"}));
}

TEST(ProgramFile, ASignatureForAnotherNameInstallsNothing)
{
    const sig::KeyPair keys = sig::generate();
    const QByteArray extractor = "#!/bin/sh\nexit 0\n";
    tv::test::DataFolder data{false};
    // The extractor with its valid signature, offered as the player.
    ASSERT_TRUE(data.write("download/common/toviread.dll", extractor));
    ASSERT_TRUE(data.write("download/common/toviread.dll.sig",
                           sig::signProgram("pass.dll", 1, extractor, keys.privateHex)));
    tv::test::ReferenceServer server(data.path());
    ASSERT_TRUE(server.isRunning()) << qPrintable(server.error());

    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    const tv::Store store(drive.path());
    ASSERT_TRUE(QDir().mkpath(store.root()));
    tv::bkDLControl control;
    EXPECT_FALSE(tv::launcher::installProgramFile(
        control, server.downloadBase() + "download/common/toviread.dll", store, keys.publicHex));
    EXPECT_TRUE(QDir(store.root()).isEmpty());
}

} // namespace
