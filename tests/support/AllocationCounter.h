#pragma once

// Linking this counts every allocation made through the global operator new, so a test can
// show that the audio thread allocates nothing: compare allocationCount() before and after.
namespace test_support {
long allocationCount();
}
