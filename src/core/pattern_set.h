#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace orvexia {

// A fixed set of byte strings searched for together in one pass over a text
// fed one byte at a time (an Aho-Corasick automaton): the cost of a search
// grows with the text, not with the number of strings.
//
// A registered secret keeps its automaton for the life of the process, and its
// spellings are long and share little, so nearly every state is one byte of one
// string with one way on. The states are therefore numbered depth first (each
// string's own run of states follows one after the other) and held flat: a
// state's first way on is the next state, the few others sit in one sorted
// list, and the rare states at which strings end are listed apart. A state
// costs six bytes.
class PatternSet {
  public:
    using State = std::uint32_t;
    static constexpr State k_start = 0;

    // Empty patterns are left out; the indices stay those of `patterns`.
    explicit PatternSet(const std::vector<std::string_view>& patterns);

    // The state after `byte`.
    State step(State state, unsigned char byte) const {
        for (;;) {
            if (state == k_start)
                return root_[byte];
            if (const State next = child(state, byte); next != k_start)
                return next;
            state = fail_[state];
        }
    }

    // Whether some pattern ends with the byte that led to `state`: the cheap
    // test that the search makes at every byte.
    bool matches(State state) const { return flags_[state] & k_reaches_end; }

    // Calls `found(index)` for each pattern that ends with the byte that led to `state`.
    template <class Found>
    void for_each_match(State state, Found&& found) const {
        if (!matches(state))
            return;
        for (State s = nearest_end(state);;) {
            const auto first = std::lower_bound(ends_.begin(), ends_.end(), End{s, 0});
            for (auto e = first; e != ends_.end() && e->state == s; ++e)
                found(static_cast<std::size_t>(e->pattern));
            const State past = fail_[s];
            if (!(flags_[past] & k_reaches_end))
                return;
            s = nearest_end(past);
        }
    }

    // The length of the longest pattern (0 when there is none).
    std::size_t longest() const { return longest_; }

  private:
    // flags_ bits.
    static constexpr std::uint8_t k_next_is_child = 1;  // state + 1 is a way on
    static constexpr std::uint8_t k_more_children = 2;  // edges_ holds more ways on
    static constexpr std::uint8_t k_ends_here = 4;      // ends_ lists patterns ending here
    // A pattern ends here or at a state on its failure chain.
    static constexpr std::uint8_t k_reaches_end = 8;

    struct Edge {
        State from;
        unsigned char byte;
        State to;
        bool operator<(const Edge& other) const {
            return std::pair(from, byte) < std::pair(other.from, other.byte);
        }
    };
    struct End {
        State state;
        std::uint32_t pattern;
        bool operator<(const End& other) const {
            return std::pair(state, pattern) < std::pair(other.state, other.pattern);
        }
    };
    struct Link {
        State state;
        State nearest_end;  // the first state on its failure chain (itself first) with ends
        bool operator<(const Link& other) const { return state < other.state; }
    };

    // The state after `byte` from `state` by a way on, or k_start when there is none.
    State child(State state, unsigned char byte) const {
        if ((flags_[state] & k_next_is_child) && label_[state + 1] == byte)
            return state + 1;
        if (flags_[state] & k_more_children) {
            const auto e = std::lower_bound(edges_.begin(), edges_.end(), Edge{state, byte, 0});
            if (e != edges_.end() && e->from == state && e->byte == byte)
                return e->to;
        }
        return k_start;
    }

    // For a state that reaches an end.
    State nearest_end(State state) const {
        return std::lower_bound(links_.begin(), links_.end(), Link{state, 0})->nearest_end;
    }

    template <class Each>
    void for_each_child(State state, Each&& each) const;

    // Per state: the byte that leads to it, its flags, and its failure link (the
    // state of its longest proper suffix that is also a prefix of some pattern).
    std::vector<unsigned char> label_;
    std::vector<std::uint8_t> flags_;
    std::vector<State> fail_;
    std::vector<Edge> edges_;  // ways on other than the next state, by state and byte
    std::vector<End> ends_;    // the patterns ending at each state, by state
    std::vector<Link> links_;  // for each state that reaches an end, by state
    std::array<State, 256> root_{};
    std::size_t longest_ = 0;
};

}  // namespace orvexia
