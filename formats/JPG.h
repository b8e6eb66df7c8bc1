#pragma once
// The host adapter of libjpeg for the picture readers: the default error
// manager that every decompressor object of the family starts from.
//
// libjpeg ends a fatal error in error_exit, which must not return, and its
// frames are C: an exception must never pass through them. So error_exit
// records the library's message number and jumps back to the place the
// caller marked with setjmp in the TJPEGErrorManager (see RunProtected);
// the caller then raises "JPEG error #%d" (RaiseJPEGError) in plain C++.
// The library's warnings and trace messages are silent.

#include <csetjmp>
#include <cstdio>
#include <exception>

#include <jpeglib.h>

// One decompressor's error manager: libjpeg's record first, so that the
// library's pointer to it is a pointer to the whole.
struct TJPEGErrorManager {
    jpeg_error_mgr Library;
    std::jmp_buf Jump;
    int Code = 0;
    // An exception met in a callback of ours while the library was running;
    // it is carried over the library's frames by the jump and raised again.
    std::exception_ptr Pending;
};

// The unit's default record: all zero but its five routines (error_exit
// jumps back, emit_message, output_message and format_message do nothing,
// reset_error_mgr clears the message number and the warning count).
const jpeg_error_mgr& DefaultJPEGErrorManager();

// The error manager of `info`, for the callbacks.
inline TJPEGErrorManager& ErrorManagerOf(j_common_ptr info) { return *reinterpret_cast<TJPEGErrorManager*>(info->err); }

// Jumps back to the caller's mark; used by error_exit and by callbacks that
// have stored an exception in Pending.
[[noreturn]] void JumpBack(TJPEGErrorManager& errors);

// Runs one step of library calls with the jump mark set; False when the
// library ended in an error (or a callback stored an exception). The step
// holds only plain values: a jump out of it skips no destructor.
template <class Step>
bool RunProtected(TJPEGErrorManager& errors, Step& step) {
    if (setjmp(errors.Jump) != 0) return false;
    step();
    return true;
}

// After a step that failed: raises the stored exception, or EInvalidGraphic
// "JPEG error #%d" with the library's message number.
[[noreturn]] void RaiseJPEGError(const TJPEGErrorManager& errors);
