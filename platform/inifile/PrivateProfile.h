#pragma once

// Reading INI files by the private-profile rules: "[section]" lines open a
// section, "key=value" lines give values, both names compared without regard
// to ASCII letter case; blanks around names and values are dropped, and a
// value wrapped in a pair of double or single quotes loses them. Lines
// starting with ';' or '#' are comments. The first section of a name and its
// first key of a name count. A UTF-8 byte-order mark is skipped; texts are
// UTF-8. The file is read anew by every call; only WritePrivateProfileString
// writes it.

#include <string>

// The value of key as an integer: leading blanks, an optional sign and
// decimal digits (reading stops at the first other character); a value with
// no digits reads 0. A missing file, section or key gives defaultValue.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path);

// The value of key, cut to at most size - 1 bytes without splitting a UTF-8
// character; a missing file, section or key gives defaultValue (cut the same
// way). Returns the length of the text stored in out. size 0 stores nothing.
int GetPrivateProfileString(const std::string& section, const std::string& key,
                            const std::string& defaultValue, std::string& out, unsigned size,
                            const std::string& path);

// Cuts text to at most maxBytes bytes, backing off to the start of a UTF-8
// character so that no character is split.
std::string cutUtf8(const std::string& text, size_t maxBytes);

// Sets key in section to value, adding the section (at the end) or the key
// (at the end of the section's first occurrence) when missing; other lines
// stay as they are. The file is made when missing and replaced as a whole
// (written beside it under a name of the writer's own, then renamed). A
// key whose line already reads key=value leaves the file as it is: a
// replacement would only wait for the disk (a rename over a file flushes
// the new one's data first, which on a busy disk took most of a second).
// Returns false when it cannot be written.
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path);
