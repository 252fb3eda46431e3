#pragma once
// Whole-file and line-by-line reading that tells a file which could not be read
// through from an empty or short one. An ifstream opens a directory without
// complaint and then reads nothing from it, so a reader that only checks the
// open would take a directory given for a netlist, a placement or a table for
// an empty file and report a misleading fault (or none at all).
#include <istream>
#include <string>

#include "common/error.h"

// The whole of the opened stream `in`, which reads `path`. Throws a CError
// naming the file and `what` it should hold (for example "a netlist") when the
// stream stops on a read error before the end.
std::string ReadWholeFile(std::istream& in, const std::string& path, const std::string& what,
                          ErrStream stream = ErrStream::Err);

// What is wrong with `path` once a read of it failed before its end: "is a
// directory; expected a file with <what>", or the same for a read error.
std::string UnreadableWhat(const std::string& path, const std::string& what);

// For readers that read `in` line by line: after their loop, throws that same
// CError when the stream stopped on a read error rather than at the file's end.
void CheckReadThrough(const std::istream& in, const std::string& path, const std::string& what,
                      ErrStream stream = ErrStream::Err);
