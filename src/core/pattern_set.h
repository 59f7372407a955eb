#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvexia {

// A fixed set of byte strings searched for together in one pass over a text
// fed one byte at a time (an Aho-Corasick automaton): the cost of a search
// grows with the text, not with the number of strings.
class PatternSet {
  public:
    using State = std::uint32_t;
    static constexpr State k_start = 0;

    // Empty patterns are left out; the indices stay those of `patterns`.
    explicit PatternSet(const std::vector<std::string>& patterns);

    // The state after `byte`.
    State step(State state, unsigned char byte) const {
        for (;;) {
            if (state == k_start)
                return root_[byte];
            for (const auto& [b, next] : nodes_[state].next) {
                if (b == byte)
                    return next;
            }
            state = nodes_[state].fail;
        }
    }

    // Calls `found(index)` for each pattern that ends with the byte that led to `state`.
    template <class Found>
    void for_each_match(State state, Found&& found) const {
        for (std::int64_t s = nodes_[state].ends.empty() ? nodes_[state].more : state; s >= 0;
             s = nodes_[static_cast<State>(s)].more) {
            for (const std::size_t index : nodes_[static_cast<State>(s)].ends)
                found(index);
        }
    }

    // The length of the longest pattern (0 when there is none).
    std::size_t longest() const { return longest_; }

  private:
    struct Node {
        std::vector<std::pair<unsigned char, State>> next;
        State fail = k_start;
        // The nearest state on the failure chain at which patterns end, or -1.
        std::int64_t more = -1;
        std::vector<std::size_t> ends;
    };
    std::vector<Node> nodes_;
    std::array<State, 256> root_{};
    std::size_t longest_ = 0;
};

}  // namespace orvexia
