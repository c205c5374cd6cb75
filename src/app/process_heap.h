#pragma once

// The process's heap, set up once at the start of a program before any thread runs.

namespace kavel {

// Start-up touches some 75 MB of fresh memory (decoded pictures, the GL driver's buffers), and in
// a virtual machine each 4 KiB page fault costs 10 to 16 microseconds. This reserves the heap in
// one piece, asks for huge pages on it and keeps freed memory for reuse, so that the allocations of
// start-up fault once per 2 MiB. Does nothing where the C library's allocator is not the system's
// own (a sanitizer's) or the kernel refuses; never fails.
void prepareProcessHeap();

} // namespace kavel
