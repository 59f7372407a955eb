#include "core/pattern_set.h"

#include <algorithm>
#include <deque>

namespace orvexia {

PatternSet::PatternSet(const std::vector<std::string>& patterns) : nodes_(1) {
    const auto child = [this](State s, unsigned char b) -> std::int64_t {
        for (const auto& [byte, next] : nodes_[s].next) {
            if (byte == b)
                return next;
        }
        return -1;
    };
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (patterns[i].empty())
            continue;
        longest_ = std::max(longest_, patterns[i].size());
        State s = k_start;
        for (const char c : patterns[i]) {
            const auto b = static_cast<unsigned char>(c);
            if (const std::int64_t next = child(s, b); next >= 0) {
                s = static_cast<State>(next);
            } else {
                nodes_.push_back({});
                const auto added = static_cast<State>(nodes_.size() - 1);
                nodes_[s].next.emplace_back(b, added);
                s = added;
            }
        }
        nodes_[s].ends.push_back(i);
    }
    // Failure links breadth first: each state's is the state of its longest
    // proper suffix that is also a prefix of some pattern.
    std::deque<State> queue;
    for (const auto& [b, next] : nodes_[k_start].next) {
        root_[b] = next;
        queue.push_back(next);
    }
    while (!queue.empty()) {
        const State s = queue.front();
        queue.pop_front();
        const State fail = nodes_[s].fail;
        nodes_[s].more = nodes_[fail].ends.empty() ? nodes_[fail].more : fail;
        for (const auto& [b, next] : nodes_[s].next) {
            nodes_[next].fail = step(fail, b);
            queue.push_back(next);
        }
    }
}

}  // namespace orvexia
