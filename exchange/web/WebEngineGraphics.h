#pragma once
// The embedded browser draws through an OpenGL context that the application
// shares with it. Qt WebEngine, being linked, would make that context while
// the application starts: a driver loaded, tens of milliseconds and tens of
// megabytes at every start, for a window most sessions never open. The
// program puts it off until the internet-bank window is first opened; the
// browser then draws as it would have.
namespace webgraphics {

// Called before the application object exists: stands a context not made
// yet in the place of the one the engine would make at the start. Does
// nothing once the application exists or a shared context is set.
void deferSharedContext();

// Makes the shared context put off by deferSharedContext, if it is not made
// yet; called before the first page of the embedded browser. Where no
// OpenGL is to be had the browser draws without it, as at a start without it.
void makeSharedContext();

// True while the shared context is put off: set by deferSharedContext and
// not made yet.
bool sharedContextWaiting();

} // namespace webgraphics
