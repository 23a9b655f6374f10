// For test programs that run GStreamer pipelines with their own threads:
// LeakSanitizer's tracer crashes at the exit of such a process (measured with
// GStreamer 1.22), so these programs run under AddressSanitizer and UBSan with
// the leak check off. Leaks of our own code are still found by the other
// programs, which exercise the same code without the pipelines.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
