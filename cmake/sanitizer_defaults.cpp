// AddressSanitizer's defaults for every program of the sanitizer build; an
// option given in ASAN_OPTIONS still wins over each of them.
//
// intercept_tls_get_addr=0: g++ 12's runtime records the thread-local blocks
// of libraries loaded at run time (GStreamer's plug-ins and what they load) so
// that the leak check at exit scans them. It takes a block's bounds from a
// header that glibc 2.19 to 2.24 put in front of it. glibc 2.36 allocates the
// blocks with malloc and puts no header there, so a block that starts 16 bytes
// into a page has the allocator's own chunk header read as its address and
// size: the leak check then scans a made-up range and dies ("Tracer caught
// signal 11"), at about one exit in five of a program that runs calls. Any
// other block is recorded with size 0, so the records never add a range to
// scan; the blocks are found without them, through the pointers that glibc
// keeps to them.
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }
