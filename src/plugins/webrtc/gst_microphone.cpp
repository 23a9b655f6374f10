#include "gst_microphone.h"

#include "gst_support.h"

#include <string>
#include <utility>

GstMicrophone::GstMicrophone(GstElement *source) {
    const std::string tail =
        std::string("audioconvert ! audioresample ! ") + sentCaps + " ! appsink name=send sync=false";
    _pipeline = capturePipeline(source, tail.c_str(), "microphone");
    connectAppSink(_pipeline, "send", G_CALLBACK(onSample), this);
    try {
        startCapture(_pipeline, "microphone");
    } catch (...) {
        stop();
        throw;
    }
}

GstMicrophone::~GstMicrophone() {
    stop();
}

void GstMicrophone::stop() {
    if (!_pipeline)
        return;
    // Going to NULL joins the streaming threads: no callback runs after it.
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    gst_object_unref(std::exchange(_pipeline, nullptr));
    _senders.close();
}

GstFlowReturn GstMicrophone::onSample(GstElement *sink, gpointer data) {
    auto *self = static_cast<GstMicrophone *>(data);
    GstSample *sample = pullSample(sink);
    if (!sample)
        return GST_FLOW_OK;
    // A muted microphone sends nothing at all.
    if (self->_enabled)
        self->_senders.deliver(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}
