#pragma once

#include "calls/peer_session.h"
#include "gst_sample_fan_out.h"

#include <gst/gst.h>

#include <atomic>

// One microphone capture in a pipeline of its own. Its sound, in the one
// format of `sentCaps`, goes to each session that sends it, while enabled.
class GstMicrophone final : public MicrophoneCapture {
public:
    static constexpr const char *sentCaps = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1";

    // Takes the source element (a device's element or a parsed source bin).
    explicit GstMicrophone(GstElement *source);
    ~GstMicrophone() override;

    void setEnabled(bool enabled) override { _enabled = enabled; }
    void stop() override;

    // Called on the capture's streaming thread with every buffer to send,
    // until removed; no call is running once removeSender returns.
    void addSender(const void *key, SampleFanOut::Sender sender) { _senders.add(key, std::move(sender)); }
    void removeSender(const void *key) { _senders.remove(key); }

private:
    static GstFlowReturn onSample(GstElement *sink, gpointer self);

    GstElement *_pipeline = nullptr;
    std::atomic<bool> _enabled = true;
    SampleFanOut _senders;
};
