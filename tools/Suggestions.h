// "Did you mean ...?" for a name that is almost one the tool knows.
#pragma once

#include <string>
#include <vector>

// The candidate nearest to `word` (letters swapped, added, dropped or changed,
// case aside), when it is near enough to be a slip of the fingers; empty
// otherwise or when two are equally near.
std::string nearestName(const std::string& word, const std::vector<std::string>& candidates);
