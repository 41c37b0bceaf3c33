// Double-quoted string literals for the pages' initialisation script and for values quoted in log lines.
// The result is a valid JavaScript string literal that reads back as the same text, and it shows every
// invisible or ambiguous character in a log.
#pragma once

#include <string>
#include <string_view>

namespace vy::app {

// `text` between double quotes. Backslash and double quote get a backslash; tab, CR, LF and NUL become
// \t \r \n \0 (NUL as \u{0} when a digit follows, where JavaScript would read \0 and the digit as one
// octal escape). Every other character that is a control character, not printable or a combining mark
// (see quote_ranges.h) becomes \u{hex} (lower case, no leading zeros). All else stays as UTF-8. A byte
// that is not part of valid UTF-8 is read as U+FFFD.
std::string quote_literal(std::string_view text);

}  // namespace vy::app
