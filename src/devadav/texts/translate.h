// The app's texts in the user's language. They are written in Norwegian, in view models inside a
// marker: "TR(Sluttrapport)". Any thread may call these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovra::apptexts {

// The text itself when the language is Norwegian or the table lacks it, else its English twin.
std::string Translate(std::string_view norwegian);
std::string Translate(std::string_view norwegian, std::string_view language_code);

// Replaces each marker by the translation of what it holds, after its substring operator. The
// first ")" closes a marker, and a replacement is not scanned again.
std::string translateSubstrings(std::string_view text);

// The same for every text of a JSON document, each on its own: a marker that one text leaves open
// ends with it, so that no other text, and no part of the document between them, is taken for
// what the marker holds. Everything else stays as it was written.
std::string translateJsonTexts(std::string_view json);

// Cuts a text by the "[START:END]" that follows it: "abcdefgh[2:5]" is "cde", and "abcdefgh[:-2]"
// is "abcdef". Positions count bytes, and are held within what stands before the "[". A text
// without an operator, or that begins with "{{", is answered as it is.
std::string_view handleSubStringOperator(std::string_view text);

}  // namespace ovra::apptexts
