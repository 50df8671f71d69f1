// Runs a command and turns what it throws into the one-line message on stderr
// and the exit code the person and their scripts see.
#pragma once

#include <functional>

int runReportingFailures(const std::function<int()>& command);
