// The heap a benchmark uses, counted by its own malloc: every allocation by its usable size
// (not under the sanitizers, which keep the heap themselves). Linking this file into a
// benchmark replaces malloc and its kin for the whole process.
#pragma once

namespace tally::bench {

// False under the sanitizers: nothing is counted.
bool heapCounted();
// The bytes allocated now.
long long heapInUse();
// Starts a new peak at the heap in use now.
void restartHeapPeak();
// The most the heap held since the last restartHeapPeak().
long long heapPeak();
// The resident set of the process, in KB.
long residentKb();
// The most the resident set of the process has been, in KB.
long peakResidentKb();

}  // namespace tally::bench
