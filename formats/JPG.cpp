// The default error manager of libjpeg's decompressors.

#include "JPG.h"

#include "GraphicStrings.h"
#include "SysUtils.h"

namespace {

void ExitWithError(j_common_ptr info) {
    TJPEGErrorManager& errors = ErrorManagerOf(info);
    // The number is saved before the jump, because the jump abandons this frame and RaiseJPEGError
    // later puts the number into its message.
    errors.Code = errors.Library.msg_code;
    JumpBack(errors);
}

void EmitNothing(j_common_ptr, int) {}
void OutputNothing(j_common_ptr) {}
void FormatNothing(j_common_ptr, char*) {}

void ResetErrors(j_common_ptr info) {
    info->err->msg_code = 0;
    info->err->num_warnings = 0;
}

}  // namespace

const jpeg_error_mgr& DefaultJPEGErrorManager() {
    static const jpeg_error_mgr manager = [] {
        jpeg_error_mgr m{};
        m.error_exit = ExitWithError;
        m.emit_message = EmitNothing;
        m.output_message = OutputNothing;
        m.format_message = FormatNothing;
        m.reset_error_mgr = ResetErrors;
        return m;
    }();
    return manager;
}

// The value 1 makes setjmp return a second time with non-zero, so RunProtected gives false; its
// frame must still be active then.
void JumpBack(TJPEGErrorManager& errors) { std::longjmp(errors.Jump, 1); }

void RaiseJPEGError(const TJPEGErrorManager& errors) {
    // Code is set only by ExitWithError, so an exception stored by a callback goes first and keeps
    // its own type.
    if (errors.Pending) std::rethrow_exception(errors.Pending);
    throw EInvalidGraphic(Format(GraphicStrings::JPEGError, {errors.Code}));
}
