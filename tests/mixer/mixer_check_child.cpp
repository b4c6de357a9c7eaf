// Runs the mixer's sound check in a process of its own, for the tests of the checks that end
// the program. Every message box that appears is reported on standard output as one JSON
// line {"title", "text", "icon"} and closed with its button, as a user would; when the check
// returns, {"isControl": true|false} follows and the program exits with 0.
#include "mixer/mixer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {

void report(const QJsonObject &object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).append('\n').constData(),
               stdout);
    std::fflush(stdout);
}

void closeMessageBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || box->buttons().isEmpty())
        return;
    report({{"title", box->windowTitle()},
            {"text", box->text()},
            {"icon", static_cast<int>(box->icon())}});
    box->buttons().constFirst()->click();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &closeMessageBox);
    closer.start(20);

    tv::mixer::Mixer mixer;
    report({{"isControl", mixer.IsControl()}});
    return 0;
}
