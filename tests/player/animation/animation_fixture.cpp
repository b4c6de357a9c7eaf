/*
 * Implements the animation window fixture. It points the sound output at one null sink and the
 * player variable at the binary in the build directory, creates the store folders, and builds
 * frmSWF windows from the shared program values. Helpers put enciphered demo movies and list texts
 * on the reference servers. Others count the logged requests for lists and movies, so tests can
 * check what the window fetched.
 */
#include "tests/player/animation/animation_fixture.h"

#include "tools/pack/demo_movie.h"
#include "flash/shockwave_flash.h"
#include "platform/store.h"
#include "player/content/crypt_file.h"
#include "tests/support/support.h"

namespace tv::test {

const NullSink &AnimationWindowTest::output()
{
    // A function-local static, created on first use and shared by every test in the program.
    static const NullSink sink;
    return sink;
}

AnimationWindowTest::AnimationWindowTest()
    : m_output("PULSE_SINK", output().name().toUtf8()),
      m_ruffle("TOVIREAD_RUFFLE", (binDir() + "/ruffle").toUtf8())
{
    // The store folders must exist before a window downloads into them.
    Store::current().createFolders();
}

AnimationWindowTest::~AnimationWindowTest()
{
    // The window goes first, while the message box closer and the environment it may use still
    // exist.
    m_window.reset();
}

frmSWF &AnimationWindowTest::openWindow(qint16 position, qint16 listId, const QString &file)
{
    ProgramValues &values = programValues();
    values.animationPosition = position;
    values.animationListId = listId;
    values.animationFileName = file;
    // Assigning a new window destroys any window the test opened before.
    m_window = std::make_unique<frmSWF>();
    m_window->load();
    m_window->show();
    return *m_window;
}

void AnimationWindowTest::addMovie(const QString &name, int frames, double rate)
{
    swf::DemoMovieOptions options;
    options.frames = frames;
    options.frameRate = rate;
    options.variant = frames;
    // The plain movie lies outside what the download server serves.
    ASSERT_TRUE(m_env.data().write(QStringLiteral("plain/") + name, swf::demoMovie(options)));
    // The plain file is enciphered into the folder the download server serves; any result but Done
    // fails the test.
    const content::CryptResult result =
        content::cryptFile(m_env.data().path() + "/plain/" + name,
                           m_env.data().path() + "/download/res/swf/" + name, true);
    ASSERT_EQ(result, content::CryptResult::Done);
}

void AnimationWindowTest::addList(int id, const QString &text)
{
    ASSERT_TRUE(m_env.data().write(QStringLiteral("client/swf/%1.txt").arg(id), text.toUtf8()));
}

int AnimationWindowTest::listRequests(int id) const
{
    int count = 0;
    for (const LoggedRequest &request : m_env.server()->requests()) {
        // A list request is a content.jsp request with this exact query; for example, id 7 gives
        // "big_detail_id=7&commond1=1".
        if (request.path.endsWith(QLatin1String("content.jsp")) &&
            request.query == QStringLiteral("big_detail_id=%1&commond1=1").arg(id))
            ++count;
    }
    return count;
}

int AnimationWindowTest::movieRequests(const QString &name) const
{
    int count = 0;
    for (const LoggedRequest &request : m_env.server()->requests()) {
        // Counts download-server requests whose path ends with the name.
        if (request.server == QLatin1String("download") && request.path.endsWith(name))
            ++count;
    }
    return count;
}

QStringList AnimationWindowTest::messages() const
{
    QStringList texts;
    for (const SeenMessage &box : m_boxes.seen())
        texts << box.text;
    return texts;
}

bool AnimationWindowTest::waitForMovie(int timeoutMs)
{
    // Flash() is checked first because the window may not have a player yet.
    return waitUntil([this] { return m_window->Flash() && m_window->Flash()->started(); }, timeoutMs);
}

} // namespace tv::test
