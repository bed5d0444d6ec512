// A short text that one host thread may rename while another reads it, such
// as a program name: a reader always gets a whole old or a whole new text,
// never a mix, and no reader ever waits on a lock.
//
// The characters are atomics, so nothing here is a data race, and no fence
// is needed (ThreadSanitizer does not follow fences). A sequence
// number is odd while a writer is at work; a reader copies, then checks the
// number is even and unchanged, and copies again otherwise. Writers take the
// odd number in turn with a compare-exchange, so two renames do not interleave
// either. Not for the audio thread: a reader may have to retry.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ostrelline::core {

template <std::size_t Capacity>
class SharedText {
public:
    // At most Capacity characters of text; the rest zero.
    void store(const char* text)
    {
        std::uint32_t sequence = sequence_.load(std::memory_order_relaxed);
        for (;;) {
            if ((sequence & 1u) == 0
                && sequence_.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acquire,
                                                   std::memory_order_relaxed))
                break;
            sequence = sequence_.load(std::memory_order_relaxed);
        }
        bool ended = text == nullptr;
        for (std::size_t i = 0; i < Capacity; ++i) {
            const char c = ended ? '\0' : text[i];
            ended = ended || c == '\0';
            // Release: a reader that sees this character then also sees the
            // odd number taken above, and tries again.
            characters_[i].store(c, std::memory_order_release);
        }
        sequence_.store(sequence + 2, std::memory_order_release);
    }

    // Capacity characters and a terminator into out.
    void load(char (&out)[Capacity + 1]) const
    {
        for (;;) {
            const std::uint32_t before = sequence_.load(std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;
            // Acquire loads, so the second look at the number cannot come
            // before the characters are read.
            for (std::size_t i = 0; i < Capacity; ++i)
                out[i] = characters_[i].load(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) == before)
                break;
        }
        out[Capacity] = '\0';
    }

private:
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<char> characters_[Capacity] = {};
};

} // namespace ostrelline::core
