#include "core/secrets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <mutex>
#include <set>

#include "core/line_readings.h"
#include "core/log_text.h"
#include "text/base64.h"
#include "text/hex.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

// Shorter values are too likely to occur in ordinary text.
constexpr std::size_t k_min_secret_length = 6;

constexpr std::string_view k_redacted = "[REDACTED]";

// How much of the text one pass of the search looks at: small enough that a
// cut-short redaction reads little past what it keeps.
constexpr std::size_t k_block_bytes = 4096;

struct Registry {
    std::mutex mutex;
    // Only the secrets: their spellings are made again for each new automaton,
    // so that none is kept twice.
    std::set<std::string, std::less<>> secrets;
    std::shared_ptr<const SecretSpellings> current =
        std::make_shared<const SecretSpellings>(std::vector<SecretSpelling>{});
};

Registry& registry() {
    // Never destroyed: what standard error holds is redacted while the process
    // exits, and threads never joined may log until it has.
    static Registry& r = *new Registry;
    return r;
}

// The characters of the Base64 of `k` bytes, then `secret`, then more bytes that
// the secret's bits fill alone: what shows of the secret wherever it stands in a
// longer Base64 text (`k` is its offset in the encoder's three-byte groups).
SecretSpelling base64_inside(std::string_view secret, std::size_t k, Base64Alphabet alphabet) {
    std::string bytes(k, '\0');
    bytes.append(secret);
    bytes.append(2, '\0');
    const std::string encoded = encode_base64(bytes, alphabet, /*padded=*/false);
    const std::size_t first_bit = 8 * k, end_bit = 8 * (k + secret.size());
    const std::size_t first = (first_bit + 5) / 6, end = end_bit / 6;
    return SecretSpelling{
        .text = encoded.substr(first, end - first),
        .base64 = alphabet,
        .shares_first = first_bit % 6 != 0,
        .shares_last = end_bit % 6 != 0,
    };
}

// The forms in which the bytes of a secret reach a text: as they are, and in the
// Base64 (either alphabet, at each of the three places the secret can take in an
// encoder's groups, which covers the secret encoded alone, padded or not) and hex
// encodings that carry bytes through headers, URLs and JSON. The audit log
// redacts a field as it writes it, so the secret is also spelled as that field
// would hold it (trimmed, its controls escaped, carriage returns dropped) when
// that differs. Escaped forms of these are found by reading the line unescaped
// (core/line_readings.h), not spelled here.
std::set<SecretSpelling> spellings_of(std::string_view secret) {
    std::set<SecretSpelling> spellings = {
        {.text = std::string(secret)},
        {.text = encode_hex(secret, /*upper_case=*/false)},
        {.text = encode_hex(secret, /*upper_case=*/true)},
    };
    for (const auto alphabet : {Base64Alphabet::standard, Base64Alphabet::url_safe}) {
        for (std::size_t k = 0; k < 3; ++k)
            spellings.insert(base64_inside(secret, k, alphabet));
    }
    if (std::string logged = audit_visible_prefix(trim_unicode(secret)).text;
        logged.size() >= k_min_secret_length) {
        spellings.insert({.text = std::move(logged)});
    }
    return spellings;
}

std::vector<std::string_view> texts_of(const std::vector<SecretSpelling>& spellings) {
    std::vector<std::string_view> texts;
    texts.reserve(spellings.size());
    for (const auto& s : spellings)
        texts.push_back(s.text);
    return texts;
}

std::vector<SecretSpellings::Shape> shapes_of(const std::vector<SecretSpelling>& spellings) {
    std::vector<SecretSpellings::Shape> shapes;
    shapes.reserve(spellings.size());
    for (const auto& s : spellings)
        shapes.push_back({s.text.size(), s.base64, s.shares_first, s.shares_last});
    return shapes;
}

bool in_alphabet(char c, Base64Alphabet alphabet) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return alphabet == Base64Alphabet::standard ? c == '+' || c == '/' : c == '-' || c == '_';
}

// One redaction of one text: every reading of the text is read in step, block
// by block, through the spellings' automaton; what an occurrence spans in the
// text is blanked once no later occurrence can begin before it.
//
// A reading that undoes escapes takes the characters after a backslash or a
// "%" as the rest of an escape wherever they can be, but the writer may have
// meant that character as itself (a Windows path ending in "\", a "100%")
// with an escaped secret right after it. So after the first character of each
// escape a side thread reads on as if it stood for itself, for as long as an
// occurrence that begins inside the escape can be under way, and no longer
// than it reads differently from the reading's main thread.
class Redaction {
  public:
    struct Span {
        std::size_t begin, end;
    };

    Redaction(const std::vector<SecretSpellings::Shape>& shapes, const PatternSet& patterns,
              std::string_view text)
        : shapes_(shapes),
          patterns_(patterns),
          text_(text),
          // No reading reads more bytes than the text holds.
          ring_size_(std::bit_ceil(std::min(patterns.longest(), text.size()) + 2)) {
        for (const LineReading& r : k_line_readings) {
            Reading reading{.reading = r};
            for (const char c : r.escape_starts)
                reading.escape_starts.set(static_cast<unsigned char>(c));
            readings_.push_back(std::move(reading));
        }
        // The others take its ring when they start.
        readings_.front().active = true;
        readings_.front().ring.resize(ring_size_);
    }

    SecretSpellings::Redacted run(std::size_t max_bytes) {
        SecretSpellings::Redacted out;
        out.text.reserve(std::min(text_.size(), max_bytes) + k_redacted.size());
        for (std::size_t block = 0; block < text_.size(); block += k_block_bytes) {
            const std::size_t block_end = std::min(text_.size(), block + k_block_bytes);
            start_readings_that_differ(block, block_end);
            for (Reading& r : readings_) {
                if (r.active)
                    read_to(r, block, block_end);
            }
            write_up_to(block_end == text_.size() ? text_.size() : settled(), out.text);
            if (out.text.size() > max_bytes && block_end < text_.size()) {
                out.complete = false;
                out.read = written_to_;
                return out;
            }
        }
        out.read = text_.size();
        return out;
    }

  private:
    struct Seen {
        std::size_t begin = 0;  // where the unit that read the byte begins in the text
        char byte = 0;
    };
    // What one escape's side thread reads: from `start`, right after the
    // escape's first character, it answers for the occurrences that begin
    // before `escape_end`, and so keeps only the bytes read from there.
    struct Side {
        // A unit reads no more bytes than it spans, so every occurrence it
        // answers for has ended once it has read the escape's length and the
        // longest spelling.
        Side(std::size_t start, std::size_t escape_end, std::size_t longest)
            : start(start),
              escape_end(escape_end),
              pos(start),
              last_count((escape_end - start) + longest) {}

        std::size_t start, escape_end;
        std::size_t pos;  // where its next unit begins
        PatternSet::State state = PatternSet::k_start;
        std::size_t count = 0;  // bytes read so far
        std::size_t last_count;
        // The bytes read from units that begin before the escape ends, each
        // with where its unit begins, counted from `start` (the last unit may
        // begin at the escape's last character). Only the first `kept` are set.
        struct Kept {
            std::uint8_t offset;
            char byte;
        };
        std::array<Kept, k_longest_unit_span + 4> first;
        std::uint8_t kept = 0;
    };
    struct Reading {
        LineReading reading;
        bool active = false;
        std::size_t pos = 0;  // where its next unit begins
        PatternSet::State state = PatternSet::k_start;
        std::size_t count = 0;     // bytes read so far
        std::vector<Seen> ring{};  // the last bytes read
        std::bitset<256> escape_starts{};
        std::vector<Side> sides{};
        // The main thread's state where each of its units of this block ends
        // (k_no_state where none does): a side thread that stands where the
        // main thread stood, in the same state, reads on just as it did.
        std::vector<PatternSet::State> state_at{};
    };
    static constexpr PatternSet::State k_no_state = ~PatternSet::State{0};

    // A reading is the text as written up to the first character that can begin
    // one of its escapes; from the block that holds one, it is read on its own,
    // from where the text as written stands (at the block's start: the text as
    // written reads one byte at a time).
    void start_readings_that_differ(std::size_t block, std::size_t block_end) {
        const std::string_view part = text_.substr(block, block_end - block);
        for (Reading& r : readings_) {
            if (!r.active &&
                std::any_of(r.reading.escape_starts.begin(), r.reading.escape_starts.end(),
                            [part](char c) { return part.find(c) != std::string_view::npos; })) {
                const Reading& written = readings_.front();
                r.pos = written.pos;
                r.state = written.state;
                r.count = written.count;
                r.ring = written.ring;
                r.active = true;
            }
        }
    }

    const Seen& seen(const Reading& r, std::size_t index) const {
        return r.ring[index & (ring_size_ - 1)];
    }

    void read_to(Reading& r, std::size_t block, std::size_t block_end) {
        // The main thread's states are kept only while a side may need them.
        bool keep_states = false;
        const auto start_keeping = [&] {
            r.state_at.assign(block_end - block + 1, k_no_state);
            keep_states = true;
        };
        if (!r.sides.empty()) {
            start_keeping();
            if (r.pos <= block_end)
                r.state_at[r.pos - block] = r.state;
        }
        while (r.pos < block_end) {
            // What can begin no escape reads as itself, without asking the reader.
            if (const auto c = static_cast<unsigned char>(text_[r.pos]); !r.escape_starts[c]) {
                read_byte(r, static_cast<char>(c), r.pos, r.pos + 1, true);
                ++r.pos;
            } else {
                const ReadUnit unit = r.reading.read(text_, r.pos);
                for (std::uint8_t k = 0; k < unit.size; ++k)
                    read_byte(r, unit.bytes[k], r.pos, unit.end, k + 1 == unit.size);
                if (unit.end > r.pos + 1) {
                    start_side(r, r.pos + 1, unit.end);
                    if (!keep_states && !r.sides.empty())
                        start_keeping();
                }
                r.pos = unit.end;
            }
            if (keep_states && r.pos <= block_end)
                r.state_at[r.pos - block] = r.state;
        }
        // Sides that a side starts are read in turn.
        for (std::size_t i = 0; i < r.sides.size();) {
            if (read_side(r, i, block, block_end)) {
                ++i;
            } else {
                r.sides[i] = r.sides.back();
                r.sides.pop_back();
            }
        }
    }

    // Starts a side thread at `start`, inside an escape that ends at
    // `escape_end`, and reads what begins inside the escape at once: most are
    // done by then, and only those still under way are kept to read on.
    void start_side(Reading& r, std::size_t start, std::size_t escape_end) {
        // Where each character inside the escape reads as itself and begins no
        // spelling, no occurrence can begin there.
        const bool none_can_begin =
            std::all_of(text_.begin() + static_cast<std::ptrdiff_t>(start),
                        text_.begin() + static_cast<std::ptrdiff_t>(escape_end), [&](char c) {
                            const auto u = static_cast<unsigned char>(c);
                            return !r.escape_starts[u] &&
                                   patterns_.step(PatternSet::k_start, u) == PatternSet::k_start;
                        });
        if (none_can_begin)
            return;
        Side s(start, escape_end, patterns_.longest());
        while (s.pos < escape_end) {
            if (!read_side_unit(r, s))
                return;
        }
        if (s.state != PatternSet::k_start)
            r.sides.push_back(s);
    }

    // Reads side `index` on to `block_end`: false once it is done.
    bool read_side(Reading& r, std::size_t index, std::size_t block, std::size_t block_end) {
        while (r.sides[index].pos < block_end) {
            // (A side it starts may move it.)
            if (!read_side_unit(r, r.sides[index]))
                return false;
            // Where it reads as the main thread did, it would only find again
            // what that found.
            if (const Side& s = r.sides[index];
                s.pos <= block_end && r.state_at[s.pos - block] == s.state) {
                return false;
            }
        }
        return true;
    }

    // Reads one unit of side `s`: false once it is done.
    bool read_side_unit(Reading& r, Side& s) {
        const std::size_t at = s.pos;
        const auto c = static_cast<unsigned char>(text_[at]);
        const ReadUnit unit = r.escape_starts[c] ? r.reading.read(text_, at)
                                                 : ReadUnit{{static_cast<char>(c)}, 1, at + 1};
        for (std::uint8_t k = 0; k < unit.size; ++k)
            read_side_byte(r, s, unit.bytes[k], at, unit.end, k + 1 == unit.size);
        s.pos = unit.end;
        // Past its escape with nothing under way, what it finds from here
        // another thread finds too.
        if (s.count >= s.last_count || (s.pos >= s.escape_end && s.state == PatternSet::k_start))
            return false;
        // Its own escapes inside the one it reads past; later ones are the main
        // thread's, or another side's. (This may move `s`, so it comes last.)
        if (unit.end > at + 1 && at < s.escape_end)
            start_side(r, at + 1, unit.end);
        return true;
    }

    // One byte of a unit that spans [begin, end) of the text.
    void read_byte(Reading& r, char byte, std::size_t begin, std::size_t end, bool unit_ends) {
        r.state = patterns_.step(r.state, static_cast<unsigned char>(byte));
        r.ring[r.count & (ring_size_ - 1)] = Seen{begin, byte};
        if (patterns_.matches(r.state)) {
            patterns_.for_each_match(
                r.state, [&](std::size_t index) { found_by_main(r, index, end, unit_ends); });
        }
        ++r.count;
    }

    void found_by_main(const Reading& r, std::size_t index, std::size_t end, bool unit_ends) {
        const SecretSpellings::Shape& spelling = shapes_[index];
        const std::size_t first = r.count + 1 - spelling.size;
        const Seen* before = first > 0 ? &seen(r, first - 1) : nullptr;
        found(r, spelling, seen(r, first).begin, before, end, unit_ends);
    }

    void read_side_byte(const Reading& r, Side& s, char byte, std::size_t begin, std::size_t end,
                        bool unit_ends) {
        s.state = patterns_.step(s.state, static_cast<unsigned char>(byte));
        if (begin < s.escape_end && s.kept < s.first.size())
            s.first[s.kept++] = {static_cast<std::uint8_t>(begin - s.start), byte};
        if (patterns_.matches(s.state)) {
            patterns_.for_each_match(
                s.state, [&](std::size_t index) { found_by_side(r, s, index, end, unit_ends); });
        }
        ++s.count;
    }

    void found_by_side(const Reading& r, const Side& s, std::size_t index, std::size_t end,
                       bool unit_ends) {
        const SecretSpellings::Shape& spelling = shapes_[index];
        const std::size_t first = s.count + 1 - spelling.size;
        // One that begins later is another thread's.
        if (first >= s.kept)
            return;
        Seen before;
        if (first > 0)
            before = {s.start + s.first[first - 1].offset, s.first[first - 1].byte};
        found(r, spelling, s.start + s.first[first].offset, first > 0 ? &before : nullptr, end,
              unit_ends);
    }

    // An occurrence of `spelling` that begins with a unit at `begin`, after the
    // byte `before` (if any), ends with the byte just read, of a unit that ends
    // at `end`.
    void found(const Reading& r, const SecretSpellings::Shape& spelling, std::size_t begin,
               const Seen* before, std::size_t end, bool unit_ends) {
        Span span{begin, end};
        if (spelling.shares_first && before && in_alphabet(before->byte, *spelling.base64))
            span.begin = before->begin;
        if (spelling.shares_last && unit_ends && span.end < text_.size()) {
            const ReadUnit next = r.reading.read(text_, span.end);
            if (next.size == 1 && in_alphabet(next.bytes[0], *spelling.base64)) {
                span.end = next.end;
                for (int pad = 0; pad < 2 && span.end < text_.size(); ++pad) {
                    const ReadUnit p = r.reading.read(text_, span.end);
                    if (p.size != 1 || p.bytes[0] != '=')
                        break;
                    span.end = p.end;
                }
            }
        }
        pending_.push_back(span);
    }

    // Where in the text every occurrence still to be found begins at or after:
    // one ends with a byte not yet read, so it begins at most the longest
    // spelling (and a shared character) before it, or where a side thread that
    // answers for it starts.
    std::size_t settled() const {
        std::size_t at = text_.size();
        for (const Reading& r : readings_) {
            if (!r.active)
                continue;
            const std::size_t back = patterns_.longest();
            at = std::min(at, r.count > back ? seen(r, r.count - back).begin : 0);
            for (const Side& s : r.sides)
                at = std::min(at, s.start);
        }
        return at;
    }

  public:
    // The spans of the text that the marks written so far stand for.
    const std::vector<Span>& marks() const { return marks_; }

  private:
    // Writes the text up to `to`: plain bytes as they are, each run of
    // overlapping occurrences as one mark.
    void write_up_to(std::size_t to, std::string& out) {
        std::sort(pending_.begin(), pending_.end(),
                  [](const Span& a, const Span& b) { return a.begin < b.begin; });
        std::size_t taken = 0;
        for (; taken < pending_.size() && pending_[taken].begin < to; ++taken) {
            const Span& span = pending_[taken];
            if (span.begin < covered_to_) {
                covered_to_ = std::max(covered_to_, span.end);
                marks_.back().end = covered_to_;
            } else {
                out.append(text_.substr(written_to_, span.begin - written_to_));
                out += k_redacted;
                covered_to_ = span.end;
                marks_.push_back(span);
            }
            written_to_ = std::max(written_to_, covered_to_);
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
        if (to > written_to_) {
            out.append(text_.substr(written_to_, to - written_to_));
            written_to_ = to;
        }
    }

    const std::vector<SecretSpellings::Shape>& shapes_;
    const PatternSet& patterns_;
    const std::string_view text_;
    const std::size_t ring_size_;
    std::vector<Reading> readings_;
    std::vector<Span> pending_;
    std::vector<Span> marks_;
    std::size_t covered_to_ = 0;  // end of the last mark's run
    std::size_t written_to_ = 0;  // the text before this is in the output
};

}  // namespace

SecretSpellings::SecretSpellings(const std::vector<SecretSpelling>& spellings)
    : shapes_(shapes_of(spellings)), patterns_(texts_of(spellings)) {
    if (patterns_.longest() > 0) {
        // A shared character before and three after (one and its padding), and a
        // first byte that is the last of a unit reading several.
        reach_ = k_line_bytes_per_read_byte * (patterns_.longest() + 4) + k_longest_unit_span;
    }
}

SecretSpellings::Redacted SecretSpellings::redact(std::string_view text,
                                                  std::size_t max_bytes) const {
    if (patterns_.longest() == 0) {
        Redacted out;
        out.complete = text.size() <= max_bytes;
        out.text = out.complete ? text : text.substr(0, max_bytes + 1);
        out.read = out.text.size();
        return out;
    }
    return Redaction(shapes_, patterns_, text).run(max_bytes);
}

std::size_t SecretSpellings::settled_length(std::string_view text, std::size_t most) const {
    const bool secrets = patterns_.longest() > 0;
    // The text past the cut holds a byte at least, so that the character after
    // the cut is known; and with secrets, every occurrence that begins before
    // the cut ends within the text, so that it is among the marks.
    const std::size_t after = std::max<std::size_t>(reach_, 1);
    if (text.size() <= after)
        return 0;
    const std::size_t last = std::min(most, text.size() - after);
    std::vector<Redaction::Span> marks;
    if (secrets) {
        Redaction redaction(shapes_, patterns_, text);
        (void)redaction.run(std::string::npos);
        marks = redaction.marks();
    }
    std::string escape_starts;
    for (const LineReading& r : k_line_readings)
        escape_starts += r.escape_starts;
    // A cut after a Base64 character could give away the bits a secret right
    // after it shares with that character, so one after any other character is
    // taken when there is one.
    for (const bool after_base64 : {!secrets, true}) {
        auto mark = marks.rbegin();
        for (std::size_t at = last; at > 0; --at) {
            while (mark != marks.rend() && mark->begin >= at)
                ++mark;
            if (mark != marks.rend() && mark->end > at) {
                at = mark->begin + 1;  // the next try is where the mark begins
                continue;
            }
            const char before = text[at - 1];
            // Nor in a character: inside a UTF-8 sequence, or between a carriage
            // return and its line feed.
            if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 ||
                (before == '\r' && text[at] == '\n')) {
                continue;
            }
            if (!after_base64 && (in_alphabet(before, Base64Alphabet::standard) ||
                                  in_alphabet(before, Base64Alphabet::url_safe))) {
                continue;
            }
            // No unit of any reading reaches over the cut: each that is more than
            // one byte begins with an escape's first character.
            const std::size_t from = at > k_longest_unit_span ? at - k_longest_unit_span : 0;
            if (!secrets || text.substr(from, at - from).find_first_of(escape_starts) ==
                                std::string_view::npos) {
                return at;
            }
        }
        if (!secrets)
            break;
    }
    return 0;
}

void register_secret(std::string_view secret) {
    if (secret.size() < k_min_secret_length)
        return;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.secrets.emplace(secret).second)
        return;
    std::set<SecretSpelling> distinct;
    for (const std::string& s : r.secrets)
        distinct.merge(spellings_of(s));
    std::vector<SecretSpelling> spellings;
    spellings.reserve(distinct.size());
    while (!distinct.empty())
        spellings.push_back(std::move(distinct.extract(distinct.begin()).value()));
    r.current = std::make_shared<const SecretSpellings>(spellings);
}

std::shared_ptr<const SecretSpellings> registered_secret_spellings() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.current;
}

std::string redact_secrets(std::string_view text) {
    return registered_secret_spellings()->redact(text).text;
}

std::string log_entry_text(std::string_view text) {
    return visible_log_text(redact_secrets(without_url_user_info(text)));
}

std::string redacted_start(std::string_view text, std::size_t bytes) {
    return std::string(utf8_prefix(registered_secret_spellings()->redact(text, bytes).text, bytes));
}

void clear_registered_secrets() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.secrets.clear();
    r.current = std::make_shared<const SecretSpellings>(std::vector<SecretSpelling>{});
}

void wipe_secret_bytes(void* data, std::size_t size) {
    // Stores through a volatile pointer are observable behaviour: none is elided.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

}  // namespace orvexia
