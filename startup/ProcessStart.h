#pragma once
// What the program sets up before its application object exists.

// Gives the user's GLIBC_TUNABLES back (see HeapPages.h), pins the local
// time zone and says how the application's OpenGL contexts are shared: the
// embedded browser's context is put off until its window first opens (no
// OpenGL driver is loaded at the start).
void prepareProcessBeforeApplication();
