// AddressSanitizer's defaults for every program of the sanitizer build; an
// option given in ASAN_OPTIONS still wins over each of them.
//
// intercept_tls_get_addr=0: g++ 12's runtime records the thread-local blocks of
// libraries loaded at run time (libjpeg, for one) so that the leak check at
// exit scans them. It takes a block's bounds from a header that glibc 2.19 to
// 2.24 put in front of it. glibc 2.36 allocates the blocks with malloc and puts
// no header there, so a block that starts 16 bytes into a page has the
// allocator's own chunk header read as its address and size. When the thread of
// such a block still runs at exit, the leak check scans that made-up range and
// dies ("Tracer caught signal 11"): 5 exits in 70 of the media link tests,
// every exit of the runner's channel tests. Every other block is recorded with
// size 0, so the records never add a range to scan: without them the leak check
// scans what it scanned before, and still reports a leak of a program that ran
// calls.
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }
