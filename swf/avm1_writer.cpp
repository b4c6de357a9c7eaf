/*
 * Assembles AVM1 action byte code into m_code through chained calls that append one action each.
 * One-byte actions go through simple(). Actions with data go through record(), which writes the
 * code, a 16-bit length and the payload. defineFunction and unless first write their body into a
 * separate ActionWriter, so its byte size is known for the header, then append the body after it.
 * finish() adds the End action.
 */
#include "swf/avm1_writer.h"

#include "swf/swf_writer.h"

#include <QtEndian>

namespace tv::swf {

namespace {

// Codes 0x80 and above carry a length and payload and are written with record(); those below are
// single bytes.
enum ActionCode : quint8 {
    kActionEnd = 0x00,
    kActionPlay = 0x06,
    kActionStop = 0x07,
    kActionNot = 0x12,
    kActionPop = 0x17,
    kActionGetVariable = 0x1C,
    kActionSetVariable = 0x1D,
    kActionDefineLocal = 0x3C,
    kActionReturn = 0x3E,
    kActionAdd2 = 0x47,
    kActionLess2 = 0x48,
    kActionEquals2 = 0x49,
    kActionGetMember = 0x4E,
    kActionSetMember = 0x4F,
    kActionCallMethod = 0x52,
    kActionGetUrl = 0x83,
    kActionPush = 0x96,
    kActionDefineFunction = 0x9B,
    kActionIf = 0x9D,
};

void appendString(QByteArray &out, const QString &text)
{
    out.append(text.toUtf8());
    out.append('\0');
}

} // namespace

ActionWriter &ActionWriter::simple(quint8 code)
{
    m_code.append(char(code));
    return *this;
}

// The layout is the code byte, the payload length through appendU16, then the payload.
ActionWriter &ActionWriter::record(quint8 code, const QByteArray &payload)
{
    m_code.append(char(code));
    appendU16(m_code, quint16(payload.size()));
    m_code.append(payload);
    return *this;
}

ActionWriter &ActionWriter::push(std::initializer_list<Value> values)
{
    QByteArray payload;
    for (const Value &value : values) {
        // Each value is prefixed by its Push type byte: 0 string, 7 32-bit integer, 5 boolean, 3
        // undefined. push({"x", 1}) gives the payload 00 'x' 00 07 01 00 00 00.
        if (const auto *text = std::get_if<QString>(&value)) {
            payload.append(char(0));
            appendString(payload, *text);
        } else if (const auto *number = std::get_if<qint32>(&value)) {
            payload.append(char(7));
            char b[4];
            qToLittleEndian(quint32(*number), b);
            payload.append(b, 4);
        } else if (const auto *flag = std::get_if<bool>(&value)) {
            payload.append(char(5));
            payload.append(char(*flag ? 1 : 0));
        } else {
            payload.append(char(3));
        }
    }
    return record(kActionPush, payload);
}

ActionWriter &ActionWriter::pushPath(const QString &path)
{
    const QStringList parts = path.split(u'.');
    // "a.b.c" becomes push a, getVariable, then push b and push c, each followed by getMember,
    // leaving c's value on the stack.
    push({parts.first()}).getVariable();
    for (qsizetype i = 1; i < parts.size(); ++i)
        push({parts[i]}).getMember();
    return *this;
}

ActionWriter &ActionWriter::getVariable() { return simple(kActionGetVariable); }
ActionWriter &ActionWriter::setVariable() { return simple(kActionSetVariable); }
ActionWriter &ActionWriter::getMember() { return simple(kActionGetMember); }
ActionWriter &ActionWriter::setMember() { return simple(kActionSetMember); }
ActionWriter &ActionWriter::defineLocal() { return simple(kActionDefineLocal); }
ActionWriter &ActionWriter::callMethod() { return simple(kActionCallMethod); }
ActionWriter &ActionWriter::pop() { return simple(kActionPop); }
ActionWriter &ActionWriter::add2() { return simple(kActionAdd2); }
ActionWriter &ActionWriter::equals2() { return simple(kActionEquals2); }
ActionWriter &ActionWriter::lessThan() { return simple(kActionLess2); }
ActionWriter &ActionWriter::logicalNot() { return simple(kActionNot); }
ActionWriter &ActionWriter::returnValue() { return simple(kActionReturn); }
ActionWriter &ActionWriter::play() { return simple(kActionPlay); }
ActionWriter &ActionWriter::stop() { return simple(kActionStop); }

ActionWriter &ActionWriter::getUrl(const QString &url, const QString &target)
{
    QByteArray payload;
    appendString(payload, url);
    appendString(payload, target);
    return record(kActionGetUrl, payload);
}

ActionWriter &ActionWriter::defineFunction(const QStringList &params,
                                           const std::function<void(ActionWriter &)> &body)
{
    // The body is written first because the header must state its size; the body bytes then follow
    // the record directly.
    ActionWriter inner;
    body(inner);
    QByteArray payload;
    // An empty name makes the function anonymous, so the player pushes it instead of binding it to
    // a name.
    appendString(payload, QString()); // anonymous: the function is pushed
    appendU16(payload, quint16(params.size()));
    for (const QString &param : params)
        appendString(payload, param);
    appendU16(payload, quint16(inner.code().size()));
    record(kActionDefineFunction, payload);
    m_code.append(inner.code());
    return *this;
}

ActionWriter &ActionWriter::unless(const std::function<void(ActionWriter &)> &then)
{
    ActionWriter inner;
    then(inner);
    // If jumps over the branch when the value is true.
    QByteArray offset(2, '\0');
    // The offset counts bytes from the end of the If action, so it skips exactly the branch; a
    // 3-byte branch gives offset 3.
    qToLittleEndian(qint16(inner.code().size()), offset.data());
    record(kActionIf, offset);
    m_code.append(inner.code());
    return *this;
}

QByteArray ActionWriter::finish() const
{
    // Returns a copy with End appended; m_code stays as it was, so code() still omits End.
    return m_code + QByteArray(1, char(kActionEnd));
}

} // namespace tv::swf
