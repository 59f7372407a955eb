#include "core/pattern_set.h"

#include <deque>

namespace orvexia {

template <class Each>
void PatternSet::for_each_child(State state, Each&& each) const {
    if (state == k_start) {
        for (const State next : root_) {
            if (next != k_start)
                each(next);
        }
        return;
    }
    if (flags_[state] & k_next_is_child)
        each(state + 1);
    if (flags_[state] & k_more_children) {
        for (auto e = std::lower_bound(edges_.begin(), edges_.end(), Edge{state, 0, 0});
             e != edges_.end() && e->from == state; ++e)
            each(e->to);
    }
}

PatternSet::PatternSet(const std::vector<std::string_view>& patterns) {
    std::vector<std::uint32_t> order;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (patterns[i].empty())
            continue;
        order.push_back(static_cast<std::uint32_t>(i));
        bytes += patterns[i].size();
        longest_ = std::max(longest_, patterns[i].size());
    }
    // In sorted order the patterns lay out the trie depth first: each one's new
    // states follow those of the one before, from where the two part.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return patterns[a] < patterns[b]; });
    label_.reserve(bytes + 1);
    flags_.reserve(bytes + 1);
    label_.push_back(0);
    flags_.push_back(0);
    std::vector<State> path = {k_start};  // the states of the previous pattern, by depth
    std::string_view previous;
    for (const std::uint32_t index : order) {
        const std::string_view pattern = patterns[index];
        const std::size_t shared = static_cast<std::size_t>(
            std::mismatch(previous.begin(), previous.end(), pattern.begin(), pattern.end()).first -
            previous.begin());
        path.resize(shared + 1);
        for (std::size_t depth = shared; depth < pattern.size(); ++depth) {
            const auto added = static_cast<State>(label_.size());
            const auto byte = static_cast<unsigned char>(pattern[depth]);
            const State parent = path[depth];
            label_.push_back(byte);
            flags_.push_back(0);
            if (parent == k_start) {
                root_[byte] = added;
            } else if (depth == shared && shared < previous.size()) {
                // The previous pattern went on from here: a second way on.
                edges_.push_back({parent, byte, added});
                flags_[parent] |= k_more_children;
            } else {
                // The parent is the state just made.
                flags_[parent] |= k_next_is_child;
            }
            path.push_back(added);
        }
        ends_.push_back({path[pattern.size()], index});
        flags_[path[pattern.size()]] |= k_ends_here;
        previous = pattern;
    }
    std::sort(edges_.begin(), edges_.end());
    std::sort(ends_.begin(), ends_.end());

    // Failure links breadth first, so each is made from shallower ones. The
    // queue holds one frontier of states at a time: about one for each pattern.
    fail_.assign(label_.size(), k_start);
    std::deque<State> queue;
    for_each_child(k_start, [&](State next) { queue.push_back(next); });
    while (!queue.empty()) {
        const State s = queue.front();
        queue.pop_front();
        const State fail = fail_[s];
        if ((flags_[s] & k_ends_here) || (flags_[fail] & k_reaches_end)) {
            flags_[s] |= k_reaches_end;
            links_.push_back({s, k_start});
        }
        for_each_child(s, [&](State next) {
            fail_[next] = step(fail, label_[next]);
            queue.push_back(next);
        });
    }
    // Each state that reaches an end is given the first state with ends on its
    // failure chain (all of which reach one too); a chain is walked once, and
    // what it passes is settled with it.
    std::sort(links_.begin(), links_.end());
    const auto link_of = [this](State s) -> State& {
        return std::lower_bound(links_.begin(), links_.end(), Link{s, 0})->nearest_end;
    };
    for (Link& link : links_) {
        if (link.nearest_end != k_start)
            continue;
        State end = link.state;
        while (!(flags_[end] & k_ends_here) && link_of(end) == k_start)
            end = fail_[end];
        if (link_of(end) != k_start)
            end = link_of(end);
        for (State t = link.state; t != end && link_of(t) == k_start; t = fail_[t])
            link_of(t) = end;
        link_of(end) = end;
    }
}

}  // namespace orvexia
