#pragma once

#include <gst/gst.h>

#include <functional>
#include <map>
#include <mutex>

// Hands every sample of one capture to each session that sends it. Senders
// run on the capture's streaming thread; none is running once remove() or
// close() has returned.
class SampleFanOut {
public:
    using Sender = std::function<void(GstBuffer *, GstCaps *)>;

    // Ignored once closed.
    void add(const void *key, Sender sender);
    void remove(const void *key);
    void close();
    void deliver(GstSample *sample);

private:
    std::mutex _mutex;
    std::map<const void *, Sender> _senders;
    bool _closed = false;
};

// The sample that the app sink holds next; none at the end of the stream.
GstSample *pullSample(GstElement *appSink);
// Calls `onSample` with the app sink and `data` for every sample it receives.
void connectAppSink(GstElement *pipeline, const char *name, GCallback onSample, gpointer data);
