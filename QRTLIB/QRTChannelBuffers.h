#pragma once

namespace QRT {

// The array of channel sample pointers a block operation receives. The processor reads
// the first two entries (first channel, then second channel or null); callers may pass
// longer arrays. A null second pointer means the block has one channel.
template <typename Sample>
using ChannelBuffers = Sample* const*;

}  // namespace QRT
