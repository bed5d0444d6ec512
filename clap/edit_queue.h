// The editor's edits on their way from the main thread to the thread that
// hands them to the host (the audio thread in process, or whichever thread
// the host flushes on): one producer, one consumer at a time, no lock and no
// allocation on the consumer's side. The host never runs process and flush
// at once, so the consumer is one thread at any moment.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrelline::clap_plugin {

struct EditEvent {
    enum Kind : std::uint8_t { kBegin, kValue, kEnd };
    Kind kind;
    std::uint32_t index;
    double value; // kValue only
};

class EditQueue {
public:
    // Main thread. When the ring is full (a host that neither processes nor
    // flushes for a long while), the edit waits in a backlog in order; a
    // value right after a value of the same parameter replaces it, so a long
    // drag costs one entry.
    void push(const EditEvent& event);
    // Main thread: moves what waits in the backlog into the ring, as room
    // allows. True if anything is left for the consumer.
    bool settle();

    // Consumer: the oldest edit, if any, and taking it once it went out.
    const EditEvent* front() const;
    void pop();

private:
    static constexpr std::size_t kCapacity = 1024; // a power of two
    bool tryPush(const EditEvent& event);

    EditEvent ring_[kCapacity] = {};
    std::atomic<std::size_t> head_{0}; // written by the consumer
    std::atomic<std::size_t> tail_{0}; // written by the producer
    std::vector<EditEvent> backlog_;   // main thread only
};

} // namespace ostrelline::clap_plugin
