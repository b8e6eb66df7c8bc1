// Linked into every test program of a sanitizer build: LeakSanitizer's
// suppressions, built in so that no test depends on the environment it is
// started from. The system font library keeps caches it never frees, outside
// our code; every program that draws text meets them. Under an X server,
// Qt's connection to the session bus leaves the bus library's buffers the
// same way.

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
