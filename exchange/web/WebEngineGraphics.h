#pragma once
// The embedded browser draws through an OpenGL context that the application
// shares with it, which Qt WebEngine wants set before the application
// exists. Made then, it costs a driver loaded, tens of milliseconds and tens
// of megabytes at every start, for a window most sessions never open. The
// program sets a context not made yet and makes it only when the
// internet-bank window first opens, before the engine loads; the browser
// then draws as it would have.
namespace webgraphics {

// Called before the application object exists: has the application share
// its GL contexts and stands a context not made yet in the place of the one
// the engine would make at the start. Does nothing once the application
// exists or a shared context is set.
void deferSharedContext();

// Makes the shared context put off by deferSharedContext, if it is not made
// yet; called before the browser's module loads (the engine reads the
// context as its library loads). Where no
// OpenGL is to be had the browser draws without it, as at a start without it.
void makeSharedContext();

// True while the shared context is put off: set by deferSharedContext and
// not made yet.
bool sharedContextWaiting();

} // namespace webgraphics
