// A small shared library that the library-loading tests open at run time.

extern "C" int TavrelinTestAnswer() { return 42; }
