/*
 * Picks the one candidate close enough to a mistyped word: both are lower-cased and compared by
 * edit distance, and the smallest distance wins unless different candidates share it or it exceeds
 * a limit set by the word's length.
 */
#include "tools/Suggestions.h"

#include <algorithm>
#include <cctype>

namespace {

std::string folded(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits from `a` to `b`, a swap of two neighbours counting as one.
std::size_t editDistance(const std::string& a, const std::string& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // d[i][j] holds the edits between the first i characters of `a` and the first j of `b`, so the
    // answer ends up in the last cell.
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Turning "tmepo" into "tempo" costs 1 through this case, where two changes would cost
            // 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

}  // namespace

std::string nearestName(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string wanted = folded(word);
    std::string best;
    std::size_t bestDistance = 0;
    bool tied = false;
    for (const std::string& candidate : candidates) {
        std::size_t distance = editDistance(wanted, folded(candidate));
        if (best.empty() || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
            // A strictly nearer candidate cancels a tie found at a larger distance.
            tied = false;
        } else if (distance == bestDistance && candidate != best) {
            tied = true;
        }
    }
    // One slip in a short name, two in a longer one.
    const std::size_t allowed = wanted.size() <= 4 ? 1 : 2;
    if (best.empty() || tied || bestDistance > allowed) return "";
    return best;
}
