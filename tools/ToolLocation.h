// Where the running tool is: files installed beside it are found from there.
#pragma once

#include <string>

// The folder above the one the running tool is in, resolved: the prefix it
// was installed under (PREFIX of PREFIX/bin/pulsetrail).
std::string toolPrefix();
