// scratch.h: each unit test's own scratch directory. It is made under TMPDIR (or /tmp) when a
// test first asks for it and removed, with everything in it, when that test ends; a test that
// ends its process (or a death test's child) leaves the removal to the process that made it.
#pragma once

#include <string>

namespace scratch {

// The running test's directory, made on first use; no trailing slash.
const std::string &dir();
// A path in that directory: dir() + "/" + name. The file itself is not created.
std::string path(const std::string &name);
// Writes text to path(name), failing the test when it can't, and returns that path.
std::string file(const std::string &name, const std::string &text);

}  // namespace scratch
