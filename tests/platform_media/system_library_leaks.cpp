// Under LeakSanitizer: GStreamer, GLib and PulseAudio keep process-wide
// allocations (type registry, plug-in cache, the audio context of the media
// backend) that are never freed. Their stacks end in those system libraries;
// leaks of our own code are still reported.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libpulse.so\n"
           "leak:__vasprintf_internal\n";
}
