#pragma once
// The threads that share the sweeps of one large fit. Internal to the fitter.

#include <cstddef>
#include <functional>

namespace qora::ipf {

// Runs work(part, parts) for part = 0 .. parts - 1, parts = min(`most`, the fit threads), the
// caller taking part 0, and returns once every part is done. False (nothing run) when no
// second thread can help: one thread allowed, the threads busy with another fit, or this
// thread fitting side by side with others. Each part must touch cells and totals of its own,
// so that what a sweep computes does not depend on how many parts it was cut into.
bool RunInParts(int most, const std::function<void(int part, int parts)>& work);

}  // namespace qora::ipf
