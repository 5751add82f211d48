#pragma once

#include <cstddef>

// A received XML body may hold at most this many elements, nested at most
// this deep. Each element read becomes at least one owning pointer while the
// body is read, and the owning-pointer registry holds at most 20096 at a time
// for the whole process; real bodies hold a few hundred elements at most,
// nested less than ten deep. The depth bound also bounds the recursion of the
// XML parser, so a hostile body cannot exhaust the stack.
constexpr unsigned kMaxXmlBodyElements = 8192;
constexpr unsigned kMaxXmlBodyDepth = 64;

// A received body may carry at most this many objects (the root's children
// that become body objects). Each one holds an owning-pointer record for as
// long as its answer is kept, and the registry holds 20096 records for the
// whole process: one answer may take at most a sixteenth of them, so that the
// answers one device sends cannot leave another session's parse without
// records. Real answers carry a result and a few lists.
constexpr unsigned kMaxXmlBodyObjects = 1024;

// TinyXML reads a multi-byte UTF-8 character whole, even when its lead byte
// stands right before the end of the text, and then reads on from there.
// This many zero bytes behind a text (its terminating zero among them) keep
// such reads inside the text's own storage and end them at once.
constexpr size_t kXmlTextPadding = 16;

// Scans n bytes of XML text, without parsing it, for its element count and
// nesting depth, and answers whether both stay within the limits. The scan
// over-estimates rather than under-estimates: comments, CDATA sections,
// declarations and quoted attribute values are skipped, and everything else
// that opens with '<' and a name counts as an element. Text that is cut off
// inside a tag or comment passes (the parser refuses it anyway).
bool xmlTextWithinLimits(const char* text, size_t n, unsigned maxElements, unsigned maxDepth);
