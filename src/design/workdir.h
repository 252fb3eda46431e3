#pragma once
// The working directory as the user sees it: entering --workdir, full paths in
// messages, and missing inputs reported with what to do about them.
//
// Input paths are built from the relative folder prefixes ("./LIB/", "./DATA/",
// "./NORMTBL/") and stay relative, because some written files record them; a
// user reading a message needs to know where the program looked, so messages
// show them resolved against the working directory.
#include <string>

// --workdir: the rest of the run behaves as if started in dir. Throws CError
// when dir cannot be entered; an empty dir changes nothing.
void EnterWorkDir(const std::string& dir);

// path made absolute against the working directory (unchanged if that fails).
std::string FullPath(const std::string& path);

// msg with every path that starts with a folder prefix made absolute.
std::string WithFullPaths(std::string msg);

// Throws CError "can't find <what> <full path>; <hint>" when path does not exist.
void RequireInput(const std::string& path, const std::string& what, const std::string& hint);

// Hints for a missing cell library (no working directory), missing circuit files
// (how to make them and which circuits the working directory has), missing
// placement or trees, and missing normal tables.
extern const char* const kWorkDirHint;
extern const char* const kNormTableHint;
std::string CircuitHint(const std::string& ckt);
std::string LayoutHint(const std::string& ckt);
