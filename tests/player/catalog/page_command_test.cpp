/*
 * Checks how parsePageCommand reads a page title: only a lower-case "vb:" prefix makes a command,
 * the name is what stands before "(", and the arguments are the quoted or bare items inside. The
 * second test shows that arg(i) returns an optional, empty past the last argument.
 */
#include "player/catalog/page_command.h"

#include <gtest/gtest.h>

namespace {

TEST(PageCommand, ParseTable)
{
    struct Case
    {
        QString title;
        bool isCommand;
        QString name;
        QStringList args;
    };
    // A blank after the prefix yields no name but still splits "Operate 12" off as an argument.
    // Blanks inside quotes survive, blanks outside them are dropped, and unquoted arguments such
    // as 1 are accepted.
    const Case cases[] = {
        {"vb:Operate('12','a.mp3')", true, "Operate", {"12", "a.mp3"}},
        {"VB:Operate('12','a.mp3')", false, "", {}},
        {"vb: Operate('12','a.mp3')", true, "", {"Operate 12", "a.mp3"}},
        {"vb:Operate('12')", true, "Operate", {"12"}},
        {"vb:openMp3(' b.mp3')", true, "openMp3", {" b.mp3"}},
        {"vb:openMp3( 'b.mp3' )", true, "openMp3", {"b.mp3"}},
        {"vb:downloadALL", true, "", {}},
        {"vb:downloadALL()", true, "downloadALL", {""}},
        {"vb:OperateSWF('0','7','猫','cat.swf')", true, "OperateSWF", {"0", "7", "猫", "cat.swf"}},
        {"vb:OperateIsPlay(1)", true, "OperateIsPlay", {"1"}},
        {"http://127.0.0.1/register.jsp", false, "", {}},
        {"", false, "", {}},
    };
    for (const Case &c : cases) {
        const tv::PageCommand command = tv::parsePageCommand(c.title);
        EXPECT_EQ(command.isCommand, c.isCommand) << qPrintable(c.title);
        EXPECT_EQ(command.name, c.name) << qPrintable(c.title);
        EXPECT_EQ(command.args, c.args) << qPrintable(c.title);
    }
}

TEST(PageCommand, MissingArgumentsAreAbsentAndSurplusOnesIgnored)
{
    const tv::PageCommand command = tv::parsePageCommand("vb:Operate('12')");
    EXPECT_EQ(command.arg(0), QString("12"));
    EXPECT_FALSE(command.arg(1).has_value());
    // Three arguments given where one is read: arg(0) is still the first, and the extra two cause
    // no failure.
    const tv::PageCommand surplus = tv::parsePageCommand("vb:openMp3('a.mp3','x','y')");
    EXPECT_EQ(surplus.arg(0), QString("a.mp3"));
}

} // namespace
