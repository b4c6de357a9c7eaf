#pragma once

class QWidget;

namespace tv {

// The web engine's OpenGL start, moved from the program's start to its first web view.
//
// Qt WebEngine makes the OpenGL context every web view shares while the QApplication is being
// constructed, unless one is set already; with software OpenGL that costs as much as the rest
// of a window's start. A program whose first windows show no web page calls
// deferWebEngineStart() before its QApplication: the shared context is then set, but made
// only by startWebEngine(), which every web view runs before it touches the engine.

// Before the QApplication: the Chromium flags of every web view of ours, before those a person
// gave in QTWEBENGINE_CHROMIUM_FLAGS. They keep the engine's memory down:
// - the audio service's process ends 1 s after its last sound (Chromium's default keeps it,
//   15 MB, for the program's life once a page played sound);
// - WebAssembly is compiled a function at a time when first called (Ruffle's code, 30 MB
//   compiled at once, is mostly never run by a movie), on the renderer's main thread: V8's
//   compilation workers left over 50 MB in their malloc arenas while a movie played;
// - unless QT_QUICK_BACKEND is set, web views are drawn in software (Qt Quick's software
//   renderer, Chromium's software compositor) on every machine. Software OpenGL, which is all
//   a machine without a graphics driver has, draws the same pictures at the cost of its LLVM
//   and of textures in the program's memory (about 60 MB while a movie plays);
// - the engine's processes return large freed blocks to the system (glibc's
//   MALLOC_MMAP_THRESHOLD_ and MALLOC_TRIM_THRESHOLD_, unless set), which a movie's renderer
//   would otherwise keep.
void setWebEngineFlags();

// Before the QApplication: sets the shared context, not made yet. Once per program.
void deferWebEngineStart();

// Makes the shared context when deferWebEngineStart() left it unmade and the web views are drawn
// with OpenGL; otherwise nothing.
void startWebEngine();

// startWebEngine(), then parent: for a web view's base-class initialiser, so the context is
// made before the view's members create a profile or a page.
QWidget *startedWebEngine(QWidget *parent);

} // namespace tv
