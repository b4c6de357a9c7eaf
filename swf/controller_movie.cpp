/*
 * Builds the controller movie and splices a loader into other movies. controllerMovie sets _global
 * state (tvLoop, tvLast, tvPlaying) and registers the ExternalInterface callbacks tvState, tvGoto,
 * tvPlay, tvStop and tvLoop, which drive _level0. Its onEnterFrame keeps tvPlaying in step with
 * frame movement and stops at the end when tvLoop is false. movieWithController inserts a DoAction
 * that signals the host and loads the controller into kControllerLevel at most once per _global.
 */
#include "swf/controller_movie.h"

#include "swf/avm1_writer.h"
#include "swf/swf_writer.h"

#include <QtEndian>

namespace tv::swf {

namespace {

using Body = std::function<void(ActionWriter &)>;

// _global.name = value, with value written by valueCode.
void setGlobal(ActionWriter &a, const QString &name, const Body &valueCode)
{
    // setMember wants object, name, value on the stack, so the value code runs between the name
    // and setMember.
    a.pushPath(QStringLiteral("_global")).push({name});
    valueCode(a);
    a.setMember();
}

// _level0.method(args...) with the result dropped; args pushes the arguments, last first.
void callOnMovie(ActionWriter &a, const QString &method, qint32 count, const Body &args = {})
{
    if (args)
        args(a);
    // Stack order for callMethod: arguments, count, object, method name; the result is popped.
    a.push({count});
    a.pushPath(QStringLiteral("_level0")).push({method}).callMethod().pop();
}

// flash.external.ExternalInterface.addCallback(name, null-ish instance, function)
void addCallback(ActionWriter &a, const QString &name, const QStringList &params, const Body &body)
{
    // The arguments are pushed last first (function, then undefined instance, then name), followed
    // by the count 3.
    a.defineFunction(params, body);
    a.push({ActionWriter::Undefined{}, name, qint32(3)});
    a.pushPath(QStringLiteral("flash.external.ExternalInterface"))
        .push({QStringLiteral("addCallback")})
        .callMethod()
        .pop();
}

} // namespace

QByteArray controllerMovie()
{
    ActionWriter a;
    setGlobal(a, QStringLiteral("tvLoop"), [](ActionWriter &w) { w.push({true}); });
    setGlobal(a, QStringLiteral("tvLast"), [](ActionWriter &w) { w.push({qint32(0)}); });
    // Movies start playing; the first frame event corrects this if the movie stopped itself.
    setGlobal(a, QStringLiteral("tvPlaying"), [](ActionWriter &w) { w.push({qint32(1)}); });

    addCallback(a, QStringLiteral("tvState"), {}, [](ActionWriter &w) {
        // The callback returns "frame,total,playing", for example "5,120,1", built by add2 string
        // concatenation.
        w.pushPath(QStringLiteral("_level0._currentframe"))
            .push({QStringLiteral(",")})
            .add2()
            .pushPath(QStringLiteral("_level0._totalframes"))
            .add2()
            .push({QStringLiteral(",")})
            .add2()
            .pushPath(QStringLiteral("_global.tvPlaying"))
            .add2()
            .returnValue();
    });
    addCallback(a, QStringLiteral("tvGoto"), {QStringLiteral("n")}, [](ActionWriter &w) {
        // n is the callback's parameter, read as a variable inside the function.
        callOnMovie(w, QStringLiteral("gotoAndStop"), 1,
                    [](ActionWriter &v) { v.push({QStringLiteral("n")}).getVariable(); });
        // tvLast is set to the new frame, so the next onEnterFrame sees no movement and keeps
        // tvPlaying at 0.
        setGlobal(w, QStringLiteral("tvLast"), [](ActionWriter &v) {
            v.pushPath(QStringLiteral("_level0._currentframe"));
        });
        setGlobal(w, QStringLiteral("tvPlaying"), [](ActionWriter &v) { v.push({qint32(0)}); });
    });
    addCallback(a, QStringLiteral("tvPlay"), {}, [](ActionWriter &w) {
        callOnMovie(w, QStringLiteral("play"), 0);
        setGlobal(w, QStringLiteral("tvPlaying"), [](ActionWriter &v) { v.push({qint32(1)}); });
    });
    addCallback(a, QStringLiteral("tvStop"), {}, [](ActionWriter &w) {
        callOnMovie(w, QStringLiteral("stop"), 0);
        setGlobal(w, QStringLiteral("tvPlaying"), [](ActionWriter &v) { v.push({qint32(0)}); });
    });
    addCallback(a, QStringLiteral("tvLoop"), {QStringLiteral("v")}, [](ActionWriter &w) {
        setGlobal(w, QStringLiteral("tvLoop"),
                  [](ActionWriter &v) { v.push({QStringLiteral("v")}).getVariable(); });
    });

    // Every frame: playing means the movie's frame moved since the last frame; without
    // looping the movie stops on its last frame.
    a.push({QStringLiteral("this")}).getVariable().push({QStringLiteral("onEnterFrame")});
    // With `this` and "onEnterFrame" already pushed, the function pushed here completes the
    // setMember at the end.
    a.defineFunction({}, [](ActionWriter &w) {
        // f holds the current frame for this run of the handler.
        w.push({QStringLiteral("f")}).pushPath(QStringLiteral("_level0._currentframe")).defineLocal();
        setGlobal(w, QStringLiteral("tvPlaying"), [](ActionWriter &v) {
            v.push({QStringLiteral("f")}).getVariable().pushPath(QStringLiteral("_global.tvLast"));
            // The frame differs from tvLast, so the value is true; adding 0 turns true or false
            // into 1 or 0.
            v.equals2().logicalNot();
            // true/false as 1/0
            v.push({qint32(0)}).add2();
        });
        setGlobal(w, QStringLiteral("tvLast"),
                  [](ActionWriter &v) { v.push({QStringLiteral("f")}).getVariable(); });
        // unless (tvLoop || f < total) stop
        w.pushPath(QStringLiteral("_global.tvLoop"));
        // The outer branch runs only when tvLoop is false. The inner one runs when f < total is
        // false, that is, on the last frame.
        w.unless([](ActionWriter &v) {
            v.push({QStringLiteral("f")}).getVariable().pushPath(QStringLiteral("_level0._totalframes"));
            v.lessThan();
            v.unless([](ActionWriter &x) {
                callOnMovie(x, QStringLiteral("stop"), 0);
                setGlobal(x, QStringLiteral("tvPlaying"), [](ActionWriter &y) { y.push({qint32(0)}); });
            });
        });
    });
    // Stores the handler as this.onEnterFrame.
    a.setMember();
    // Stops only the controller's own one-frame timeline; onEnterFrame keeps firing every frame.
    a.stop();

    SwfWriter movie(8, 1, 1, 30);
    movie.fileAttributes(false);
    movie.doAction(a);
    movie.showFrame();
    return movie.finish();
}

QByteArray movieWithController(const Movie &movie, const QString &controllerUrl)
{
    // fscommand("tvShown"); if (!_global.tvController) { _global.tvController = true; getURL(url, level); }
    ActionWriter a;
    // An FSCommand: URL hands "tvShown" to the host each time this code runs.
    a.getUrl(QStringLiteral("FSCommand:tvShown"), QString());
    a.pushPath(QStringLiteral("_global.tvController"));
    // _global.tvController is undefined at first, so the branch runs once; setting it to true
    // stops later runs from loading the controller again.
    a.unless([&controllerUrl](ActionWriter &w) {
        w.pushPath(QStringLiteral("_global")).push({QStringLiteral("tvController"), true}).setMember();
        w.getUrl(controllerUrl, QString::fromLatin1(kControllerLevel));
    });
    const QByteArray tag = tagBytes(kDoAction, a.finish());

    // The tag goes in before the movie's first ShowFrame, so it runs on the first frame.
    QByteArray out = movie.data.left(movie.firstShowFrame) + tag +
                     movie.data.mid(movie.firstShowFrame);
    // The SWF header's little-endian file length at byte 4 is rewritten to cover the added tag.
    qToLittleEndian(quint32(out.size()), out.data() + 4);
    return out;
}

} // namespace tv::swf
