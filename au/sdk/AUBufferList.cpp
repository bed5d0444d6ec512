#include "AUBufferList.h"

#include <new>

std::size_t AUBufferListHolder::BytesFor(UInt32 numberBuffers)
{
    const std::size_t entries = numberBuffers > 0 ? numberBuffers : 1;
    return offsetof(AudioBufferList, mBuffers) + entries * sizeof(AudioBuffer);
}

AUBufferListHolder::AUBufferListHolder(UInt32 numberBuffers)
    : mList(static_cast<AudioBufferList*>(::operator new(BytesFor(numberBuffers)))),
      mCapacity(numberBuffers > 0 ? numberBuffers : 1)
{
    mList->mNumberBuffers = numberBuffers;
    for (UInt32 i = 0; i < mCapacity; ++i)
        mList->mBuffers[i] = AudioBuffer{0, 0, nullptr};
}
