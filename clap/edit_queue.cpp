#include "edit_queue.h"

namespace ostrelline::clap_plugin {

bool EditQueue::tryPush(const EditEvent& event)
{
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kCapacity)
        return false;
    ring_[tail % kCapacity] = event;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

void EditQueue::push(const EditEvent& event)
{
    settle();
    if (backlog_.empty() && tryPush(event))
        return;
    if (event.kind == EditEvent::kValue && !backlog_.empty() && backlog_.back().kind == EditEvent::kValue
        && backlog_.back().index == event.index) {
        backlog_.back().value = event.value;
        return;
    }
    backlog_.push_back(event);
}

bool EditQueue::settle()
{
    std::size_t moved = 0;
    while (moved < backlog_.size() && tryPush(backlog_[moved]))
        ++moved;
    backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(moved));
    return !backlog_.empty() || tail_.load(std::memory_order_relaxed) != head_.load(std::memory_order_acquire);
}

const EditEvent* EditQueue::front() const
{
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire))
        return nullptr;
    return &ring_[head % kCapacity];
}

void EditQueue::pop()
{
    head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

} // namespace ostrelline::clap_plugin
