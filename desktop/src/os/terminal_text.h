// Text from a web page on the developer's terminal: the page console that VYAGENT_WEB_CONSOLE shows comes
// from pages (a previewed file, a model's answer), and a raw escape sequence there could retitle the
// terminal, rewrite what it shows or even set the clipboard. What reaches the terminal is escaped first.
#pragma once

#include <cstddef>

#include "core/result.h"

namespace vy::os {

// Escapes `in[0..n)` into `out` (room for at least 12 bytes per input byte, +1): printable UTF-8, line
// feeds and tabs stay; every other control character (C0, DEL, C1), a text-direction control and a byte
// that is not UTF-8 becomes a visible escape (\x1b, \u{202e}). A UTF-8 sequence cut at the end of `in`
// is left unread unless `final` is set; `*consumed` says how much was read. Answers the bytes written.
// Allocates nothing, so that it can run in a forked child.
std::size_t escape_terminal_text(const unsigned char* in, std::size_t n, bool final, char* out, std::size_t* consumed);

// From now on, what this process and the processes it starts write on standard error passes through
// escape_terminal_text on its way to the standard error it had. Where the platform has no such filter,
// an error.
Result<void> escape_standard_error();

}  // namespace vy::os
