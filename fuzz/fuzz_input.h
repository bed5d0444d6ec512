// Reads a fuzzer's bytes as a stream of values; past the end every value
// reads as zero, so any input decodes to some sequence of host calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return size_ == 0; }
    std::size_t remaining() const { return size_; }

    template <typename T>
    T take()
    {
        T value{};
        const std::size_t count = sizeof value < size_ ? sizeof value : size_;
        std::memcpy(&value, data_, count);
        data_ += count;
        size_ -= count;
        return value;
    }

    // Up to count bytes into destination; returns how many there were.
    std::size_t takeBytes(void* destination, std::size_t count)
    {
        if (count > size_)
            count = size_;
        if (count == 0)
            return 0;
        std::memcpy(destination, data_, count);
        data_ += count;
        size_ -= count;
        return count;
    }

    // Small numbers most of the time, so that ids, scopes and indices hit
    // the values that mean something; any 32-bit value otherwise.
    std::uint32_t number()
    {
        const std::uint8_t choice = take<std::uint8_t>();
        if (choice < 200)
            return choice % 40;
        return take<std::uint32_t>();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};
