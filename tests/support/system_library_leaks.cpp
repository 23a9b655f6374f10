// Under LeakSanitizer, for the test programs that run GStreamer pipelines:
// GStreamer, GLib and PulseAudio keep process-wide allocations (type registry,
// plug-in cache, the audio context of the media backend) that are never freed,
// and webrtcbin's DTLS element keeps its OpenSSL certificate and context for
// the process. The allocation stacks end in those system libraries, which the
// sanitizer's fast unwinder cannot walk past (no frame pointers), so they are
// matched by library. Leaks of our own code are still reported, and our own
// use of OpenSSL is checked by the programs that run no pipeline.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libpulse.so\n"
           "leak:libcrypto.so\n"
           "leak:__vasprintf_internal\n";
}
