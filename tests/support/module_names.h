// File names of every kind for the program's module name, each (but one) between two letters:
// UTF-8 of each length and at each length's bounds, several characters in a row, and bytes that
// are not UTF-8 of each kind. The POSIX seam keeps every byte of a name; those that are no part of
// UTF-8 it keeps as bytes (escaped in the name's UTF-16).
#pragma once

#include <cstddef>

struct ModuleNameCase {
  const char* Name;
  std::size_t KeptBytes;  // how many of its bytes are no part of UTF-8
};

inline constexpr ModuleNameCase ModuleNames[] = {
    {"a\x7fz", 0},                                        // DEL, the last of one byte
    {"a\xc2\x80z", 0},                                    // U+0080, the first of two bytes
    {"a\xc3\xa9z", 0},                                    // U+00E9
    {"a\xdf\xbfz", 0},                                    // U+07FF, the last of two bytes
    {"a\xe0\xa0\x80z", 0},                                // U+0800, the first of three bytes
    {"a\xe2\x82\xacz", 0},                                // U+20AC
    {"a\xed\x9f\xbfz", 0},                                // U+D7FF, the last before the surrogates
    {"a\xee\x80\x80z", 0},                                // U+E000, the first after them
    {"a\xef\xbf\xbfz", 0},                                // U+FFFF, the last of three bytes
    {"a\xf0\x90\x80\x80z", 0},                            // U+10000, the first of four bytes
    {"a\xf0\x9f\x98\x80z", 0},                            // U+1F600
    {"a\xf1\x80\x80\x80z", 0},                            // U+40000, a lead byte's last bit set
    {"a\xf4\x8f\xbf\xbfz", 0},                            // U+10FFFF, the last there is
    {"\xc4\x8d\xe2\x82\xac\xf0\x9f\x98\x80\xc3\xa9", 0},  // several in a row
    {"hv\xc4\x9bzda", 0},                                 // a word in UTF-8
    {"star\xff\xe9matrix", 2},                            // a word with bytes that are not
    {"a\x80z", 1},                                        // a continuation byte with no lead
    {"a\x80\x90\x80\x80z", 4},                            // continuation bytes alone, four long
    {"a\xc0\xafz", 2},                                    // an overlong '/'
    {"a\xc1\xbfz", 2},                                    // an overlong U+007F in two bytes
    {"a\xe0\x9f\xbfz", 3},                                // an overlong U+07FF in three bytes
    {"a\xe0\x80\xafz", 3},                                // an overlong '/' in three bytes
    {"a\xe0\x82\x80z", 3},                                // an overlong U+0080 in three bytes
    {"a\xf0\x8f\xbf\xbfz", 4},                            // an overlong U+FFFF in four bytes
    {"a\xed\xa0\x80z", 3},                                // the first surrogate, encoded
    {"a\xed\xbf\xbfz", 3},                                // the last surrogate, encoded
    {"a\xe2\x82z", 2},                                    // a sequence cut short
    {"a\xf0\x9f\x98", 3},                                 // a sequence cut short by the end
    {"a\xf4\x90\x80\x80z", 4},                            // past U+10FFFF
    {"a\xf5\xf8\xfc\xfe\xffz", 5},                        // bytes that start nothing
    {"a\xf8\x90\x80\x80z", 4},                            // a five-byte lead before three more
};
