/*
 * Turns the ChildMode and ParentPin settings into the program's child mode, tells the user when
 * they are refused, and attaches a window guard to windows while child mode is on.
 */
#include "player/session/child_mode.h"

#include "platform/settings.h"
#include "player/session/program_values.h"
#include "player/session/window_guard.h"
#include "signing/password_hash.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTextStream>

namespace tv {

Result<ChildMode> ChildMode::fromSettings(const Settings &settings)
{
    ChildMode mode;
    // With child mode off, the PIN is not looked at at all, so a missing or malformed PIN only
    // matters when the mode is on.
    if (!settings.childMode())
        return mode;
    // The empty case is checked before the format so that each case gets its own message.
    if (settings.parentPin().isEmpty())
        return failure(QStringLiteral(
            "儿童模式需要家长密码，但没有设置家长密码（ParentPin），程序不会以儿童模式启动。"
            "请用 toviread-pack parent-pin 生成家长密码并写入设置，或关闭儿童模式（ChildMode=0）。"));
    if (!isPasswordRecord(settings.parentPin()))
        return failure(QStringLiteral(
            "家长密码（ParentPin）的格式不对，程序不会以儿童模式启动。"
            "请用 toviread-pack parent-pin 重新生成家长密码，或关闭儿童模式（ChildMode=0）。"));
    mode.m_on = true;
    mode.m_gate = ParentGate(settings.parentPin());
    return mode;
}

std::optional<ChildMode> startChildMode(const Settings &settings)
{
    Result<ChildMode> mode = ChildMode::fromSettings(settings);
    if (mode)
        return std::move(*mode);
    const QString why = QString::fromStdString(mode.error());
    // The reason goes to standard error as well as to a modal box, so it is recorded even when
    // nobody reads the box.
    QTextStream(stderr) << why << '\n';
    QMessageBox box(QMessageBox::Critical, QStringLiteral("提示"), why, QMessageBox::Ok);
    // The Ok button is given a Chinese caption to match the box's text.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
    return std::nullopt;
}

void installChildMode(QWidget &window, std::initializer_list<QWidget *> buttons)
{
    // The mode is read from the program values that main filled at start, so this call only works
    // after that.
    ChildMode &mode = programValues().childMode;
    if (!mode.isOn())
        return;
    // Every guard receives the same gate object by reference, never a copy.
    new WindowGuard(window, QList<QWidget *>(buttons), mode.gate());
}

} // namespace tv
