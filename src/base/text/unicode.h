// Letter case, accent folding and character classes, by Unicode and never by the process locale.
#pragma once

#include <string>
#include <string_view>

namespace ovra::text {

// Map one character to one character ("Æ" and "æ"; "ß" stays). Invalid bytes are kept.
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
// The text with its first character upper-cased and the rest unchanged.
std::string UpperFirst(std::string_view text);

// Change A to Z only: for protocol words such as header names.
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool EqualFoldAscii(std::string_view a, std::string_view b);

// A key under which texts that differ only in case are equal.
std::string FoldCase(std::string_view text);
// Comparisons without regard to case.
bool EqualFold(std::string_view a, std::string_view b);
bool HasPrefixFold(std::string_view text, std::string_view prefix);
bool HasSuffixFold(std::string_view text, std::string_view suffix);
bool ContainsFold(std::string_view text, std::string_view part);

// The text without combining marks: "é" becomes "e" and "å" becomes "a". "æ" and "ø" are letters
// of their own and stay.
std::string FoldAccents(std::string_view text);

// Every word with a capital first and small letters after it.
std::string TitleCase(std::string_view text);

// Norwegian title case: "STOR og liten-gran" becomes "Stor og Liten-Gran". Repeated, leading and
// trailing blanks disappear.
std::string TitleStringNO(std::string_view text);

bool IsSpace(char32_t c);
bool IsLetter(char32_t c);
bool IsDigit(char32_t c);  // A decimal digit of any script.
bool IsUpper(char32_t c);
bool IsLower(char32_t c);
bool IsControl(char32_t c);
// A letter, mark, number, punctuation mark, symbol or the ASCII blank.
bool IsPrint(char32_t c);

}  // namespace ovra::text
