#pragma once

#include "QRTHostInfo.h"

// The host side's face towards a processor: the only way a processor learns about
// the host's transport.
class QRTMasterAudioProcessor {
public:
    virtual ~QRTMasterAudioProcessor() = default;
    virtual QRTHostInfo* getHostInfo() = 0;
};
