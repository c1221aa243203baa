// The one printf engine behind wsprintfW, the StringCch*Printf family and NKDbgPrintfW.
//
// Conversions follow Windows' wide functions: %s and %c take wide text, %S/%C (and %hs/%hc)
// narrow text, %ls/%ws/%lc wide; %d %i %u %x %X %o %p with flags '-' '+' ' ' '#' '0', width
// and precision ('*' for either takes an int); size prefixes h, l (32 bits, as on the device),
// ll/I64 (64 bits); %% prints '%'. A null string prints "(null)". Narrow text is read as
// Latin-1, one byte per code unit. Floating conversions (%f %F %e %E %g %G) exist only when
// the caller asks for them, with the platform's exponent of at least three digits
// ("1.5e+003"); otherwise, like every unknown conversion, the directive is copied to the
// output as written and takes no argument.
#pragma once

#include <stdarg.h>
#include <stddef.h>

namespace hostce::text {

struct FormatResult {
    size_t length;   // characters written, without the terminator
    bool truncated;  // the text did not fit in capacity - 1 characters
};

// Writes at most capacity - 1 characters and a terminator to out (nothing when capacity is 0).
FormatResult FormatWide(char16_t* out, size_t capacity, const char16_t* format, va_list args, bool floats);

}  // namespace hostce::text
