/*
 * Checks PatternSet's automaton against a plain string search that serves as the reference. Both
 * helpers reduce a text to a set of (end offset, pattern index) pairs, so one equality compares
 * them. The random test draws its patterns and texts from one generator with a fixed seed, so the
 * order of the draws decides the data, and adding or moving one changes the rounds after it.
 */
#include "core/pattern_set.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvexia {
namespace {

using Matches = std::set<std::pair<std::size_t, std::size_t>>;  // (end, pattern)

Matches found_by_automaton(const PatternSet& set, std::string_view text) {
    Matches found;
    PatternSet::State state = PatternSet::k_start;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast, bytes past 0x7F would be negative where char is signed.
        state = set.step(state, static_cast<unsigned char>(text[i]));
        set.for_each_match(state, [&](std::size_t index) {
            // The end is exclusive: "ab" at offset 0 completes at i = 1 and is stored as 2. The
            // set would hide a repeat, so the insertion itself is checked.
            EXPECT_TRUE(found.emplace(i + 1, index).second) << "reported twice";
        });
    }
    return found;
}

Matches found_by_comparing(const std::vector<std::string_view>& patterns, std::string_view text) {
    Matches found;
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        // find() would match an empty pattern at every offset, while the automaton is expected to
        // report none.
        if (patterns[p].empty())
            continue;
        // Moving on by one byte keeps overlapping occurrences: "aa" in "aaa" ends at 2 and at 3.
        for (std::size_t at = text.find(patterns[p]); at != std::string_view::npos;
             at = text.find(patterns[p], at + 1))
            found.emplace(at + patterns[p].size(), p);
    }
    return found;
}

// Every occurrence of every pattern, reported once where it ends, whatever the
// patterns share: prefixes, one inside another, the same text twice, a periodic
// text, bytes past 0x7F; checked against plain comparison over random sets on
// small alphabets, where such overlaps are the rule.
TEST(PatternSet, FindsEveryOccurrenceOfEveryPattern) {
    std::uint32_t seed = 7;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % below;
    };
    const std::string alphabets[] = {"ab", "abc", std::string("a\xFF\x80", 3), "abcdefgh"};
    for (int round = 0; round < 400; ++round) {
        const std::string& alphabet = alphabets[round % std::size(alphabets)];
        const auto random_text = [&](std::size_t size) {
            std::string text;
            for (std::size_t i = 0; i < size; ++i)
                text += alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];
            return text;
        };
        std::vector<std::string> texts;
        const std::size_t count = 1 + next(12);
        for (std::size_t p = 0; p < count; ++p) {
            // A copied text has an index of its own, and both indexes must be reported.
            if (!texts.empty() && next(5) == 0)
                texts.push_back(texts[next(static_cast<std::uint32_t>(texts.size()))]);
            else
                texts.push_back(random_text(next(9)));  // empty now and then
        }
        // The views point into texts, so they are taken only once it has stopped growing.
        const std::vector<std::string_view> patterns(texts.begin(), texts.end());
        const PatternSet set(patterns);
        const std::string text = random_text(200);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(found_by_automaton(set, text), found_by_comparing(patterns, text));
        std::size_t longest = 0;
        for (const auto& t : texts)
            longest = std::max(longest, t.size());
        EXPECT_EQ(set.longest(), longest);
    }
}

TEST(PatternSet, FindsNothingWithoutPatterns) {
    const PatternSet none(std::vector<std::string_view>{"", ""});
    EXPECT_TRUE(found_by_automaton(none, "any text").empty());
    EXPECT_EQ(none.longest(), 0u);
}

}  // namespace
}  // namespace orvexia
