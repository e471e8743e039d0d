/*
 * Counts live AAX_CObjectCount instances atomically: each construction or copy adds one, and each
 * destruction subtracts one.
 */
#include "AAX_CObjectCount.h"

#include <atomic>

namespace {
std::atomic<int32_t> gLiveObjects{0};
}

int32_t AAX_GetObjectCount() { return gLiveObjects.load(); }
AAX_CObjectCount::AAX_CObjectCount() { gLiveObjects.fetch_add(1); }
AAX_CObjectCount::AAX_CObjectCount(const AAX_CObjectCount&) { gLiveObjects.fetch_add(1); }
AAX_CObjectCount::~AAX_CObjectCount() { gLiveObjects.fetch_sub(1); }
