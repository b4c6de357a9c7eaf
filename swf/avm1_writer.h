#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>

// ActionScript 1/2 byte code, written by hand: the few actions our controller movie and our
// demo movies need.
namespace tv::swf {

class ActionWriter
{
public:
    // A value pushed on the stack.
    struct Undefined {};
    using Value = std::variant<QString, qint32, bool, Undefined>;

    // Push of one or more values, in order (the last one ends up on top).
    ActionWriter &push(std::initializer_list<Value> values);
    ActionWriter &getVariable();  // name -> value
    ActionWriter &setVariable();  // name, value ->
    ActionWriter &getMember();    // object, name -> value
    ActionWriter &setMember();    // object, name, value ->
    ActionWriter &defineLocal();  // name, value ->
    // args (last argument first), count, object, method name -> result
    ActionWriter &callMethod();
    ActionWriter &pop();
    ActionWriter &add2();
    ActionWriter &equals2();
    ActionWriter &lessThan();     // a, b -> a < b
    ActionWriter &logicalNot();
    ActionWriter &returnValue();
    ActionWriter &play();
    ActionWriter &stop();
    // Loads url into the target (a level such as "_level9999" or a clip).
    ActionWriter &getUrl(const QString &url, const QString &target);
    // An anonymous function (pushed on the stack) with named parameters; body writes its code.
    ActionWriter &defineFunction(const QStringList &params,
                                 const std::function<void(ActionWriter &)> &body);
    // Runs `then` when the value on top of the stack converts to false (it is popped).
    ActionWriter &unless(const std::function<void(ActionWriter &)> &then);

    // The code, ended by the End action.
    QByteArray finish() const;
    // The code without the End action (function bodies).
    const QByteArray &code() const { return m_code; }

    // Convenience: the value of a dotted path such as "_level0._currentframe" on the stack.
    ActionWriter &pushPath(const QString &path);

private:
    ActionWriter &simple(quint8 code);
    ActionWriter &record(quint8 code, const QByteArray &payload);

    QByteArray m_code;
};

} // namespace tv::swf
