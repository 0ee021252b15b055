#pragma once
// Points where the fault tests end the program at once, as a kill would, to see what the next run
// finds: the environment variable CONVERSOR_FAULT_POINT names the point. Nothing happens unless
// it names this one.

namespace conversion {

// "split-prepared": every branch of a split table prepared, none committed.
// "split-first-commit": the first branch committed, the others still prepared.
void faultPoint(const char* name);

}  // namespace conversion
