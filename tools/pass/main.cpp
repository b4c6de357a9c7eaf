// toviread-pass: the extractor the player runs as "pass.dll":
//   toviread-pass e -O+ -hp<password> "<archive>"  "<dest>\"
// or with a bare "-hp" and the password in TOVIREAD_PASS_PASSWORD, as the player runs it.
// Exit 0 when every file was extracted; otherwise non-zero and one line on stderr.
#include "tools/pass/command_line.h"
#include "tools/pass/flat_extract.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    // stderr carries one line, the extractor's own: any note Qt might print is left out.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    const auto line = tv::pass::parseCommandLine(app.arguments().mid(1));
    if (!line) {
        std::fputs("usage: toviread-pass e -O+ -hp[<password>] <archive> <dest>\\\n"
                   "a bare -hp reads the password from TOVIREAD_PASS_PASSWORD\n",
                   stderr);
        return 2;
    }
    const tv::Result<int> extracted = tv::pass::extractFlat(
        line->archive.toStdString(), line->dest.toStdString(), line->password.toStdString());
    if (!extracted) {
        // One line, whatever the names quoted in it hold.
        std::string message = extracted.error();
        std::replace_if(message.begin(), message.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7f; }, ' ');
        std::fprintf(stderr, "toviread-pass: %s\n", message.c_str());
        return 1;
    }
    return 0;
}
