/*
 * Passes the buffer and caps of a capture's samples to the registered senders under one mutex, and
 * connects app sinks to the handlers that pull those samples.
 */
#include "gst_sample_fan_out.h"

void SampleFanOut::add(const void *key, Sender sender) {
    std::lock_guard lock(_mutex);
    if (!_closed)
        _senders[key] = std::move(sender);
}

void SampleFanOut::remove(const void *key) {
    std::lock_guard lock(_mutex);
    _senders.erase(key);
}

void SampleFanOut::close() {
    std::lock_guard lock(_mutex);
    _closed = true;
    _senders.clear();
}

void SampleFanOut::deliver(GstSample *sample) {
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    if (!buffer || !caps)
        return;
    // Held while the senders run, so remove() and close() wait for a delivery to end; a sender
    // calling either would deadlock.
    std::lock_guard lock(_mutex);
    for (auto &[key, sender] : _senders)
        sender(buffer, caps);
}

GstSample *pullSample(GstElement *appSink) {
    GstSample *sample = nullptr;
    g_signal_emit_by_name(appSink, "pull-sample", &sample);
    return sample;
}

void connectAppSink(GstElement *pipeline, const char *name, GCallback onSample, gpointer data) {
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), name);
    // App sinks emit no signals by default; without this the handler would never run.
    g_object_set(sink, "emit-signals", TRUE, nullptr);
    g_signal_connect(sink, "new-sample", onSample, data);
    gst_object_unref(sink);
}
