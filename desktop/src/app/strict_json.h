// A strict reader for the small JSON records the program keeps in its state folder (the preferences, the
// pending-update marker). It reads nlohmann's SAX events: the DOM parser keeps the last of two equal keys
// silently, and a key given twice must make a record invalid.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vy::app {

// One top-level field's value, as far as a record's field rules need it.
struct JsonField {
  enum class Kind {
    null,
    boolean,
    integer,           // a negative integer: non-negative ones always come as unsigned_integer
    unsigned_integer,  // a non-negative integer within 64 bits
    string,
    other,  // an object, an array, a fraction, an exponent, or an integer beyond 64 bits
  };
  Kind kind = Kind::other;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  std::string string;
};

// Takes one field of the record, or refuses it with the record's own message.
using JsonFieldRule = std::function<Result<void>(const std::string& key, const JsonField& value)>;

// Reads `text` as exactly one JSON object followed by nothing but white space (space, tab, LF, CR), no
// comments. `on_field` sees each top-level field in order; values nested deeper are skipped. Fails with
// the first of: the parser's message, "expected a JSON object", "duplicate field `k`", the message of a
// refused field, then "missing field `k`" for the first of `required` that never came.
Result<void> read_strict_json_object(std::string_view text, std::initializer_list<std::string_view> required,
                                     const JsonFieldRule& on_field);

}  // namespace vy::app
