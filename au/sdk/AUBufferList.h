// An AudioBufferList with room for any number of buffers (the record declares
// one and is allocated to fit the rest), for units and hosts alike.
#pragma once

#include "AudioUnitInterface.h"

#include <cstddef>
#include <memory>

class AUBufferListHolder {
public:
    explicit AUBufferListHolder(UInt32 numberBuffers = 1);

    AudioBufferList& List() { return *mList; }
    const AudioBufferList& List() const { return *mList; }
    UInt32 Capacity() const { return mCapacity; }

    static std::size_t BytesFor(UInt32 numberBuffers);

private:
    struct Release {
        void operator()(AudioBufferList* list) const { ::operator delete(list); }
    };
    std::unique_ptr<AudioBufferList, Release> mList;
    UInt32 mCapacity;
};
