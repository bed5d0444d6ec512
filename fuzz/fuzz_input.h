// Reads a fuzzer's bytes as a stream of values; past the end every value
// reads as zero, so any input decodes to some sequence of host calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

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

    // A parameter value as a host may send it: mostly from 0 to 1, often one
    // of the numbers that break arithmetic, now and then any double.
    double hostValue()
    {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        constexpr double infinity = std::numeric_limits<double>::infinity();
        static const double special[] = {0.0, 1.0, 0.5, -1.0, 2.0, nan, infinity, -1e300, 1e-320};
        const std::uint8_t choice = take<std::uint8_t>();
        if (choice < 128)
            return choice / 127.0;
        if (choice < 200)
            return special[choice % (sizeof special / sizeof special[0])];
        return take<double>();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};
