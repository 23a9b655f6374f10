#include "gst_audio_output.h"

#include <QDebug>

namespace {

// Whether the element opens a real device: audio sinks open theirs on the
// way to READY, and the automatic one falls back to a fake sink inside.
bool opensDevice(const char *factory) {
    GstElement *sink = gst_element_factory_make(factory, nullptr);
    if (!sink)
        return false;
    bool opened = gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
    if (opened && GST_IS_BIN(sink)) {
        GstIterator *children = gst_bin_iterate_elements(GST_BIN(sink));
        GValue child = G_VALUE_INIT;
        bool real = false;
        while (gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
            GstElementFactory *kind = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&child)));
            real = real || (kind && g_strcmp0(GST_OBJECT_NAME(kind), "fakesink") != 0);
            g_value_reset(&child);
        }
        g_value_unset(&child);
        gst_iterator_free(children);
        opened = real;
    }
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
    return opened;
}

const char *chooseOutput() {
    for (const char *factory : {"pulsesink", "autoaudiosink"})
        if (opensDevice(factory))
            return factory;
    qInfo() << "call: no audio output; remote audio is not played";
    return "fakesink";
}

} // namespace

const char *audioOutputName() {
    static const char *const chosen = chooseOutput();
    return chosen;
}

GstElement *makeAudioOutput() {
    GstElement *sink = gst_element_factory_make(audioOutputName(), nullptr);
    // The jitter buffer has timed the audio already: play it as it arrives,
    // and never hold the running pipeline up for a preroll (the automatic
    // sink is a bin that handles its own).
    g_object_set(sink, "sync", FALSE, nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "async"))
        g_object_set(sink, "async", FALSE, nullptr);
    else
        g_object_set(sink, "async-handling", TRUE, nullptr);
    return sink;
}
