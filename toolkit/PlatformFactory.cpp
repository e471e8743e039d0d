/*
 * Chooses the platform frame for a frame: the registered factory, unless headless is asked for or
 * no factory is set, in which case a HeadlessPlatformFrame.
 */
#include "toolkit/PlatformFactory.h"

#include "toolkit/Headless.h"

namespace qtk {

namespace {
PlatformFrameFactory gFactory = nullptr;
}

void setPlatformFrameFactory(PlatformFrameFactory factory) { gFactory = factory; }

IPlatformFrame* createPlatformFrame(Frame* frame, void* parent, int32_t type) {
    if (!frame) return nullptr;
    if (type != kPlatformHeadless && gFactory) return gFactory(frame, parent, type);
    return new HeadlessPlatformFrame(frame);
}

}  // namespace qtk
