// Which code points a quoted literal writes as an escape.
#pragma once

namespace vy::app {

// True for control characters (Cc), format characters (Cf), surrogates (Cs), private use (Co), unassigned
// code points (Cn), the line and paragraph separators (Zl, Zp) and combining marks (Mn, Mc, Me), by the
// general categories of Unicode 15.0. Spaces (Zs) count as printable.
bool is_escaped_code_point(char32_t cp);

}  // namespace vy::app
